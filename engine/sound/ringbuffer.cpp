/*
 * Keeps bytes in one heap block used as a ring: readOffset is the oldest byte, writeOffset the
 * next free slot, length the count held. A write first reserves room, which can move the held
 * bytes in order to a larger block, then copies in at most two pieces around the end; a read
 * copies out the same way. A ring starts zeroed, as RingBufferClear leaves it.
 */
#include "engine/sound/ringbuffer.h"

#include <cstdint>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"

int RingBufferLength(const RingBuffer* ring) { return ring ? ring->length : 0; }

// Also run when growing fails, so a failed reserve leaves the ring empty and its held bytes lost.
void RingBufferClear(RingBuffer* ring) {
  if (!ring) return;
  if (ring->data) QV_FREE(ring->data);
  *ring = RingBuffer{};
}

int RingBufferReserve(RingBuffer* ring, int n) {
  if (!ring || n < 0) return -1;
  // Free room counts both pieces around the wrap, so no move is needed.
  if (ring->capacity - ring->length >= n) return 0;
  // Grow by half again beyond the need, so a stream of small writes
  // reallocates rarely; the held bytes move to the start in order.
  int64_t wanted = static_cast<int64_t>(n) + static_cast<int64_t>(ring->length) * 3 / 2 + 1000;
  if (wanted > 0x7FFFFFFF) {
    LogFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)", 0x7FFFFFFF);
    RingBufferClear(ring);
    return -1;
  }
  // e.g. 4000 bytes held and 100 more wanted: 100 + 6000 + 1000 = 7100 bytes.
  int capacity = static_cast<int>(wanted);
  unsigned char* block = static_cast<unsigned char*>(QV_ALLOC(capacity));
  if (!block) {
    RingBufferClear(ring);
    LogFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %d byte)", capacity);
    return -1;
  }
  // e.g. capacity 10, readOffset 7, length 5: bytes 7 to 9 move first, then 0 and 1.
  if (ring->length > 0) {
    int first = ring->capacity - ring->readOffset;
    if (first > ring->length) first = ring->length;
    std::memcpy(block, ring->data + ring->readOffset, first);
    if (ring->length > first) std::memcpy(block + first, ring->data, ring->length - first);
  }
  if (ring->data) QV_FREE(ring->data);
  ring->data = block;
  ring->capacity = capacity;
  ring->readOffset = 0;
  ring->writeOffset = ring->length;
  return 0;
}

int RingBufferWrite(RingBuffer* ring, const void* data, int n) {
  if (!ring || n < 0 || (n > 0 && !data)) return -1;
  // An offset sitting at the end is taken as the start.
  if (ring->writeOffset == ring->capacity) ring->writeOffset = 0;
  if (RingBufferReserve(ring, n) != 0) {
    LogFormat("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", n);
    return -1;
  }
  if (n == 0) return 0;
  if (ring->writeOffset == ring->capacity) ring->writeOffset = 0;
  const unsigned char* src = static_cast<const unsigned char*>(data);
  int first = ring->capacity - ring->writeOffset;
  if (first > n) first = n;
  std::memcpy(ring->data + ring->writeOffset, src, first);
  if (n > first) std::memcpy(ring->data, src + first, n - first);
  ring->writeOffset = (ring->writeOffset + n) % ring->capacity;
  ring->length += n;
  return 0;
}

int RingBufferRead(RingBuffer* ring, void* dest, int n, int peek) {
  // Asking for more than is held fails with nothing read.
  if (!ring || n < 0 || ring->length < n || (n > 0 && !dest)) return -1;
  if (n == 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(dest);
  int first = ring->capacity - ring->readOffset;
  if (first > n) first = n;
  std::memcpy(out, ring->data + ring->readOffset, first);
  if (n > first) std::memcpy(out + first, ring->data, n - first);
  if (!peek) {
    ring->readOffset = (ring->readOffset + n) % ring->capacity;
    ring->length -= n;
  }
  return 0;
}
