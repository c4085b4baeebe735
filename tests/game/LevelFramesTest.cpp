// Both shipped levels played with scripted keys for a fixed number of steps
// on the GL device at 640, 800 and 1024 pixels wide, from the start and again
// with every background layer shown. Every presented frame is hashed and
// compared with the hashes recorded in tests/fixtures/frames/LevelFrames.txt,
// so that a change in the drawing path that alters a single pixel the player
// sees fails here.
//
// PLINDOR_FRAMES_RECORD=1 writes the hashes of this run into the fixture (to
// record after a deliberate change of the picture); PLINDOR_FRAMES_DUMP=folder
// writes the first frames that differ as PNG files, to look at them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LevelFramesSupport.h"
#include "tests/support/SaveFrame.h"

namespace {

using levelframes::FrameWorld;

const std::string HASH_FILE = std::string(PLINDOR_FIXTURES) + "/frames/LevelFrames.txt";
const int STEPS_PER_PHASE = 200;
const int MAX_DUMPS = 4;

// 128 bits from two independent 64-bit lanes over the ARGB words.
std::string FrameHash(const std::vector<uint32_t>& pixels, UINT width, UINT height)
{
    uint64_t a = 0x9E3779B97F4A7C15ull ^ width;
    uint64_t b = 0xC2B2AE3D27D4EB4Full ^ height;
    for (uint32_t p : pixels) {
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

std::map<std::string, std::string> ReadHashes()
{
    std::map<std::string, std::string> hashes;
    std::ifstream in(HASH_FILE);
    std::string key;
    std::string hash;
    while (in >> key >> hash)
        hashes[key] = hash;
    return hashes;
}

struct FrameCase {
    const char* level;
    int width;
};

std::string CaseName(const FrameCase& c)
{
    return std::string(c.level).substr(5, std::string(c.level).size() - 9) + std::to_string(c.width);
}

class LevelFrames : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override
    {
        if (!world.Open(GetParam().width))
            GTEST_SKIP() << "no GL device";
    }

    // One step and its frame; the presented picture's hash.
    std::string StepAndDraw()
    {
        if (!world.Step())
            return "no-frame";
        UINT width = 0;
        UINT height = 0;
        if (!D3D8GetPresentedFrame(&last, &width, &height))
            return "no-picture";
        lastWidth = width;
        lastHeight = height;
        return FrameHash(last, width, height);
    }

    void Dump(const std::string& name)
    {
        const char* folder = std::getenv("PLINDOR_FRAMES_DUMP");
        if (folder == nullptr || dumps >= MAX_DUMPS)
            return;
        ++dumps;
        testsupport::SaveFramePng(std::string(folder) + "/" + name + ".png", last, lastWidth, lastHeight);
    }

    FrameWorld world;
    std::vector<uint32_t> last;
    UINT lastWidth = 0;
    UINT lastHeight = 0;
    int dumps = 0;
};

TEST_P(LevelFrames, EveryFrameMatchesTheRecordedPicture)
{
    const FrameCase& c = GetParam();
    const std::string name = CaseName(c);
    ASSERT_TRUE(world.LoadLevel(c.level, 4242u + static_cast<unsigned>(c.width)));
    CGameScreen& screen = *world.screen;

    const char* record = std::getenv("PLINDOR_FRAMES_RECORD");
    const bool recording = record != nullptr && record[0] == '1';
    std::map<std::string, std::string> hashes = ReadHashes();
    std::vector<std::string> frames;
    int differing = 0;
    for (int phase = 0; phase < 2; ++phase) {
        if (phase == 1)
            screen.m_revealedLayers = static_cast<int>(screen.m_backgroundLayers.size()) - 1;
        for (int step = 0; step < STEPS_PER_PHASE; ++step) {
            const std::string key = name + "/" + std::to_string(frames.size());
            frames.push_back(StepAndDraw());
            if (recording)
                continue;
            const auto found = hashes.find(key);
            ASSERT_NE(found, hashes.end()) << "no recorded hash for " << key;
            if (found->second != frames.back()) {
                if (differing == 0)
                    ADD_FAILURE() << key << " differs from the recorded picture";
                ++differing;
                Dump(name + "-" + std::to_string(frames.size() - 1));
            }
        }
    }
    EXPECT_EQ(differing, 0) << name << ": frames that differ";

    if (recording) {
        for (size_t i = 0; i < frames.size(); ++i)
            hashes[name + "/" + std::to_string(i)] = frames[i];
        std::ofstream out(HASH_FILE);
        for (const auto& entry : hashes)
            out << entry.first << ' ' << entry.second << '\n';
    }

    // The game's own drawing must not have been skipped: the last frame is
    // not one flat colour.
    ASSERT_FALSE(last.empty());
    size_t other = 0;
    for (uint32_t p : last)
        other += (p & 0xFFFFFFu) != (last[0] & 0xFFFFFFu);
    EXPECT_GT(other, last.size() / 4);
}

const FrameCase FRAME_CASES[] = {
    {"Base\\Robot.xml", 640},  {"Base\\Robot.xml", 800},  {"Base\\Robot.xml", 1024},
    {"Base\\Ninja.xml", 640},  {"Base\\Ninja.xml", 800},  {"Base\\Ninja.xml", 1024},
};

INSTANTIATE_TEST_SUITE_P(Shipped, LevelFrames, ::testing::ValuesIn(FRAME_CASES),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return CaseName(info.param); });

}  // namespace
