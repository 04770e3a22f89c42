// Small helpers shared by the decoders: stream reads, little-endian fields
// and the size checks every decoder makes before it allocates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/file/stream.h"
#include "engine/image/baseimage.h"

namespace qvimage {

// Bytes from the current position to the end; -1 when the stream cannot seek.
inline int64_t StreamRemaining(StreamData* s) {
  int32_t here = s->ops.Tell(s->data);
  if (here < 0) return -1;
  if (s->ops.Seek(s->data, 0, STREAM_SEEK_END) != 0) return -1;
  int32_t end = s->ops.Tell(s->data);
  if (s->ops.Seek(s->data, here, STREAM_SEEK_SET) != 0) return -1;
  if (end < here) return -1;
  return int64_t(end) - here;
}

inline bool ReadExact(StreamData* s, void* buffer, size_t n) {
  if (n == 0) return true;
  return s->ops.Read(buffer, 1, n, s->data) == n;
}

inline bool SeekTo(StreamData* s, int64_t position) {
  if (position < 0 || position > INT32_MAX) return false;
  return s->ops.Seek(s->data, int32_t(position), STREAM_SEEK_SET) == 0;
}

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// rows x rowBytes, refused (false) when it overflows or exceeds the decoders' cap.
inline bool BlockSize(uint64_t rowBytes, uint64_t rows, size_t* out) {
  if (rowBytes != 0 && rows > MAX_IMAGE_BYTES / rowBytes) return false;
  uint64_t total = rowBytes * rows;
  if (total > MAX_IMAGE_BYTES) return false;
  *out = size_t(total);
  return true;
}

// A file whose data could not possibly fill a block this large (even at the
// best packing its format allows) is refused before the block is allocated.
inline bool PlausibleFromData(uint64_t outputBytes, uint64_t dataBytes, uint64_t maxRatio) {
  const uint64_t ALWAYS_ALLOWED = uint64_t(16) << 20;
  return outputBytes <= ALWAYS_ALLOWED || outputBytes / maxRatio <= dataBytes;
}

}  // namespace qvimage
