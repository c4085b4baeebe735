// The archive container's byte scrambling, shared by the engine's reader and
// the packing tool. Scrambling is an XOR with the key table, so the same
// operation scrambles and unscrambles.
//
// The running position is kept masked: the table index of the next byte is
// position XOR mask; it advances by one per byte and wraps at the table size.
#pragma once
#include <cstddef>  // Required for: size_t
#include <cstdint>  // Required for: uint8_t, uint32_t

const uint32_t ARCHIVE_KEY_TABLE_SIZE = 12288;
const uint32_t ARCHIVE_HEADER_SIZE = 36;
const uint32_t ARCHIVE_REVISION = 0xABCD0001u;
const uint32_t ARCHIVE_MAX_KEY_OFFSET = ARCHIVE_KEY_TABLE_SIZE - 4;  // 12,284
const char* const ARCHIVE_MAGIC = "quibquib";                          // 8 bytes, no terminator stored
const char* const ARCHIVE_TYPE_TAG = "qbArchive";
const char* const ARCHIVE_ENTRY_TAG = "BDFENTRY";

// The program's own key table (table number 0), fixed at build time.
extern const uint8_t ArchiveKeyTable[ARCHIVE_KEY_TABLE_SIZE];

// Key table number n, or null when there is none (only 0 exists).
const uint8_t* GetArchiveKeyTable(uint32_t number);

// Test seam: replaces table 0 with another 12,288-byte table; null restores
// the built-in one. The table must outlive its use.
void SetArchiveKeyTableForTesting(const uint8_t* table);

// The mask of an archive: T[o] + T[o+1] * 65536 + T[o+2] * 256 + T[o+3],
// a 32-bit sum. The caller checks o <= ARCHIVE_MAX_KEY_OFFSET.
uint32_t BuildArchiveMask(const uint8_t* table, uint32_t keyOffset);

// Decoding state: table, mask and the masked running position.
struct ArchiveCipher {
    const uint8_t* table = nullptr;
    uint32_t mask = 0;
    uint32_t position = 0;
};

// Unscrambles (or scrambles) one byte and advances the position. The table
// index (position XOR mask) must lie below ARCHIVE_KEY_TABLE_SIZE.
uint8_t DecodeArchiveByte(ArchiveCipher& cipher, uint8_t value);

// The same for a run of bytes, in place; byte-for-byte identical to calling
// DecodeArchiveByte on each in order.
void DecodeArchiveBytes(ArchiveCipher& cipher, uint8_t* bytes, size_t count);
