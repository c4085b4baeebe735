// A file on disk packed into an archive built in memory and registered with
// the archive layer; the file is removed, so that only the archive has it and
// the lookup finds it under its base name, extracted from memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ArchiveFile.h"
#include "tools/packarchive/ArchiveWriter.h"

namespace testsupport {

// `image` receives the archive's bytes and must outlive the registration
// (until FreeArchives). A failure is added to the case when it cannot be.
inline void PackAndRegister(const std::string& file, const char* archiveName, std::vector<uint8_t>& image)
{
    std::string error;
    ASSERT_TRUE(BuildArchive({{file, ""}}, PackLayout(), image, error)) << error;
    std::remove(file.c_str());
    ArchiveSource source;
    source.image = image.data();
    source.size = static_cast<uint32_t>(image.size());
    ASSERT_TRUE(ParseArchive(source, archiveName));
}

}  // namespace testsupport
