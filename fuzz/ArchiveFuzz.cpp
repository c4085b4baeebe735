// libFuzzer target: an arbitrary byte image registered as an archive, then
// every catalogued entry extracted and looked up.
#include <cstdint>
#include <vector>

#include "engine/ArchiveFile.h"

namespace {

// Keeps the fuzzer inside its memory limit; larger claims are still parsed.
const uint32_t MAX_EXTRACT = 1u << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveSource source;
    source.image = data;
    source.size = uint32_t(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
    ParseArchive(source, "fuzz");
    if (ArchiveRecord* record = FindArchive("fuzz")) {
        std::vector<uint8_t> buffer;
        int checked = 0;
        for (const ArchiveEntry& entry : record->entries) {
            if (entry.unpackedSize > MAX_EXTRACT || ++checked > 64) {
                continue;
            }
            buffer.assign(entry.unpackedSize + 1, 0);
            ExtractArchiveEntry("fuzz", entry.name.c_str(), buffer.data(), int(entry.unpackedSize));
            // The lookup takes the first entry of the name, which may claim more.
            ArchiveEntry* first = FindArchiveEntry(record, entry.name.c_str());
            ArchiveFile file;
            if (first && first->unpackedSize <= MAX_EXTRACT && OpenArchiveFile(file, entry.name.c_str())) {
                // The extracted bytes end with the extra zero byte.
                volatile unsigned char last = file.data ? file.data[file.size] : 0;
                (void)last;
            }
            CloseArchiveFile(file);
        }
    }
    FreeArchives();
    return 0;
}
