// User levels whose few bytes would expand to gigabytes or hours: the
// README's example level (the fixture userlevels/Mods/Moonrise/Moonrise.xml)
// with one part made huge, and the files it names, all made here. The level
// tests play them in the game's own code and the hostile-level benchmark in
// the real program, so both see the same levels. The fixtures are read from
// PLINDOR_FIXTURES, which the including target defines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <stb/stb_image_write.h>  // Required for: stbi_write_png_to_func (from libstb)

#include "tests/support/FlacFile.h"

namespace testsupport {

// The bytes of a fixture file; empty when it cannot be read.
inline std::string FixtureBytes(const std::string& relative)
{
    std::ifstream in(std::string(PLINDOR_FIXTURES) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// tone.flac (8000 Hz) with its header's sample count set to the given one: a
// file whose header states a long sound, as a FLAC of hours of silence does.
inline std::string FlacClaiming(uint64_t frames)
{
    std::string flac = FixtureBytes("sound/tone.flac");
    // STREAMINFO follows "fLaC" and its block header; its last 36 bits before
    // the MD5 sum are the sample count.
    if (flac.size() < 26) return flac;
    flac[21] = static_cast<char>((static_cast<unsigned char>(flac[21]) & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) flac[22 + static_cast<size_t>(i)] = static_cast<char>((frames >> (24 - 8 * i)) & 0xFF);
    return flac;
}

// A flat grey PNG.
inline std::string FlatPng(int side)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), 0x80);
    std::string png;
    stbi_write_png_to_func([](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    }, &png, side, side, 1, pixels.data(), side);
    return png;
}

// The README's example level with `what` put in place of the text `from` up
// to and including `to` (or before `to` when `from` is empty).
inline std::string ExampleWith(const std::string& from, const std::string& to, const std::string& what)
{
    std::string level = FixtureBytes("userlevels/Mods/Moonrise/Moonrise.xml");
    const size_t end = level.find(to);
    if (end == std::string::npos) return level;
    if (from.empty()) return level.insert(end, what);
    const size_t start = level.find(from);
    if (start == std::string::npos || start > end) return level;
    return level.replace(start, end + to.size() - start, what);
}

inline std::string Repeated(int count, const std::function<std::string(int)>& line)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i);
    return text;
}

// ---- The levels ---------------------------------------------------------

// Where the levels below go in a game folder, as the game names the file.
inline constexpr const char* OVERSIZED_LEVEL_FILE = "Mods\\Big\\Big.xml";

// A level file and the files beside it that it names.
struct LevelFiles {
    std::string level;
    std::vector<std::pair<std::string, std::string>> files;  // path below the game folder, bytes
};

// Writes the level as Mods/Big/Big.xml below the game folder, its files
// beside it; false when a file could not be written whole.
inline bool WriteLevelFiles(const std::string& gameFolder, const LevelFiles& made)
{
    std::vector<std::pair<std::string, std::string>> all = made.files;
    all.emplace_back("Mods/Big/Big.xml", made.level);
    for (const auto& [relative, bytes] : all) {
        const std::filesystem::path path = std::filesystem::path(gameFolder) / relative;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        if (!out.flush()) return false;
    }
    return true;
}

// The README's example level as it is.
inline LevelFiles ExampleLevel()
{
    return {FixtureBytes("userlevels/Mods/Moonrise/Moonrise.xml"), {}};
}

// A song part whose header states three hours, before the example's second part.
inline LevelFiles ThreeHourSongPart()
{
    return {ExampleWith("", "    <Sample file=\"Base\\Music\\robot_song_part2.ogg\"",
                        "    <Sample file=\"Mods\\Big\\silence.flac\" use=\"loop\" />\n  "),
            {{"Mods/Big/silence.flac", FlacClaiming(uint64_t(3) * 3600 * 8000)}}};
}

// Eight song parts of ten minutes each, stereo at 192 kHz (silence: 450 kB
// of FLAC each), in place of the song's parts: held at the mixing rate each
// takes 106 MB of the 512 MB of sound memory, so the first five play and the
// three past the memory are left out.
inline constexpr int LONG_PARTS = 8;
inline LevelFiles EightTenMinutePartsAt192kHz()
{
    LevelFiles made;
    made.level = ExampleWith("<Sample", "use=\"once\" animup=\"0\" />", Repeated(LONG_PARTS, [](int i) {
                                 return "<Sample file=\"Mods\\Big\\part" + std::to_string(i + 1) + ".flac\" use=\"loop\" />\n";
                             }));
    const std::string part = SilentFlac(192000, 2, uint64_t(600) * 192000);
    for (int i = 0; i < LONG_PARTS; ++i)
        made.files.emplace_back("Mods/Big/part" + std::to_string(i + 1) + ".flac", part);
    return made;
}

// One shipped song part named by 2000 Sample lines, in place of the song's parts.
inline LevelFiles OneSongPartTwoThousandTimes()
{
    return {ExampleWith("<Sample", "use=\"once\" animup=\"0\" />",
                        Repeated(2000, [](int) { return "<Sample file=\"Base\\Music\\robot_song_part1.ogg\" />\n"; })),
            {}};
}

// 40 flat 4096 x 4096 pictures as the background's layers: 64 MB each on the card.
inline LevelFiles FortyFlatLayers()
{
    LevelFiles made;
    made.level = ExampleWith("<Static>\n        <Position", "</Static>",
                             "<Static>\n" + Repeated(40, [](int i) {
                                 return "<Image type=\"S\" texture=\"Mods\\Big\\layer" + std::to_string(i) +
                                        ".png\" width=\"1024\" height=\"768\" />\n";
                             }) + "</Static>");
    const std::string png = FlatPng(4096);
    for (int i = 0; i < 40; ++i) made.files.emplace_back("Mods/Big/layer" + std::to_string(i) + ".png", png);
    return made;
}

// An effect (Combo) of 3000 images, far past the 64 an effect keeps.
inline LevelFiles EffectOfThreeThousandImages()
{
    return {ExampleWith("", "  </Level>",
                        "    <SFX><Combo age=\"1\">" + Repeated(3000, [](int) {
                            return std::string("<Image type=\"S\" texture=\"Base\\Robot\\robot_block_black.png\" "
                                               "width=\"40\" height=\"40\" />");
                        }) + "</Combo></SFX>\n"),
            {}};
}

}  // namespace testsupport
