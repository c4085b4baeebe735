// File lookup, archives and XML loading.
//
// Every file the program loads by name goes through OpenArchiveFile:
//   1. the name itself on disk (relative to the current directory);
//   2. each search path, in registration order, followed directly by the
//      name's base name (a search path therefore ends with a backslash);
//   3. the first registered archive whose catalog holds the base name.
// Search paths and archives go by the base name only (the text after the last
// backslash), compared without regard to ASCII case. Names and paths of 260
// characters or more are never found and never registered.
//
// Only regular files are opened on disk: a folder, FIFO, socket or device
// under a name is passed over as a missing file is, with one log line naming
// it. Otherwise nothing here writes to the log but the XML loading and the
// confinement of data paths below; failures are false, 0 or null and the
// callers report them. One thread only: an archive's decoding state is shared
// by its extractions.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <cstdio>   // Required for: FILE
#include <list>     // Required for: std::list
#include <string>   // Required for: std::string

#include <tinyxml.h>  // Required for: TiXmlDocument (built with TIXML_USE_STL)

#include "engine/ArchiveCodec.h"

// Longest name or path that is found or registered (259 characters).
const size_t ARCHIVE_MAX_PATH = 259;

// The result of a lookup. Exactly one of file and data is set after a
// successful OpenArchiveFile. The destructor closes it, so a forgotten
// CloseArchiveFile leaks nothing.
struct ArchiveFile {
    FILE* file = nullptr;          // open disk file (read, binary), or null
    std::string path;              // disk path opened, or the name as asked for an entry
    unsigned char* data = nullptr; // extracted entry bytes plus one zero byte not counted in size
    int position = 0;              // read position
    int size = 0;                  // unpacked size of an entry; 0 for a disk file

    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    // Moving hands over the file and the data; the source is left cleared.
    ArchiveFile(ArchiveFile&& other) noexcept;
    ArchiveFile& operator=(ArchiveFile&& other) noexcept;
};

// The plain 36-byte header, with the mask replaced by the one built from the
// key table.
struct ArchiveHeader {
    char magic[8] = {};
    uint32_t unused0 = 0;
    uint32_t entryStart = 0;   // running position for every entry's data
    uint32_t headerStart = 0;  // running position of the scrambled part
    uint32_t mask = 0;
    uint32_t keyOffset = 0;
    uint32_t keyTable = 0;
    uint32_t unused1 = 0;
};

struct ArchiveEntry {
    std::string name;        // base name, at most 259 characters
    std::string secondName;  // read and never used
    uint32_t unpackedSize = 0;
    uint32_t storedSize = 0;
    uint32_t unused[4] = {};
    uint32_t dataOffset = 0;
};

struct ArchiveRecord {
    std::string name;                      // registered name
    ArchiveHeader header;
    ArchiveCipher cipher;                  // decoding state of the entries
    const unsigned char* image = nullptr;  // memory image, or null: read from the file named `name`
    uint32_t imageSize = 0;
    uint32_t entryCount = 0;
    uint32_t catalogOffset = 0;
    std::list<ArchiveEntry> entries;
};

// What ParseArchive reads: a memory image with a read position, or an open
// file positioned at the archive's first byte.
struct ArchiveSource {
    const unsigned char* image = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
    FILE* file = nullptr;
};

// The lookup. False when the name is null, empty, 260 characters or longer,
// or found nowhere; the caller closes the ArchiveFile in every case.
bool OpenArchiveFile(ArchiveFile& file, const char* name);

// Closes the disk file, frees the data and clears every field; a cleared
// ArchiveFile is left alone.
void CloseArchiveFile(ArchiveFile& file);

// The lookup followed by parsing (a disk file is read as TinyXML's own file
// reader reads it, CR LF as LF; an archive entry is parsed as it is). False
// only when the file was found nowhere; malformed XML gives true and a
// document without a root element, after one log line with TinyXML's row,
// column and description. A document nested deeper than XML_MAX_DEPTH, one
// with a tag of more than XML_MAX_ATTRIBUTES attributes, or a file larger
// than XML_MAX_BYTES, is refused before parsing, with a log line,
// and left empty, as a malformed one is. The document's value becomes the
// name. The caller closes the ArchiveFile afterwards, whatever the result.
bool LoadXmlDocument(ArchiveFile& file, TiXmlDocument& document, const char* name);

// Deepest element nesting LoadXmlDocument reads; no data file comes near it.
const int XML_MAX_DEPTH = 256;

// Most attributes one tag may have for LoadXmlDocument to read the file; the
// game's own tags have a dozen at most. The parser's time grows with the
// square of a tag's attributes.
const size_t XML_MAX_ATTRIBUTES = 256;

// Largest XML file LoadXmlDocument reads (16 MB): the game's own files are a
// few kilobytes, and a larger one would be read whole on every menu visit.
const int XML_MAX_BYTES = 16 * 1024 * 1024;

// Names that data files give for other files (a level's images and sounds, a
// MODULE file's resources, a form's images, a user level's level file and
// icon) stay inside the game folder, the search paths and the archives by
// their text: relative, never climbing above their start. A symbolic link
// that the user placed on the way is followed wherever it leads, and what
// it leads to is read as any file is (regular files only, the size caps).
//
// True when the path, with backslashes and slashes as separators and "." and
// ".." resolved, is relative (no leading separator, no drive letter) and
// never climbs above its start.
bool IsContainedPath(const char* path);

// True when the path is contained; otherwise one log line naming the path
// and its source (the data file or listing it came from), and false. Null
// gives false without a line.
bool IsConfinedName(const char* path, const char* source);

// The name to look up for a path read from a data file: the path itself when
// it is contained; otherwise one log line naming the path and the data file,
// and the path's last component, which the lookup still finds in the current
// directory, along the search paths and in the archives (empty when there is
// none). Null gives an empty name.
std::string ConfineDataPath(const char* path, const char* dataFile);

// The attribute as a confined path (ConfineDataPath, the data file named by
// the element's document, which LoadXmlDocument names); an element of XML
// that was not read from a file (its document has no name) gives the text as
// it stands. False, and the path untouched, when the element or the
// attribute is missing.
bool ReadDataPathAttribute(const TiXmlElement* element, const char* attribute, std::string& path);

// Appends a search path. True when added or already listed (exact compare);
// false for null or a text of 260 characters or more.
bool AddSearchPath(const char* path);

// Registers the program's resource (id, type) as an archive under the name.
// False when the resource is missing or cannot be locked or the archive is
// refused.
bool RegisterArchiveResource(int resourceId, const char* resourceType, const char* name);

// Reads and registers one archive. False when refused (not registered) or
// when the catalog ends early (registered with the entries read so far).
bool ParseArchive(ArchiveSource& source, const char* name);

// Unscrambles and inflates the entry named like the file name's base name
// into the destination. Returns the unpacked size, or 0 when anything fails
// (no destination, unknown archive or entry, capacity too small, entry data
// outside the archive, inflate error or a size other than the catalog's).
int ExtractArchiveEntry(const char* archiveName, const char* fileName, void* destination, int capacity);

// Registry lookups, case-blind (ASCII), first match in list order; null when
// none.
ArchiveRecord* FindArchive(const char* name);
ArchiveEntry* FindArchiveEntry(ArchiveRecord* archive, const char* name);
ArchiveRecord* FindArchiveForFile(const char* baseName);

// Index just after the last backslash; 0 when there is none (or for null).
int BaseNameOffset(const char* path);

// Removes the first archive registered under the name; nothing when none.
void UnregisterArchive(const char* name);

// Removes every search path and every archive.
void FreeArchives();
