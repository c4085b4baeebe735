// Both shipped levels played with scripted keys for a fixed number of steps
// on the GL device at 640, 800 and 1024 pixels wide, from the start and again
// with every background layer shown.
//
// Each case is played twice in one run: once with every drawing shortcut of
// the device off (each frame drawn and presented whole), then as the game's
// frames are drawn and presented (damage rectangles, the kept backdrop,
// skipped tiles and states). Every presented frame of the two plays must be
// the same, pixel for pixel: both come from the same Mesa, so this holds on
// any machine, and a shortcut that loses or adds a single pixel fails here.
// The first differing frame is written, both ways and with a picture of
// where they differ, to the build's screenshots folder.
//
// A few key frames of each case are also compared with the PNG files in
// tests/fixtures/frames, within a tolerance that another Mesa's rounding
// stays inside (see KEY_FRAME_CHANNEL_TOLERANCE): they hold the picture
// itself, which the comparison of the two plays cannot. After a deliberate
// change of the picture, record them again with
//     PLINDOR_FRAMES_RECORD=1 ctest --test-dir build/debug -R LevelFrames
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LevelFramesSupport.h"
#include "tests/support/GuiStack.h"
#include "tests/support/PictureDiff.h"
#include "tests/support/SaveFrame.h"
#include "tests/support/ScratchDirectory.h"

namespace {

using levelframes::FRAME_DATA_DIR;
using levelframes::FrameGameScreen;
using levelframes::FrameKeys;
using levelframes::FrameKeyState;
using levelframes::g_frameKeys;

const std::string KEY_FRAME_DIR = std::string(PLINDOR_FIXTURES) + "/frames";
const int STEPS_PER_PHASE = 200;
// Key frames: pieces on their way down and on the board under the first
// layer, and the last frame, with every layer shown.
const size_t KEY_FRAMES[] = {120, 2 * STEPS_PER_PHASE - 1};

// Another llvmpipe (another Mesa or LLVM) may round filtering and blending
// differently: a channel off by one or two in a filtered or blended pixel,
// a little more where several transparent layers stack. A pixel whose
// channels are all within this of the recorded ones is the same pixel.
const int KEY_FRAME_CHANNEL_TOLERANCE = 12;
// Where an edge falls exactly on a pixel centre, another rasteriser may
// give that pixel to the other side: a few pixels of a whole frame may be
// wholly different. An image one pixel off changes its whole outline (a
// square of the board, the smallest image that moves, has over a hundred
// edge pixels at 640), a missing layer thousands.
const size_t KEY_FRAME_PIXELS_ALLOWED = 40;

// 128 bits from two independent 64-bit lanes over the ARGB words.
std::string FrameHash(const testsupport::Picture& frame)
{
    uint64_t a = 0x9E3779B97F4A7C15ull ^ frame.width;
    uint64_t b = 0xC2B2AE3D27D4EB4Full ^ frame.height;
    const uint32_t* pixel = frame.pixels.data();
    for (const uint32_t* end = pixel + frame.pixels.size(); pixel != end; ++pixel) {
        const uint32_t p = *pixel;
        a = (a ^ p) * 0x100000001B3ull;
        b = (b + p * 0x9E3779B97F4A7C15ull);
        b = ((b << 31) | (b >> 33)) * 0x87C37B91114253D5ull;
    }
    a ^= a >> 29;
    b ^= b >> 32;
    char text[40];
    std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

bool Recording()
{
    const char* record = std::getenv("PLINDOR_FRAMES_RECORD");
    return record != nullptr && record[0] == '1';
}

struct FrameCase {
    const char* level;
    int width;
};

std::string CaseName(const FrameCase& c)
{
    return std::string(c.level).substr(5, std::string(c.level).size() - 9) + std::to_string(c.width);
}

// Sees each presented frame with its number; false stops the play.
using FrameSeer = std::function<bool(size_t index, const testsupport::Picture& frame)>;
// Changes the screen after a step, before its frame is drawn.
using FrameTamper = std::function<void(size_t index, FrameGameScreen& screen)>;

class LevelFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        const FrameCase& c = GetParam();
        ApplyResolution(c.width, c.width * 3 / 4);
        inside = std::make_unique<testsupport::CurrentDirectory>(FRAME_DATA_DIR);
        ASSERT_TRUE(inside->Changed());
    }
    void TearDown() override
    {
        SetKeyStateFunction(nullptr);
        g_frameKeys = nullptr;
        inside.reset();
        CurrentLevelPath = savedLevel;
        LoadPercentage = savedLoad;
        ApplyResolution(1024, 768);
    }

    // One play of the case from the start on a window and device of its
    // own, drawn whole or as the game draws; false when it could not start
    // (the reason reported).
    bool Play(bool whole, const FrameSeer& see, const FrameTamper& tamper = nullptr)
    {
        const FrameCase& c = GetParam();
        testsupport::GuiStack::Setup setup = menutest::GameGui(D3D8_BACKEND_GL);
        setup.width = ScreenWidth;
        setup.height = ScreenHeight;
        setup.gl.drawFramesWhole = whole;
        setup.gl.keepPresentedFrames = true;
        testsupport::GuiStack stack(setup);
        if (!stack.Ready()) {
            ADD_FAILURE() << "no GL device";
            return false;
        }
        stack.Gui()->SetScale(ResolutionScale);

        LoadPercentage = 0.0;  // the stress banner depends on the machine
        CurrentLevelPath = c.level;
        auto screen = std::make_unique<FrameGameScreen>();
        SetModule(MODULE_GAME, screen.get());
        screen->Open(MODULE_GAME);
        std::string levelFile = FRAME_DATA_DIR + "/" + c.level;
        std::replace(levelFile.begin(), levelFile.end(), '\\', '/');
        const bool opened = screen->m_errorText.empty() &&
                            screen->Reseed(4242u + static_cast<unsigned>(c.width), levelFile) &&
                            screen->m_backgroundLayers.size() == 4u;
        EXPECT_TRUE(opened) << screen->m_errorText;

        // Each play starts with no key held, whatever the last one left.
        for (InputAction& action : InputActions) {
            action.value = 0.0f;
            action.countdown = 0.0f;
            action.latch = false;
        }
        FrameKeys keys;
        g_frameKeys = &keys;
        SetKeyStateFunction(FrameKeyState);
        bool going = opened;
        size_t index = 0;
        testsupport::Picture frame;  // one buffer for every frame
        for (int phase = 0; phase < 2 && going; ++phase) {
            if (phase == 1)
                screen->m_revealedLayers = static_cast<int>(screen->m_backgroundLayers.size()) - 1;
            for (int step = 0; step < STEPS_PER_PHASE && going; ++step) {
                if (!StepAndDraw(stack, *screen, keys, index, tamper, &frame)) {
                    ADD_FAILURE() << "frame " << index << " was not presented";
                    going = false;
                    break;
                }
                going = see(index++, frame);
            }
        }
        SetKeyStateFunction(nullptr);
        g_frameKeys = nullptr;
        screen->Exit();
        SetModule(MODULE_GAME, nullptr);
        screen.reset();
        return opened;
    }

    // One step as the main loop runs it, then its frame as presented.
    static bool StepAndDraw(testsupport::GuiStack& stack, FrameGameScreen& screen, FrameKeys& keys, size_t index,
                            const FrameTamper& tamper, testsupport::Picture* frame)
    {
        keys.Advance(screen);
        stack.Gui()->Update(MODULE_STEP);
        UpdateInput(MODULE_STEP);
        screen.Update(MODULE_STEP);
        if (tamper)
            tamper(index, screen);
        CRenderer* renderer = stack.Renderer();
        if (renderer->BeginFrame() != 0)
            return false;
        screen.Render();
        renderer->EndFrame();
        renderer->Present();
        return D3D8GetPresentedFrame(GetDevice(), &frame->pixels, &frame->width, &frame->height);
    }

    std::string KeyFrameFile(size_t index) const
    {
        return KEY_FRAME_DIR + "/" + CaseName(GetParam()) + "-" + std::to_string(index) + ".png";
    }

    // Writes a picture to the build's screenshots folder; its path.
    std::string Shot(const std::string& what, const testsupport::Picture& picture) const
    {
        const std::string path = std::string(PLINDOR_SHOTS_DIR) + "/LevelFrames-" + CaseName(GetParam()) + "-" + what + ".png";
        testsupport::SaveFramePng(path, picture.pixels, picture.width, picture.height);
        return path;
    }

    std::unique_ptr<testsupport::CurrentDirectory> inside;
    std::string savedLevel = CurrentLevelPath;
    double savedLoad = LoadPercentage;
};

bool IsKeyFrame(size_t index)
{
    return std::find(std::begin(KEY_FRAMES), std::end(KEY_FRAMES), index) != std::end(KEY_FRAMES);
}

TEST_P(LevelFrames, EveryFrameIsTheFrameDrawnWholeAndKeyFramesMatchTheRecordedOnes)
{
    const std::string name = CaseName(GetParam());

    // Drawn whole, every shortcut off.
    std::vector<std::string> whole;
    ASSERT_TRUE(Play(true, [&](size_t, const testsupport::Picture& frame) {
        whole.push_back(FrameHash(frame));
        return true;
    }));

    // As the game draws and presents them.
    size_t frames = 0;
    size_t differing = 0;
    size_t first = SIZE_MAX;
    testsupport::Picture firstFrame;
    std::map<size_t, testsupport::Picture> keyFrames;
    ASSERT_TRUE(Play(false, [&](size_t index, const testsupport::Picture& frame) {
        ++frames;
        if (index >= whole.size() || FrameHash(frame) != whole[index]) {
            if (first == SIZE_MAX) {
                first = index;
                firstFrame = frame;
            }
            ++differing;
        }
        if (IsKeyFrame(index))
            keyFrames[index] = frame;
        return true;
    }));
    EXPECT_EQ(frames, whole.size());
    if (first != SIZE_MAX) {
        // The same frame drawn whole, from a third play that stops there.
        testsupport::Picture reference;
        Play(true, [&](size_t index, const testsupport::Picture& frame) {
            if (index == first)
                reference = frame;
            return index < first;
        });
        const testsupport::PictureDifference d = testsupport::ComparePictures(reference, firstFrame, 0);
        ADD_FAILURE() << name << ": " << differing << " of " << frames
                      << " frames differ from the same frames drawn whole; the first, frame " << first << ", in "
                      << d.differing << " pixels between (" << d.x1 << ", " << d.y1 << ") and (" << d.x2 << ", "
                      << d.y2 << "), by up to " << d.worst << "; written to\n  " << Shot(std::to_string(first), firstFrame)
                      << "\n  " << Shot(std::to_string(first) + "-whole", reference) << "\n  "
                      << Shot(std::to_string(first) + "-diff", testsupport::DifferencePicture(reference, firstFrame, 0));
    }

    for (size_t index : KEY_FRAMES) {
        SCOPED_TRACE("key frame " + std::to_string(index));
        const auto found = keyFrames.find(index);
        ASSERT_NE(found, keyFrames.end());
        const testsupport::Picture& frame = found->second;
        const std::string file = KeyFrameFile(index);
        if (Recording()) {
            EXPECT_TRUE(testsupport::SaveFramePng(file, frame.pixels, frame.width, frame.height)) << file;
            continue;
        }
        const testsupport::Picture recorded = testsupport::LoadPicture(file);
        ASSERT_FALSE(recorded.Empty()) << "no recorded key frame " << file;
        const testsupport::PictureDifference d =
            testsupport::ComparePictures(recorded, frame, KEY_FRAME_CHANNEL_TOLERANCE);
        if (d.differing > KEY_FRAME_PIXELS_ALLOWED) {
            const std::string key = "key" + std::to_string(index);
            ADD_FAILURE() << name << ": key frame " << index << " differs from " << file << " in " << d.differing
                          << " pixels (more than " << KEY_FRAME_PIXELS_ALLOWED << " by more than "
                          << KEY_FRAME_CHANNEL_TOLERANCE << ") between (" << d.x1 << ", " << d.y1 << ") and (" << d.x2
                          << ", " << d.y2 << "), by up to " << d.worst << "; written to\n  " << Shot(key, frame)
                          << "\n  "
                          << Shot(key + "-diff",
                                  testsupport::DifferencePicture(recorded, frame, KEY_FRAME_CHANNEL_TOLERANCE));
        }
    }

    // The game's own drawing must not have been skipped: the last frame is
    // not one flat colour.
    const testsupport::Picture& last = keyFrames[KEY_FRAMES[1]];
    ASSERT_FALSE(last.Empty());
    size_t other = 0;
    for (uint32_t p : last.pixels)
        other += (p & 0xFFFFFFu) != (last.pixels[0] & 0xFFFFFFu);
    EXPECT_GT(other, last.pixels.size() / 4);
}

// The key frames' tolerance still sees a real fault: one square of the
// preview column a pixel to the right in the first key frame, the topmost
// background layer left out of the last. Played at the smallest width,
// where an image has the fewest pixels.
class LevelKeyFrames : public LevelFrames {};

TEST_P(LevelKeyFrames, SeeASquareOnePixelOffAndAMissingLayer)
{
    if (Recording())
        GTEST_SKIP() << "recording the key frames";
    std::map<size_t, testsupport::Picture> keyFrames;
    ASSERT_TRUE(Play(
        false,
        [&](size_t index, const testsupport::Picture& frame) {
            if (IsKeyFrame(index))
                keyFrames[index] = frame;
            return index < KEY_FRAMES[1];
        },
        [](size_t index, FrameGameScreen& screen) {
            if (index == KEY_FRAMES[0])
                screen.m_pieces[1].squares[PIECE_TOP_LEFT].image->MoveBy(1, 0);
            if (index == KEY_FRAMES[1])
                --screen.m_revealedLayers;
        }));
    for (size_t index : KEY_FRAMES) {
        const testsupport::Picture recorded = testsupport::LoadPicture(KeyFrameFile(index));
        ASSERT_FALSE(recorded.Empty()) << KeyFrameFile(index);
        const testsupport::PictureDifference d =
            testsupport::ComparePictures(recorded, keyFrames[index], KEY_FRAME_CHANNEL_TOLERANCE);
        EXPECT_GT(d.differing, KEY_FRAME_PIXELS_ALLOWED) << "key frame " << index;
    }
}

const FrameCase FRAME_CASES[] = {
    {"Base\\Robot.xml", 640},  {"Base\\Robot.xml", 800},  {"Base\\Robot.xml", 1024},
    {"Base\\Ninja.xml", 640},  {"Base\\Ninja.xml", 800},  {"Base\\Ninja.xml", 1024},
};

INSTANTIATE_TEST_SUITE_P(Shipped, LevelFrames, ::testing::ValuesIn(FRAME_CASES),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return CaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(Shipped, LevelKeyFrames, ::testing::Values(FRAME_CASES[0], FRAME_CASES[3]),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return CaseName(info.param); });

}  // namespace
