// packarchive: packs files into one archive of the engine's format.
//
//   packarchive pack OUTPUT [--root DIR] [--list FILE] [FILE...]
//       Packs the files (and those listed one per line in the list file) into
//       OUTPUT. Catalog names are base names; the second name records the
//       path relative to DIR, with backslashes.
//   packarchive check-clashes DIR [--stamp FILE]
//       Fails when two files anywhere under DIR share a base name (ignoring
//       case), since the engine finds archived files by base name alone.
#include <cstdio>      // Required for: fprintf
#include <filesystem>  // Required for: relative paths, rename
#include <fstream>     // Required for: std::ifstream, std::ofstream
#include <string>
#include <vector>

#include "tools/packarchive/ArchiveWriter.h"

namespace {

int Usage()
{
    fprintf(stderr,
            "usage: packarchive pack OUTPUT [--root DIR] [--list FILE] [FILE...]\n"
            "       packarchive check-clashes DIR [--stamp FILE]\n");
    return 2;
}

std::string SecondName(const std::string& path, const std::string& root)
{
    if (root.empty()) {
        return std::string();
    }
    std::error_code ec;
    std::filesystem::path relative = std::filesystem::relative(path, root, ec);
    if (ec || relative.empty() || relative.string().rfind("..", 0) == 0) {
        return std::string();
    }
    std::string text = relative.generic_string();
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text.size() > 259 ? std::string() : text;
}

int Pack(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    std::string output = argv[2];
    std::string root;
    std::vector<std::string> files;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--list" && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            if (!list) {
                fprintf(stderr, "packarchive: cannot read list %s\n", argv[i]);
                return 1;
            }
            for (std::string line; std::getline(list, line);) {
                if (!line.empty()) {
                    files.push_back(line);
                }
            }
        } else {
            files.push_back(arg);
        }
    }
    std::vector<PackInput> inputs;
    for (const std::string& file : files) {
        if (std::filesystem::file_size(file) == 0) {
            // An entry of size 0 is never served by the lookup.
            fprintf(stderr, "packarchive: warning: %s is empty and cannot be found in the archive\n", file.c_str());
        }
        inputs.push_back({file, SecondName(file, root)});
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!BuildArchive(inputs, PackLayout(), archive, error)) {
        fprintf(stderr, "packarchive: %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        if (!out) {
            fprintf(stderr, "packarchive: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        fprintf(stderr, "packarchive: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

int CheckClashes(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    std::string stamp;
    if (argc >= 5 && std::string(argv[3]) == "--stamp") {
        stamp = argv[4];
    }
    std::vector<std::string> clashes = FindBaseNameClashes(argv[2]);
    if (!clashes.empty()) {
        fprintf(stderr, "packarchive: files under %s must have unique base names (archives find files by base name, "
                        "ignoring case):\n", argv[2]);
        for (const std::string& clash : clashes) {
            fprintf(stderr, "  %s\n", clash.c_str());
        }
        return 1;
    }
    if (!stamp.empty()) {
        std::ofstream(stamp) << "ok\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    std::string command = argv[1];
    try {
        if (command == "pack") {
            return Pack(argc, argv);
        }
        if (command == "check-clashes") {
            return CheckClashes(argc, argv);
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "packarchive: %s\n", e.what());
        return 1;
    }
    return Usage();
}
