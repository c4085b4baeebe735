// What the tests that play the shipped levels frame by frame share: a
// scripted player, the game screen with its pieces drawn again from a fixed
// seed, and the world they play in (GL device, GUI with the game's fonts and
// style, the level data as the current directory), with one step and its
// frame as the main loop runs them.
#pragma once
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "app/MainLoop.h"
#include "engine/Input.h"
#include "game/GameScreen.h"
#include "game/StartUp.h"
#include "platform/win32/Win32.h"
#include "tests/support/ScratchDirectory.h"

namespace levelframes {

const std::string FRAME_DATA_DIR = std::string(PLINDOR_SOURCE_DIR) + "/data";

// A scripted player: walks each new piece to a column of its own pattern,
// turns it now and then and drops it. It only holds keys.
struct FrameKeys {
    int held = -1;
    int pieces = 0;
    int target = -1;
    int gap = 0;
    void Advance(const CGameScreen& screen)
    {
        const bool waiting = screen.m_pieceRow == 11 && screen.m_spawnDelay > 0.0f;
        if (waiting && target < 0) {
            target = (pieces * 5 + 3) % 15;
            ++pieces;
        }
        if (gap > 0) {
            --gap;
            held = -1;
            return;
        }
        if (target < 0) {
            held = -1;
        } else if (screen.m_pieceColumn > target) {
            held = VK_LEFT;
        } else if (screen.m_pieceColumn < target) {
            held = VK_RIGHT;
        } else if (pieces % 3 == 0) {
            held = VK_UP;  // one turn, then the drop
            pieces++;
            gap = 2;
        } else {
            held = VK_DOWN;
            if (!waiting)
                target = -1;
        }
    }
};
inline FrameKeys* g_frameKeys = nullptr;

inline short FrameKeyState(int key)
{
    return g_frameKeys != nullptr && key == g_frameKeys->held ? static_cast<short>(0x8000) : 0;
}

// The loaded screen with its pieces drawn again from a fixed seed (the load
// seeds from the clock). The two square pools are built again as the load
// builds them, because a sprite's rounded size depends on where it stood
// when the screen size was applied.
class FrameGameScreen : public CGameScreen {
public:
    bool Reseed(unsigned seed, const std::string& levelFile)
    {
        TiXmlDocument level;
        if (!level.LoadFile(levelFile.c_str()))
            return false;
        const TiXmlElement* images = TiXmlHandle(&level).FirstChild("PAK").FirstChild("Level").FirstChild("Images").ToElement();
        const TiXmlElement* block0 = images != nullptr ? TiXmlHandle(const_cast<TiXmlElement*>(images)).FirstChild("Block0").FirstChild("Image").ToElement() : nullptr;
        const TiXmlElement* block1 = images != nullptr ? TiXmlHandle(const_cast<TiXmlElement*>(images)).FirstChild("Block1").FirstChild("Image").ToElement() : nullptr;
        if (block0 == nullptr || block1 == nullptr)
            return false;
        for (Piece& piece : m_pieces)
            for (Square& square : piece.squares)
                square.image = nullptr;
        m_blackSquares.Clear();
        m_whiteSquares.Clear();
        m_blackSquares.Fill("BlackSquares", SQUARE_POOL_SIZE, block0);
        m_whiteSquares.Fill("WhiteSquares", SQUARE_POOL_SIZE, block1);
        srand(seed);
        for (int i = 0; i < 4; ++i)
            RandomizePiece(m_pieces[i]);
        NextPiece();
        m_blackSquares.Rescale(ResolutionScale);
        m_whiteSquares.Rescale(ResolutionScale);
        for (int i = 0; i < 4; ++i)
            m_pieces[i].PlaceImages(PreviewOrigin.x, PreviewOrigin.y + i * 3 * CellHeight);
        return true;
    }
};

// The world a level is played in at one screen width: built by Open, taken
// down with the object.
class FrameWorld {
public:
    // False when there is no GL device (the caller skips).
    bool Open(int width)
    {
        ApplyResolution(width, width * 3 / 4);
        D3D8GlOptions options;
        options.keepPresentedFrames = true;
        graphics = std::make_unique<imagetest::GraphicsStack>(D3D8_BACKEND_GL, ScreenWidth, ScreenHeight, options);
        if (!graphics->Ready())
            return false;
        for (const char* folder : {"GUI", "Game"})
            AddSearchPath(testsupport::DataPath(folder).c_str());
        gui = std::make_unique<CGUISystem>();
        IGraphicsManager::AddFont("GuiFont.png");
        IGraphicsManager::AddFont("DisplayFont.png");
        if (styles.LoadFile((testsupport::DataPath("GUI") + "PlindorStyle.xml").c_str())) {
            if (const TiXmlElement* root = styles.FirstChildElement("Styles")) {
                for (const TiXmlElement* style = root->FirstChildElement("Style"); style != nullptr;
                     style = style->NextSiblingElement("Style"))
                    IGraphicsManager::AddStyle(style);
            }
        }
        gui->SetScale(ResolutionScale);
        inside = std::make_unique<testsupport::CurrentDirectory>(FRAME_DATA_DIR);
        EXPECT_TRUE(inside->Changed());
        return inside->Changed();
    }

    ~FrameWorld()
    {
        SetKeyStateFunction(nullptr);
        g_frameKeys = nullptr;
        if (screen != nullptr) {
            screen->Exit();
            SetModule(MODULE_GAME, nullptr);
        }
        screen.reset();
        inside.reset();
        gui.reset();
        ResetModuleTable();
        FreeArchives();
        graphics.reset();
        CurrentLevelPath = savedLevel;
        LoadPercentage = savedLoad;
        ApplyResolution(1024, 768);
    }

    // Opens the level ("Base\\Robot.xml") with its pieces drawn from the
    // seed and the scripted player at the keys; false with a failure added.
    bool LoadLevel(const char* level, unsigned seed)
    {
        LoadPercentage = 0.0;  // the stress banner depends on the machine
        CurrentLevelPath = level;
        screen = std::make_unique<FrameGameScreen>();
        SetModule(MODULE_GAME, screen.get());
        screen->Open(MODULE_GAME);
        EXPECT_EQ(screen->m_errorText, "");
        std::string levelFile = FRAME_DATA_DIR + "/" + level;
        std::replace(levelFile.begin(), levelFile.end(), '\\', '/');
        const bool seeded = screen->Reseed(seed, levelFile);
        EXPECT_TRUE(seeded);
        EXPECT_EQ(screen->m_backgroundLayers.size(), 4u);
        g_frameKeys = &keys;
        SetKeyStateFunction(FrameKeyState);
        return screen->m_errorText.empty() && seeded && screen->m_backgroundLayers.size() == 4u;
    }

    // One step as the main loop runs it, then its frame; false when the
    // frame could not begin.
    bool Step()
    {
        keys.Advance(*screen);
        gui->Update(MODULE_STEP);
        UpdateInput(MODULE_STEP);
        screen->Update(MODULE_STEP);
        CRenderer* renderer = graphics->Renderer();
        if (renderer->BeginFrame() != 0)
            return false;
        screen->Render();
        renderer->EndFrame();
        renderer->Present();
        return true;
    }

    std::unique_ptr<imagetest::GraphicsStack> graphics;
    std::unique_ptr<CGUISystem> gui;
    std::unique_ptr<FrameGameScreen> screen;
    FrameKeys keys;

private:
    TiXmlDocument styles;
    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    double savedLoad = LoadPercentage;
};

}  // namespace levelframes
