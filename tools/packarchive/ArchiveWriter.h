// Writes archives in the engine's container format, with the engine's own
// codec and key table. Used by the packarchive tool at build time and by the
// tests.
#pragma once
#include <cstdint>  // Required for: uint8_t, uint32_t
#include <string>   // Required for: std::string
#include <vector>   // Required for: std::vector

struct PackInput {
    std::string diskPath;    // file to read
    std::string secondName;  // stored as the unused second name (the data path); may be empty
};

// Where the scrambling starts; fixed so that a build is reproducible.
struct PackLayout {
    uint32_t keyOffset = 4711;
    uint32_t headerStartIndex = 12000;  // near the wrap, so short archives cross it too
    uint32_t entryStartIndex = 777;
};

// Builds the archive bytes for the files, catalogued under their base names
// (the text after the last '/' or '\'). False with a message when a file
// cannot be read, a name is too long, two base names clash without regard to
// case, or the archive would exceed 4 GiB.
bool BuildArchive(const std::vector<PackInput>& inputs, const PackLayout& layout, std::vector<uint8_t>& archive,
                  std::string& error);

// Base names used by more than one regular file under the root (case-blind;
// hidden files, whose names start with '.', are left out);
// one line per clash naming every path involved. Empty when there is none.
std::vector<std::string> FindBaseNameClashes(const std::string& root);
