#include "engine/ArchiveCodec.h"

namespace {

const uint8_t* g_testTable = nullptr;

}  // namespace

const uint8_t* GetArchiveKeyTable(uint32_t number)
{
    if (number != 0) {
        return nullptr;
    }
    return g_testTable ? g_testTable : ArchiveKeyTable;
}

void SetArchiveKeyTableForTesting(const uint8_t* table)
{
    g_testTable = table;
}

uint32_t BuildArchiveMask(const uint8_t* table, uint32_t keyOffset)
{
    // A sum, not an OR: the first and last bytes overlap in the low byte and
    // may carry into the second.
    return uint32_t(table[keyOffset]) + uint32_t(table[keyOffset + 1]) * 65536u +
           uint32_t(table[keyOffset + 2]) * 256u + uint32_t(table[keyOffset + 3]);
}

uint8_t DecodeArchiveByte(ArchiveCipher& cipher, uint8_t value)
{
    uint32_t index = cipher.position ^ cipher.mask;
    value = uint8_t(value ^ cipher.table[index]);
    index += 1;
    if (index == ARCHIVE_KEY_TABLE_SIZE) {
        index = 0;
    }
    cipher.position = index ^ cipher.mask;
    return value;
}

void DecodeArchiveBytes(ArchiveCipher& cipher, uint8_t* bytes, size_t count)
{
    // Runs up to the wrap point are a plain XOR with a table slice, which the
    // compiler vectorises; the index arithmetic happens once per run.
    uint32_t index = cipher.position ^ cipher.mask;
    while (count > 0) {
        size_t run = ARCHIVE_KEY_TABLE_SIZE - index;
        if (run > count) {
            run = count;
        }
        const uint8_t* key = cipher.table + index;
        for (size_t i = 0; i < run; ++i) {
            bytes[i] = uint8_t(bytes[i] ^ key[i]);
        }
        bytes += run;
        count -= run;
        index += uint32_t(run);
        if (index == ARCHIVE_KEY_TABLE_SIZE) {
            index = 0;
        }
    }
    cipher.position = index ^ cipher.mask;
}
