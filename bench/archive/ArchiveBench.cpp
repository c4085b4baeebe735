// Extraction throughput of the game's archives against plain zlib inflate of
// the same entries. Prints both figures and their ratio; the unscrambling is
// expected to keep the ratio at or below 1.5.
//
//   bench_archive [ARCHIVE_DIR]   (default: the build's packed archives)
#include <algorithm>  // Required for: std::max, std::min
#include <chrono>     // Required for: steady_clock
#include <cstdio>   // Required for: printf
#include <fstream>  // Required for: std::ifstream
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>  // Required for: uncompress

#include "engine/ArchiveFile.h"

namespace {

// One archive entry, keeping its archive and entry names for extraction and its unscrambled
// compressed bytes for zlib.
struct Sample {
    std::string archive;
    std::string name;
    std::vector<uint8_t> compressed;  // unscrambled entry data
    uint32_t unpackedSize = 0;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : PLINDOR_ARCHIVE_DIR;
    std::vector<std::vector<uint8_t>> images;
    images.reserve(6);
    // Reads archive1.bin to archive6.bin; a missing or refused file ends the run with 1.
    for (int i = 1; i <= 6; ++i) {
        std::string path = dir + "/archive" + std::to_string(i) + ".bin";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fprintf(stderr, "bench_archive: cannot read %s\n", path.c_str());
            return 1;
        }
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ArchiveSource source;
        source.image = images.back().data();
        source.size = uint32_t(images.back().size());
        // Each image is registered under the name "1" to "6", which FindArchive and
        // ExtractArchiveEntry use below.
        if (!ParseArchive(source, std::to_string(i).c_str())) {
            fprintf(stderr, "bench_archive: archive %d refused\n", i);
            return 1;
        }
    }

    // Plain zlib gets the same compressed bytes, already unscrambled.
    std::vector<Sample> samples;
    uint64_t totalBytes = 0;
    for (int i = 1; i <= 6; ++i) {
        ArchiveRecord* record = FindArchive(std::to_string(i).c_str());
        for (const ArchiveEntry& entry : record->entries) {
            Sample sample;
            sample.archive = record->name;
            sample.name = entry.name;
            sample.unpackedSize = entry.unpackedSize;
            sample.compressed.assign(record->image + entry.dataOffset,
                                     record->image + entry.dataOffset + entry.storedSize);
            // A copy of the cipher is set back to the header's entryStart for each entry, so each
            // entry is decoded from that same position.
            ArchiveCipher cipher = record->cipher;
            cipher.position = record->header.entryStart;
            DecodeArchiveBytes(cipher, sample.compressed.data(), sample.compressed.size());
            totalBytes += entry.unpackedSize;
            samples.push_back(std::move(sample));
        }
    }
    if (samples.empty() || totalBytes == 0) {
        fprintf(stderr, "bench_archive: the archives hold no data\n");
        return 1;
    }

    std::vector<uint8_t> buffer;
    // Enough rounds for a measurable time, whatever the data size.
    int rounds = int(std::min<uint64_t>(200000, std::max<uint64_t>(3, (64ull << 20) / totalBytes)));
    double ourTime = 1e30;
    double zlibTime = 1e30;
    // Each method keeps its fastest of five passes, which lessens the effect of outside load.
    for (int pass = 0; pass < 5; ++pass) {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            for (const Sample& s : samples) {
                // The buffer reallocates only when an entry is larger than any before, so
                // allocation mostly stays out of the timing.
                buffer.resize(s.unpackedSize + 1);
                // Extraction must return exactly the unpacked size; any other count ends the run
                // with 1.
                if (ExtractArchiveEntry(s.archive.c_str(), s.name.c_str(), buffer.data(), int(s.unpackedSize)) !=
                    int(s.unpackedSize)) {
                    fprintf(stderr, "bench_archive: extraction of %s failed\n", s.name.c_str());
                    return 1;
                }
            }
        }
        ourTime = std::min(ourTime, Seconds(std::chrono::steady_clock::now() - start));

        start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r) {
            for (const Sample& s : samples) {
                buffer.resize(s.unpackedSize + 1);
                // The capacity given to uncompress is the unpacked size, so output that does not
                // fit fails and ends the run.
                uLongf size = s.unpackedSize;
                if (uncompress(buffer.data(), &size, s.compressed.data(), uLong(s.compressed.size())) != Z_OK) {
                    fprintf(stderr, "bench_archive: inflate of %s failed\n", s.name.c_str());
                    return 1;
                }
            }
        }
        zlibTime = std::min(zlibTime, Seconds(std::chrono::steady_clock::now() - start));
    }
    // Bytes per pass in MiB. For example, 8 MiB over 8 rounds is 64 MiB, which at a best time of
    // 0.5 s prints 128 MiB/s.
    double megabytes = double(totalBytes) * rounds / (1024.0 * 1024.0);
    printf("entries: %zu, unpacked bytes per round: %llu, rounds: %d\n", samples.size(),
           (unsigned long long)totalBytes, rounds);
    printf("ExtractArchiveEntry: %.1f MiB/s\n", megabytes / ourTime);
    printf("zlib uncompress:     %.1f MiB/s\n", megabytes / zlibTime);
    printf("time ratio (ours / plain inflate): %.3f (target <= 1.5)\n", ourTime / zlibTime);
    FreeArchives();
    // Exit status: 0 when the ratio is at most 1.5 (0.6 s against 0.5 s gives 1.2), 3 above that,
    // and 1 for the earlier errors.
    return ourTime / zlibTime <= 1.5 ? 0 : 3;
}
