// Shared set-up of the libFuzzer targets: the headless world (offscreen
// video, the recording Direct3D device, the sound library's loopback
// output), a scratch folder that is the current directory, so that names in
// fuzzed data meet no real file but the hostile ones laid out in it, and the
// graphics stack the loaders draw on.
#pragma once
#include <unistd.h>  // Required for: chdir, mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>  // Required for: remove_all
#include <string>

#include "engine/SoundDevice.h"
#include "gui/GUISystem.h"
#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/GraphicsManager.h"
#include "render/MainWindow.h"
#include "render/Renderer.h"
#include "render/TextureManager.h"
#include "tests/support/HostileFiles.h"

namespace fuzzsupport {

inline std::string& ScratchPath()
{
    static std::string path;
    return path;
}

inline void RemoveScratch()
{
    std::error_code ignored;
    if (!ScratchPath().empty()) {
        std::filesystem::remove_all(ScratchPath(), ignored);
    }
}

// What a hostile player may leave where a data file is expected, under the
// names the seeds give them ("Hostile\fifo.xml", "Hostile\out\etc\hostname"
// and so on): a loader that waits on the FIFO or reads on through the link
// fails the run. (No huge file: reading one is a budget's matter, not a
// fault the fuzzer should trip over on every mutated name.)
inline void LayOutHostileFiles()
{
    using testsupport::HostileKind;
    testsupport::MakeHostile("Hostile/fifo.xml", HostileKind::Fifo);
    testsupport::MakeHostile("Hostile/socket.png", HostileKind::Socket);
    testsupport::MakeHostile("Hostile/folder.wav", HostileKind::Folder);
    testsupport::MakeHostile("Hostile/device.ogg", HostileKind::Device);
    testsupport::MakeHostile("Hostile/out", HostileKind::LinkOut, "/");
}

// Headless drivers, then a fresh scratch folder as the current directory
// with the hostile files in it, removed again when the run ends. Returns
// the folder's path ("" when it could not be made).
inline std::string EnterScratchWorld()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    char pattern[] = "/tmp/plindor-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr || chdir(made) != 0) {
        return std::string();
    }
    ScratchPath() = made;
    std::atexit(RemoveScratch);
    LayOutHostileFiles();
    return made;
}

// Writes the bytes to a file of the scratch folder; false on failure.
inline bool WriteScratch(const char* name, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Window, renderer over the recording device and texture manager, made
// once and kept for the whole run.
class Graphics {
public:
    Graphics()
    {
        D3D8SelectBackend(D3D8_BACKEND_RECORDING);
        D3D8SetCallLogging(false);  // a run makes millions of calls
        m_window = new CMainWindow();
        if (!m_window->Create(nullptr, "fuzz", 1024, 768, nullptr)) {
            return;
        }
        m_renderer = new CRenderer();
        if (!m_renderer->Init(m_window)) {
            return;
        }
        m_textures = new CTextureManager();
        m_ready = true;
    }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    bool Ready() const { return m_ready; }

private:
    CMainWindow* m_window = nullptr;
    CRenderer* m_renderer = nullptr;
    CTextureManager* m_textures = nullptr;
    bool m_ready = false;
};

// The scratch world and the graphics stack, made at the first call and kept
// for the whole run.
inline Graphics& World()
{
    static Graphics* graphics = (EnterScratchWorld(), new Graphics());
    return *graphics;
}

// Writes an input to the scratch file `name`, with the world made first;
// false when the graphics stack is not ready or the file cannot be written.
inline bool TakeInput(const char* name, const uint8_t* data, size_t size)
{
    return World().Ready() && WriteScratch(name, data, size);
}

// The world with a GUI system and the sound library open on eight
// channels, as a module's resources need them; made once and kept.
inline void WorldWithGuiAndSound()
{
    static ResourceHandle sound;  // keeps the sound library open between inputs
    static bool made = false;
    World();
    if (made)
        return;
    made = true;
    GetSoundLibraryFormat().channels = 8;
    new CGUISystem();  // forms and sounds report to it for the whole run
    OpenSoundDevice(sound);
}

}  // namespace fuzzsupport
