// CGameModule: the base class of every screen. The main loop opens, updates,
// draws, pauses, hides, resumes and closes modules through the nine virtual
// operations; the base class owns everything named in the module's MODULE
// file (textures, forms, models, samples, streams), its sound device, its
// material manager and its particle system, and releases them in
// UnloadResources. The base operations chain screens by id: 0 opens 2 when
// it exits, 2 opens 6 when it exits and 5 when it hides, 5 resumes 2.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <deque>
#include <string>
#include <vector>

#include "app/ModuleTable.h"
#include "engine/ResourceHandle.h"
#include "engine/SoundDevice.h"
#include "platform/win32/Types.h"

class CModel;

class CGameModule {
public:
    CGameModule();
    virtual ~CGameModule();

    virtual void Open(int id);
    virtual void Update(float step);
    virtual void Pause();
    virtual void Exit();
    virtual void Hide();
    virtual void Resume();
    virtual void Render();
    virtual void OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The next step calls Exit.
    void RequestClose();
    void SetId(int id);
    // The MODULE file read by LoadResources; empty means no resources.
    void SetResourceFile(const std::string& file);

    // Reads the MODULE file into the lists; a missing file or root loads
    // nothing and logs nothing.
    void LoadResources();
    // Releases every resource and the module's devices, then takes the
    // module off the active list. Safe to run any number of times.
    void UnloadResources();
    // Loads a sample into a new record; its index, or -1 (logged) on failure.
    int AddSound(const char* file);
    // Waits until the sound library has decoded every sample record (it
    // decodes after the load returns). A sample whose decoding it refuses (a
    // sound of unknown length past the sound memory) is then as one that did
    // not load: logged as AddSound logs a failure, its record in place but
    // no longer valid.
    void FinishSoundLoads();
    // Adds a stream record (opened on first play); its index, or -1.
    int AddStream(const char* file);
    // Plays the sample record of an index; other indices play nothing.
    void PlaySound(int index, int loopMode, int volume);
    // Marks the records whose channel has stopped (channel -1).
    void RefreshSounds();

    std::vector<ResourceHandle> m_textures;
    std::vector<ResourceHandle> m_forms;
    std::vector<CModel*> m_models;
    // A deque keeps records in place while samples are added: the game
    // screen's song parts hold pointers to them.
    std::deque<SoundSample> m_samples;
    std::deque<std::string> m_sampleFiles;  // the file of each record, in the same place
    std::deque<SoundStream> m_streams;
    bool m_pausable = false;
    bool m_paused = false;
    bool m_opaque = false;
    int m_progress = 0;
    std::string m_errorText;
    uint32_t m_colour = 0;
    int m_id = 0;
    std::string m_resourceFile;
    bool m_closeRequested = false;
    ResourceHandle m_particleSystem;
    ResourceHandle m_soundDevice;
    ResourceHandle m_materialManager;
    int m_particleCapacity = 0;
};
