/*
 * Decodes one LZ block into the caller's buffer or, given no buffer, checks only the header and
 * returns the decoded size it claims. The header checks keep the block within the readable bytes
 * and the claim within what its tokens could produce. Each token is checked before it reads or
 * writes, and the decode returns -1 as soon as one would pass the block's end or decodedSize. A
 * full decode succeeds only when the tokens fill the claimed size exactly.
 */
#include "engine/file/lz.h"

#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int64_t LzDecode(const void* blockPtr, size_t blockBytes, void* destPtr, size_t destBytes) {
  const auto* block = static_cast<const uint8_t*>(blockPtr);
  if (!block || blockBytes < LZ_HEADER_SIZE) return -1;
  const uint32_t decodedSize = ReadU32(block);
  const uint32_t blockSize = ReadU32(block + 4);
  if (blockSize < LZ_HEADER_SIZE || blockSize > blockBytes) return -1;
  // The product is widened to 64 bits so that it cannot wrap.
  if (decodedSize > uint64_t(blockSize) * LZ_MAX_EXPANSION) return -1;
  if (!destPtr) return decodedSize;
  if (decodedSize > destBytes) return -1;

  auto* out = static_cast<uint8_t*>(destPtr);
  const uint8_t escape = block[8];
  const uint8_t* in = block + LZ_HEADER_SIZE;
  const uint8_t* const end = block + blockSize;
  size_t pos = 0;
  while (in < end) {
    uint8_t b = *in++;
    if (b != escape) {
      if (pos >= decodedSize) return -1;
      out[pos++] = b;
      continue;
    }
    if (in >= end) return -1;
    uint8_t code = *in++;
    if (code == escape) {
      if (pos >= decodedSize) return -1;
      out[pos++] = escape;
      continue;
    }
    if (code > escape) --code;
    uint32_t length = code >> 3;
    if (code & 4) {
      if (in >= end) return -1;
      // Code 0x0D: bits 3-7 give 1, and bit 2 adds the next byte, say 2, as bits 5 and up, so
      // length is 1 | 64 = 65, plus 4 makes 69; code & 3 = 1 means two distance bytes follow.
      length |= uint32_t(*in++) << 5;
    }
    length += LZ_MIN_MATCH;
    const int distCode = code & 3;
    if (distCode == 3) return -1;   // never written
    if (end - in < distCode + 1) return -1;
    uint32_t distance = in[0];
    if (distCode >= 1) distance |= uint32_t(in[1]) << 8;
    if (distCode == 2) distance |= uint32_t(in[2]) << 16;
    in += distCode + 1;
    // The distance is stored as one less than its value; a distance over pos would reach before
    // the start of the output.
    distance += 1;
    if (distance > pos || length > decodedSize - pos) return -1;
    // Byte-wise forward so that a distance below the length repeats the
    // last `distance` bytes.
    uint8_t* d = out + pos;
    const uint8_t* s = d - distance;
    if (distance >= length) {
      std::memcpy(d, s, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) d[i] = s[i];
    }
    pos += length;
  }
  if (pos != decodedSize) return -1;
  return decodedSize;
}
