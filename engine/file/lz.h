// The engine's own LZ block: a 9-byte header (decoded size u32, block size
// u32 including the header, escape byte) followed by tokens. A byte other
// than the escape is a literal; escape+escape is a literal escape; escape+code
// is a match: length in code bits 3-7 (and, with bit 2, 8 more bits from the
// next byte), distance bytes by code & 3 (1, 2 or 3 bytes). Codes above the
// escape are stored one higher so that a code never equals the escape.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int LZ_HEADER_SIZE = 9;
constexpr int LZ_MIN_MATCH = 4;
constexpr int LZ_MAX_MATCH = 8195;
constexpr int LZ_MAX_DISTANCE = 16777216;
// Longest output a block can describe per input byte (a 3-byte token copies
// at most LZ_MAX_MATCH bytes); bounds the decoded size a block may claim.
constexpr uint64_t LZ_MAX_EXPANSION = (LZ_MAX_MATCH + 2) / 3 + 1;

// Decoded size of the block, or -1 when the block is malformed. With a
// destination the tokens are also decoded into it. blockBytes is how many
// bytes are readable at block, destBytes the destination's capacity: no read
// or write goes outside either, whatever the block claims.
int64_t LzDecode(const void* block, size_t blockBytes, void* dest, size_t destBytes);
