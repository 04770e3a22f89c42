// Memory streams: a read cursor over a block the caller keeps owning.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/file/stream.h"

MemStream* CreateMemStream(const void* data, int32_t size) {
  if (size < 0 || (!data && size > 0)) return nullptr;
  auto* ms = static_cast<MemStream*>(QV_ALLOC(sizeof(MemStream)));
  if (!ms) return nullptr;
  ms->data = static_cast<const uint8_t*>(data);
  ms->size = size;
  ms->position = 0;
  ms->eof = 0;
  return ms;
}

namespace {

int32_t MemTell(void* data) { return static_cast<MemStream*>(data)->position; }

int MemSeek(void* data, int32_t offset, int origin) {
  auto* ms = static_cast<MemStream*>(data);
  int64_t target;
  switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = int64_t(ms->position) + offset; break;
    case STREAM_SEEK_END: target = int64_t(ms->size) + offset; break;
    default: target = 0; break;
  }
  if (target < 0) target = 0;
  if (target > ms->size) target = ms->size;
  ms->position = static_cast<int32_t>(target);
  ms->eof = 0;
  return 0;
}

size_t MemRead(void* buffer, size_t elementSize, size_t count, void* data) {
  auto* ms = static_cast<MemStream*>(data);
  if (ms->position >= ms->size) {
    ms->eof = 1;
    return 0;
  }
  size_t left = static_cast<size_t>(ms->size - ms->position);
  // Nothing asked for, nothing copied: the short-tail case below is only for
  // a request of at least one element.
  if (elementSize == 0 || count == 0) return 0;
  if (count > left / elementSize) count = left / elementSize;
  if (count > 0) {
    size_t bytes = count * elementSize;
    std::memcpy(buffer, ms->data + ms->position, bytes);
    ms->position += static_cast<int32_t>(bytes);
    ms->eof = 0;
    return count;
  }
  // Less than one element is left: hand over the tail as one (short) element.
  std::memcpy(buffer, ms->data + ms->position, left);
  ms->position = ms->size;
  ms->eof = 0;
  return 1;
}

int MemEof(void* data) { return static_cast<MemStream*>(data)->eof; }
int MemIdleCheck(void*) { return 1; }
int MemClose(void* data) {
  QV_FREE(data);
  return 0;
}

const StreamOps MEM_STREAM_OPS = {MemTell, MemSeek, MemRead, MemEof, MemIdleCheck, MemClose};

}  // namespace

const StreamOps* GetMemStreamOps() { return &MEM_STREAM_OPS; }

int OpenMemStreamData(const void* data, int32_t size, StreamData* out) {
  MemStream* ms = CreateMemStream(data, size);
  if (!ms) return -1;
  out->ops = MEM_STREAM_OPS;
  out->data = ms;
  return 0;
}
