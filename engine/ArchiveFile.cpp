#include "engine/ArchiveFile.h"

#include <tinyxml.h>  // Required for: TiXmlDocument
#include <zlib.h>     // Required for: uncompress

#include <sys/stat.h>  // Required for: fstat

#include <climits>  // Required for: INT_MAX
#include <cstring>  // Required for: memchr, memcpy, strnlen
#include <new>      // Required for: std::nothrow
#include <utility>  // Required for: std::move
#include <vector>   // Required for: std::vector

#include "engine/Log.h"
#include "engine/XmlNesting.h"
#include "platform/win32/AsciiCase.h"
#include "platform/win32/Files.h"
#include "platform/win32/Resources.h"

namespace {

// Tags are compared through a 12-byte buffer in the format, so a longer tag
// never matches.
const int32_t MAX_TAG_LENGTH = 11;

std::list<std::string> g_searchPaths;
std::list<ArchiveRecord> g_archives;

bool IsTooLong(const char* text)
{
    return strnlen(text, ARCHIVE_MAX_PATH + 1) > ARCHIVE_MAX_PATH;
}

uint32_t ReadLittleEndian(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

// Raw reads from a memory image or a file; a read past the end fails.
class SourceReader {
public:
    explicit SourceReader(ArchiveSource& source) : m_source(source) {}

    bool Read(void* out, uint32_t count)
    {
        if (m_source.file) {
            return fread(out, 1, count, m_source.file) == count;
        }
        if (!m_source.image || m_source.position > m_source.size ||
            count > m_source.size - m_source.position) {
            return false;
        }
        memcpy(out, m_source.image + m_source.position, count);
        m_source.position += count;
        return true;
    }

    bool Seek(uint32_t offset)
    {
        if (m_source.file) {
            return fseek(m_source.file, long(offset), SEEK_SET) == 0;
        }
        // A position past the end makes the next read fail.
        m_source.position = offset;
        return true;
    }

private:
    ArchiveSource& m_source;
};

// Reads of the scrambled part, unscrambled in reading order.
class ScrambledReader {
public:
    ScrambledReader(SourceReader& source, const ArchiveCipher& cipher) : m_source(source), m_cipher(cipher) {}

    bool Read(void* out, uint32_t count)
    {
        if (!m_source.Read(out, count)) {
            return false;
        }
        DecodeArchiveBytes(m_cipher, static_cast<uint8_t*>(out), count);
        return true;
    }

    bool ReadU32(uint32_t& value)
    {
        unsigned char bytes[4];
        if (!Read(bytes, 4)) {
            return false;
        }
        value = ReadLittleEndian(bytes);
        return true;
    }

    // A length of 0 or less is an empty string; one above maxLength fails
    // before anything is read.
    bool ReadString(std::string& text, int32_t maxLength)
    {
        uint32_t raw = 0;
        if (!ReadU32(raw)) {
            return false;
        }
        int32_t length = int32_t(raw);
        text.clear();
        if (length <= 0) {
            return true;
        }
        if (length > maxLength) {
            return false;
        }
        text.resize(size_t(length));
        return Read(&text[0], uint32_t(length));
    }

private:
    SourceReader& m_source;
    ArchiveCipher m_cipher;
};

bool ReadHeader(SourceReader& source, ArchiveHeader& header, const uint8_t*& table)
{
    unsigned char bytes[ARCHIVE_HEADER_SIZE];
    if (!source.Read(bytes, ARCHIVE_HEADER_SIZE)) {
        return false;
    }
    memcpy(header.magic, bytes, 8);
    header.unused0 = ReadLittleEndian(bytes + 8);
    header.entryStart = ReadLittleEndian(bytes + 12);
    header.headerStart = ReadLittleEndian(bytes + 16);
    header.keyOffset = ReadLittleEndian(bytes + 24);
    header.keyTable = ReadLittleEndian(bytes + 28);
    header.unused1 = ReadLittleEndian(bytes + 32);

    table = GetArchiveKeyTable(header.keyTable);
    if (!table || header.keyOffset > ARCHIVE_MAX_KEY_OFFSET) {
        return false;
    }
    header.mask = BuildArchiveMask(table, header.keyOffset);
    return (header.headerStart ^ header.mask) < ARCHIVE_KEY_TABLE_SIZE &&
           (header.entryStart ^ header.mask) < ARCHIVE_KEY_TABLE_SIZE;
}

bool ReadCatalogEntry(ScrambledReader& reader, ArchiveRecord& record)
{
    std::string tag;
    uint32_t revision = 0;
    if (!reader.ReadString(tag, MAX_TAG_LENGTH) || tag != ARCHIVE_ENTRY_TAG) {
        return false;
    }
    if (!reader.ReadU32(revision) || revision != ARCHIVE_REVISION) {
        return false;
    }
    record.entries.emplace_back();
    ArchiveEntry& entry = record.entries.back();
    bool complete = reader.ReadString(entry.name, int32_t(ARCHIVE_MAX_PATH)) &&
                    reader.ReadString(entry.secondName, int32_t(ARCHIVE_MAX_PATH)) &&
                    reader.ReadU32(entry.unpackedSize) && reader.ReadU32(entry.storedSize) &&
                    reader.ReadU32(entry.unused[0]) && reader.ReadU32(entry.unused[1]) &&
                    reader.ReadU32(entry.unused[2]) && reader.ReadU32(entry.unused[3]) &&
                    reader.ReadU32(entry.dataOffset);
    if (!complete) {
        // Only whole entries stay in the catalog.
        record.entries.pop_back();
    }
    return complete;
}

// The stored bytes of an entry, unscrambled; false when they do not lie
// inside the archive.
bool ReadStoredBytes(ArchiveRecord& archive, const ArchiveEntry& entry, std::vector<uint8_t>& stored)
{
    uint64_t end = uint64_t(entry.dataOffset) + entry.storedSize;
    if (archive.image) {
        if (end > archive.imageSize) {
            return false;
        }
        stored.assign(archive.image + entry.dataOffset, archive.image + end);
    } else {
        FILE* file = OpenHostFile(archive.name.c_str(), "rb");
        if (!file) {
            return false;
        }
        bool ok = fseek(file, 0, SEEK_END) == 0;
        long fileSize = ok ? ftell(file) : -1;
        ok = fileSize >= 0 && end <= uint64_t(fileSize) && fseek(file, long(entry.dataOffset), SEEK_SET) == 0;
        if (ok) {
            stored.resize(entry.storedSize);
            ok = fread(stored.data(), 1, stored.size(), file) == stored.size();
        }
        fclose(file);
        if (!ok) {
            return false;
        }
    }
    // Every entry restarts at the entry start position.
    archive.cipher.position = archive.header.entryStart;
    DecodeArchiveBytes(archive.cipher, stored.data(), stored.size());
    return true;
}

int ExtractEntry(ArchiveRecord& archive, const ArchiveEntry& entry, void* destination, int capacity)
{
    if (!destination || capacity < 0 || entry.unpackedSize > uint32_t(capacity)) {
        return 0;
    }
    // Reused between extractions: one thread only, and most entries are small.
    static std::vector<uint8_t> stored;
    if (!ReadStoredBytes(archive, entry, stored)) {
        return 0;
    }
    // The catalog's size is a promise: a stream that ends short is damage.
    uLongf produced = entry.unpackedSize;
    int result = uncompress(static_cast<Bytef*>(destination), &produced, stored.data(), uLong(stored.size()));
    if (result != Z_OK || produced != entry.unpackedSize) {
        return 0;
    }
    return int(entry.unpackedSize);
}

// A disk candidate of the lookup. Something there that is no regular file
// (a folder, FIFO, socket or device) is passed over as a missing file is,
// with one line naming it: it is never opened, so it cannot block the game.
FILE* OpenDiskFile(const char* name)
{
    HostOpenFailure failure = HOST_OPEN_NONE;
    FILE* disk = OpenHostFile(name, "rb", &failure);
    if (!disk && failure == HOST_OPEN_NOT_REGULAR) {
        WriteLogEntry(LOG_ERROR, 2, "Not a regular file, not read: %s\n", name);
    }
    return disk;
}

// The size of the found file: a disk file's on disk, an entry's unpacked.
long long FoundSize(const ArchiveFile& file)
{
    if (!file.file) {
        return file.size;
    }
    struct stat info;
    return fstat(fileno(file.file), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// True when the file found is larger than XML_MAX_BYTES.
bool IsXmlTooLarge(const ArchiveFile& file)
{
    return (file.file || file.data) && FoundSize(file) > XML_MAX_BYTES;
}

// Zero bytes after the text handed to the XML parser.
const size_t XML_TEXT_PADDING = 8;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The whole disk file as the parser's own file reader would hand it over:
// up to its first zero byte, with CR LF and lone CR read as LF.
bool ReadXmlFile(FILE* file, std::vector<char>& text)
{
    if (fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long length = ftell(file);
    if (length < 0 || length > long(INT_MAX) || fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> raw(static_cast<size_t>(length));
    if (!raw.empty() && fread(raw.data(), 1, raw.size(), file) != raw.size()) {
        return false;
    }
    text.clear();
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
        if (raw[i] == '\r') {
            text.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
        } else {
            text.push_back(raw[i]);
        }
    }
    return true;
}

}  // namespace

ArchiveFile::~ArchiveFile()
{
    CloseArchiveFile(*this);
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
{
    *this = std::move(other);
}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept
{
    if (this != &other) {
        CloseArchiveFile(*this);
        file = other.file;
        path = std::move(other.path);
        data = other.data;
        position = other.position;
        size = other.size;
        other.file = nullptr;
        other.data = nullptr;
        CloseArchiveFile(other);
    }
    return *this;
}

void CloseArchiveFile(ArchiveFile& file)
{
    if (file.file) {
        fclose(file.file);
        file.file = nullptr;
    }
    delete[] file.data;
    file.data = nullptr;
    file.path.clear();
    file.position = 0;
    file.size = 0;
}

bool OpenArchiveFile(ArchiveFile& file, const char* name)
{
    CloseArchiveFile(file);
    if (!name || name[0] == '\0' || IsTooLong(name)) {
        return false;
    }
    if (FILE* disk = OpenDiskFile(name)) {
        file.file = disk;
        file.path = name;
        return true;
    }
    const char* base = name + BaseNameOffset(name);
    // Only the base name is looked for along the search paths; one that
    // climbs out of them (slashes count as separators on disk) is not.
    const bool baseStaysInside = IsContainedPath(base);
    for (const std::string& searchPath : g_searchPaths) {
        if (!baseStaysInside) {
            break;
        }
        std::string candidate = searchPath + base;
        if (candidate.size() > ARCHIVE_MAX_PATH) {
            continue;
        }
        if (FILE* disk = OpenDiskFile(candidate.c_str())) {
            file.file = disk;
            file.path = candidate;
            return true;
        }
    }
    ArchiveRecord* archive = FindArchiveForFile(base);
    if (!archive) {
        return false;
    }
    ArchiveEntry* entry = FindArchiveEntry(archive, base);
    // The buffer needs one byte more than the entry and the size must fit an int.
    if (!entry || entry->unpackedSize > uint32_t(INT_MAX)) {
        return false;
    }
    file.data = new (std::nothrow) unsigned char[size_t(entry->unpackedSize) + 1];
    if (!file.data) {
        return false;
    }
    file.data[entry->unpackedSize] = 0;
    file.size = int(entry->unpackedSize);
    file.path = name;
    // Extract from the archive that holds the entry, not from whichever
    // archive happens to be registered first under the same name.
    return ExtractEntry(*archive, *entry, file.data, file.size) > 0;
}

bool LoadXmlDocument(ArchiveFile& file, TiXmlDocument& document, const char* name)
{
    if (!OpenArchiveFile(file, name)) {
        return false;
    }
    // Sized before anything is read: a huge or sparse file is refused at once.
    if (IsXmlTooLarge(file)) {
        WriteLogEntry(LOG_ERROR, 2, "XML file %s is larger than %d MB and was not read\n", name,
                      XML_MAX_BYTES / (1024 * 1024));
        document.SetValue(name);
        return true;
    }
    std::vector<char> text;
    if (file.file) {
        if (!ReadXmlFile(file.file, text)) {
            WriteLogEntry(LOG_ERROR, 2, "Could not read XML file: %s\n", file.path.c_str());
            return true;
        }
    } else {
        // The parser reads an entry as text, which ends at its first zero.
        const char* begin = reinterpret_cast<const char*>(file.data);
        const char* end = static_cast<const char*>(memchr(begin, 0, size_t(file.size)));
        text.assign(begin, end ? end : begin + file.size);
    }
    // TinyXML may step a few bytes past the end of a broken multi-byte
    // character before it looks for the terminator; zeros there stop it, so
    // that it never reads on into bytes the scan below did not see.
    text.insert(text.end(), XML_TEXT_PADDING, '\0');

    // The parser recurses once per element level, so a document nested
    // deeper than any real one is refused before it can exhaust the stack.
    size_t widestTag = 0;
    if (XmlNestingBound(text.data(), XML_MAX_DEPTH, &widestTag) > XML_MAX_DEPTH) {
        WriteLogEntry(LOG_ERROR, 2, "XML file %s is nested deeper than %d levels and was not read\n", name,
                      XML_MAX_DEPTH);
        document.SetValue(name);
        return true;
    }
    // And a tag of a million attributes would keep it busy for hours.
    if (widestTag > XML_MAX_ATTRIBUTES) {
        WriteLogEntry(LOG_ERROR, 2, "XML file %s has a tag of more than %d attributes and was not read\n", name,
                      int(XML_MAX_ATTRIBUTES));
        document.SetValue(name);
        return true;
    }
    document.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
    document.SetValue(name);
    // TinyXML keeps the nodes it read before an error; callers judge the
    // document by its root element alone, so a broken one has none.
    if (document.Error()) {
        WriteLogEntry(LOG_ERROR, 2, "XML error in %s at row %d, column %d: %s\n", name, document.ErrorRow(),
                      document.ErrorCol(), document.ErrorDesc());
        document.Clear();
    }
    return true;
}

bool IsContainedPath(const char* path)
{
    if (!path) {
        return false;
    }
    const std::string text(path);
    if (text.empty() || text[0] == '\\' || text[0] == '/' ||
        (text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0]))) {
        return false;
    }
    int depth = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string component = text.substr(start, end - start);
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool IsConfinedName(const char* path, const char* source)
{
    if (!path) {
        return false;
    }
    // The name alone: a symbolic link on the way was placed by the user
    // and is followed wherever it leads.
    if (IsContainedPath(path)) {
        return true;
    }
    WriteLogEntry(LOG_ERROR, 2, "Refused a path that leaves the game folder: %s (in %s)\n", path,
                  source && source[0] != '\0' ? source : "(unnamed data)");
    return false;
}

std::string ConfineDataPath(const char* path, const char* dataFile)
{
    if (!path) {
        return std::string();
    }
    if (IsConfinedName(path, dataFile)) {
        return path;
    }
    const std::string text(path);
    const size_t slash = text.find_last_of("\\/");
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    if (last == "." || last == ".." || (last.size() >= 2 && last[1] == ':' && IsAsciiLetter(last[0]))) {
        last.clear();
    }
    return last;
}

bool ReadDataPathAttribute(const TiXmlElement* element, const char* attribute, std::string& path)
{
    const char* text = element ? element->Attribute(attribute) : nullptr;
    if (!text) {
        return false;
    }
    // Only documents read from a data file carry its name; XML the program
    // builds or parses itself names its files as it means them.
    const TiXmlDocument* document = element->GetDocument();
    const char* dataFile = document ? document->Value() : nullptr;
    path = dataFile && dataFile[0] != '\0' ? ConfineDataPath(text, dataFile) : std::string(text);
    return true;
}

bool AddSearchPath(const char* path)
{
    if (!path || IsTooLong(path)) {
        return false;
    }
    for (const std::string& existing : g_searchPaths) {
        if (existing == path) {
            return true;
        }
    }
    g_searchPaths.emplace_back(path);
    return true;
}

bool RegisterArchiveResource(int resourceId, const char* resourceType, const char* name)
{
    if (!resourceType) {
        return false;
    }
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(resourceId), resourceType);
    if (!resource) {
        return false;
    }
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        return false;
    }
    ArchiveSource source;
    source.image = static_cast<const unsigned char*>(bytes);
    source.size = SizeofResource(nullptr, resource);
    return ParseArchive(source, name);
}

bool ParseArchive(ArchiveSource& source, const char* name)
{
    SourceReader raw(source);
    ArchiveHeader header;
    const uint8_t* table = nullptr;
    if (!ReadHeader(raw, header, table)) {
        return false;
    }
    ArchiveCipher cipher;
    cipher.table = table;
    cipher.mask = header.mask;
    cipher.position = header.headerStart;
    // The catalog's reading carries on with this state across the seek below.
    ScrambledReader reader(raw, cipher);

    std::string tag;
    uint32_t revision = 0;
    uint32_t entryCount = 0;
    uint32_t catalogOffset = 0;
    if (!reader.ReadString(tag, MAX_TAG_LENGTH) || tag != ARCHIVE_TYPE_TAG) {
        return false;
    }
    if (!reader.ReadU32(revision) || revision != ARCHIVE_REVISION) {
        return false;
    }
    if (!reader.ReadU32(entryCount) || !reader.ReadU32(catalogOffset)) {
        return false;
    }
    if (!name || IsTooLong(name)) {
        return false;
    }

    g_archives.emplace_back();
    ArchiveRecord& record = g_archives.back();
    record.name = name;
    record.header = header;
    record.cipher.table = table;
    record.cipher.mask = header.mask;
    record.cipher.position = header.entryStart;
    record.image = source.file ? nullptr : source.image;
    record.imageSize = source.file ? 0 : source.size;
    record.entryCount = entryCount;
    record.catalogOffset = catalogOffset;

    if (!raw.Seek(catalogOffset)) {
        return false;
    }
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (!ReadCatalogEntry(reader, record)) {
            return false;
        }
    }
    return true;
}

int ExtractArchiveEntry(const char* archiveName, const char* fileName, void* destination, int capacity)
{
    if (!destination || !fileName) {
        return 0;
    }
    ArchiveRecord* archive = FindArchive(archiveName);
    if (!archive) {
        return 0;
    }
    ArchiveEntry* entry = FindArchiveEntry(archive, fileName + BaseNameOffset(fileName));
    if (!entry) {
        return 0;
    }
    return ExtractEntry(*archive, *entry, destination, capacity);
}

ArchiveRecord* FindArchive(const char* name)
{
    if (!name) {
        return nullptr;
    }
    for (ArchiveRecord& record : g_archives) {
        if (EqualsNoCase(record.name, name)) {
            return &record;
        }
    }
    return nullptr;
}

ArchiveEntry* FindArchiveEntry(ArchiveRecord* archive, const char* name)
{
    if (!archive || !name) {
        return nullptr;
    }
    for (ArchiveEntry& entry : archive->entries) {
        if (EqualsNoCase(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

ArchiveRecord* FindArchiveForFile(const char* baseName)
{
    if (!baseName) {
        return nullptr;
    }
    for (ArchiveRecord& record : g_archives) {
        if (FindArchiveEntry(&record, baseName)) {
            return &record;
        }
    }
    return nullptr;
}

int BaseNameOffset(const char* path)
{
    if (!path) {
        return 0;
    }
    const char* slash = strrchr(path, '\\');
    return slash ? int(slash - path + 1) : 0;
}

void UnregisterArchive(const char* name)
{
    if (!name) {
        return;
    }
    for (auto it = g_archives.begin(); it != g_archives.end(); ++it) {
        if (EqualsNoCase(it->name, name)) {
            g_archives.erase(it);
            return;
        }
    }
}

void FreeArchives()
{
    g_searchPaths.clear();
    g_archives.clear();
}
