/*
 * Builds a whole archive in memory from a list of files, and checks a folder tree for file names
 * that would clash inside one. BuildArchive first checks the layout and the names. It then writes
 * the plain header and compresses every file before writing anything else, because the scrambled
 * header part that follows must already hold the catalog's offset. The header part and the catalog
 * share one cipher state, while each file's data gets a fresh state, and Output appends every
 * field in little-endian order to the caller's vector.
 */
#include "tools/packarchive/ArchiveWriter.h"

#include <zlib.h>  // Required for: compress2, compressBound

#include <algorithm>   // Required for: std::sort
#include <filesystem>  // Required for: recursive_directory_iterator
#include <fstream>     // Required for: std::ifstream
#include <iterator>    // Required for: std::istreambuf_iterator
#include <map>         // Required for: std::map

#include "engine/ArchiveCodec.h"

namespace {

const size_t MAX_NAME = 259;

// Cuts at the last slash or backslash, so "a/b\\c.png" gives "c.png". A path that ends in a
// separator gives an empty name, which BuildArchive rejects.
std::string BaseName(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Only A to Z are changed, so the clash checks ignore case for ASCII letters alone.
std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Appends plain bytes, or bytes scrambled with a cipher.
class Output {
public:
    // Keeps a reference to the caller's vector, so that vector must outlive the Output.
    explicit Output(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    void Plain(const void* data, size_t count)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }

    void PlainU32(uint32_t value)
    {
        // Little-endian: 0x01020304 is written as 04 03 02 01.
        uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Plain(b, 4);
    }

    void Scrambled(ArchiveCipher& cipher, const void* data, size_t count)
    {
        // The offset is recorded before appending, and the pointer is taken only after the insert.
        // This way a reallocation during the insert cannot leave it pointing at the old buffer,
        // and only the new bytes are transformed.
        size_t start = m_bytes.size();
        Plain(data, count);
        DecodeArchiveBytes(cipher, m_bytes.data() + start, count);
    }

    void ScrambledU32(ArchiveCipher& cipher, uint32_t value)
    {
        uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Scrambled(cipher, b, 4);
    }

    void ScrambledString(ArchiveCipher& cipher, const std::string& text)
    {
        // A length word followed by the bytes, with no terminator. Both go through the same
        // cipher, in this order.
        ScrambledU32(cipher, uint32_t(text.size()));
        Scrambled(cipher, text.data(), text.size());
    }

    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t>& m_bytes;
};

struct PackedEntry {
    std::string name;
    std::string secondName;
    uint32_t unpackedSize = 0;
    uint32_t storedSize = 0;
    uint32_t dataOffset = 0;
};

// An empty file counts as read. Reaching the end sets eof and fail, which is fine; only bad counts
// as an error.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool BuildArchive(const std::vector<PackInput>& inputs, const PackLayout& layout, std::vector<uint8_t>& archive,
                  std::string& error)
{
    const uint8_t* table = GetArchiveKeyTable(0);
    // These checks come before archive.clear(), so a bad layout or a bad name leaves the caller's
    // vector untouched. Errors after that point leave it partly written.
    if (layout.keyOffset > ARCHIVE_MAX_KEY_OFFSET || layout.headerStartIndex >= ARCHIVE_KEY_TABLE_SIZE ||
        layout.entryStartIndex >= ARCHIVE_KEY_TABLE_SIZE) {
        error = "invalid archive layout";
        return false;
    }
    std::map<std::string, std::string> seen;
    for (const PackInput& input : inputs) {
        std::string name = BaseName(input.diskPath);
        if (name.empty() || name.size() > MAX_NAME || input.secondName.size() > MAX_NAME) {
            error = "name too long or empty: " + input.diskPath;
            return false;
        }
        // Names are keyed in lower case, so "A.png" and "a.png" clash. The error names both paths.
        // secondName is only checked for length and may be empty.
        auto inserted = seen.emplace(LowerAscii(name), input.diskPath);
        if (!inserted.second) {
            error = "base name clash: " + inserted.first->second + " and " + input.diskPath;
            return false;
        }
    }

    const uint32_t mask = BuildArchiveMask(table, layout.keyOffset);
    archive.clear();
    Output out(archive);
    // The plain header is the 8-byte magic plus seven words, 36 bytes in all. catalogOffset below
    // is right only while ARCHIVE_HEADER_SIZE matches that.
    out.Plain(ARCHIVE_MAGIC, 8);
    out.PlainU32(0);
    out.PlainU32(layout.entryStartIndex ^ mask);
    out.PlainU32(layout.headerStartIndex ^ mask);
    out.PlainU32(mask);
    out.PlainU32(layout.keyOffset);
    out.PlainU32(0);
    out.PlainU32(0);

    // Compress first: the catalog offset is written before the entry data.
    std::vector<PackedEntry> entries;
    std::vector<std::vector<uint8_t>> packedData;
    uint64_t dataSize = 0;
    for (const PackInput& input : inputs) {
        std::vector<uint8_t> plain;
        if (!ReadWholeFile(input.diskPath, plain)) {
            error = "cannot read " + input.diskPath;
            return false;
        }
        // Keeps the size within a uint32_t and the uLong that zlib takes.
        if (plain.size() > 0x7FFFFFFEu) {
            error = "file too large: " + input.diskPath;
            return false;
        }
        uLongf packedSize = compressBound(uLong(plain.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, plain.data(), uLong(plain.size()), 9) != Z_OK) {
            error = "cannot compress " + input.diskPath;
            return false;
        }
        // Files that are compressed already (the songs, the pictures) gain a
        // percent or two; they are kept in stored blocks instead, which the
        // game unpacks at the speed of a copy, on every lookup.
        if (packedSize > plain.size() - plain.size() / 20) {
            packedSize = compressBound(uLong(plain.size()));
            if (compress2(packed.data(), &packedSize, plain.data(), uLong(plain.size()), 0) != Z_OK) {
                error = "cannot compress " + input.diskPath;
                return false;
            }
        }
        packed.resize(packedSize);
        PackedEntry entry;
        entry.name = BaseName(input.diskPath);
        entry.secondName = input.secondName;
        entry.unpackedSize = uint32_t(plain.size());
        entry.storedSize = uint32_t(packedSize);
        dataSize += packedSize;
        entries.push_back(entry);
        packedData.push_back(std::move(packed));
    }
    // The length word plus the tag's bytes, then the revision, the entry count and the catalog
    // offset, matching the four writes below.
    const uint64_t headerPartSize = 4 + std::string(ARCHIVE_TYPE_TAG).size() + 4 + 4 + 4;
    const uint64_t catalogOffset = ARCHIVE_HEADER_SIZE + headerPartSize + dataSize;
    if (catalogOffset > 0xFFFF0000u) {
        error = "archive larger than 4 GiB";
        return false;
    }

    // The header part and the catalog share one running state; the entry data
    // between them does not advance it.
    ArchiveCipher catalog;
    catalog.table = table;
    catalog.mask = mask;
    // The starting position is the same value as the header's third word.
    catalog.position = layout.headerStartIndex ^ mask;
    out.ScrambledString(catalog, ARCHIVE_TYPE_TAG);
    out.ScrambledU32(catalog, ARCHIVE_REVISION);
    out.ScrambledU32(catalog, uint32_t(inputs.size()));
    out.ScrambledU32(catalog, uint32_t(catalogOffset));

    for (size_t i = 0; i < entries.size(); ++i) {
        // The absolute offset from the archive's start, recorded before the data is appended.
        entries[i].dataOffset = uint32_t(out.Size());
        ArchiveCipher data;
        data.table = table;
        data.mask = mask;
        // Each file starts from the same fresh position, so no file's scrambling depends on the
        // files before it.
        data.position = layout.entryStartIndex ^ mask;
        out.Scrambled(data, packedData[i].data(), packedData[i].size());
    }

    for (const PackedEntry& entry : entries) {
        // Each catalog record holds, in order: the tag, the revision, the name, the second name,
        // the unpacked size, the stored size, four zero words and the data offset.
        out.ScrambledString(catalog, ARCHIVE_ENTRY_TAG);
        out.ScrambledU32(catalog, ARCHIVE_REVISION);
        out.ScrambledString(catalog, entry.name);
        out.ScrambledString(catalog, entry.secondName);
        out.ScrambledU32(catalog, entry.unpackedSize);
        out.ScrambledU32(catalog, entry.storedSize);
        for (int i = 0; i < 4; ++i) {
            out.ScrambledU32(catalog, 0);
        }
        out.ScrambledU32(catalog, entry.dataOffset);
    }
    return true;
}

std::vector<std::string> FindBaseNameClashes(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::vector<std::string>> byName;
    std::error_code ec;
    // The first filesystem error silently ends the walk, and an unreadable root gives an empty
    // result.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Hidden files (.gitkeep, editor files) are never packed.
        if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.') {
            // Groups paths by their lower-cased file name. Files anywhere in the tree share a
            // group if their names match.
            byName[LowerAscii(it->path().filename().string())].push_back(it->path().string());
        }
    }
    std::vector<std::string> clashes;
    for (auto& item : byName) {
        if (item.second.size() < 2) {
            continue;
        }
        std::sort(item.second.begin(), item.second.end());
        // Groups come out in name order and their paths are sorted, for example: base name 'a.png'
        // is used by x/A.png y/a.png.
        std::string line = "base name '" + item.first + "' is used by";
        for (const std::string& path : item.second) {
            line += " " + path;
        }
        clashes.push_back(line);
    }
    return clashes;
}
