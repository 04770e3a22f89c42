// The tagged allocator. Each block is
//   header (40) | guard copy of the header (40) | user bytes (n) | tail guard (40)
// (on a 64-bit build; the header holds two pointers, so it is 32 bytes on a
// 32-bit one)
// and all live blocks form one list, newest first, ended by the allocator
// record itself, so leaks can be listed and damage found on free.
#include "engine/core/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"
#include "platform/system.h"
#include "platform/thread.h"

namespace {
struct BlockHeader {            // 24 bytes + two pointers: 40 on a 64-bit build
  char tag[16];
  uint16_t id;
  uint16_t line;
  uint32_t size;
  BlockHeader* next;            // older block, or the end node
  BlockHeader* prev;            // newer block, null for the newest
};
static_assert(sizeof(BlockHeader) == 24 + 2 * sizeof(void*), "allocator header layout");
constexpr size_t kHeader = sizeof(BlockHeader);
constexpr size_t kOverhead = kHeader * 3;   // n + 120 bytes per block on a 64-bit build

struct AllocatorRecord {
  BlockHeader endNode;          // list terminator; never a real block
  BlockHeader* head;
  // 64-bit: the live blocks of a process can add up past 2 GB even though
  // each block stays below it.
  int64_t totalSize;
  int64_t peakSize;             // the highest total since the last reset
  int count;
  uint16_t idCounter;
  int traceSize;
  PlatMutex* lock;
};
AllocatorRecord g_alloc = {{}, nullptr, 0, 0, 0, 0, 0, nullptr};
std::once_flag g_lockOnce;

struct Guard {
  Guard() {
    std::call_once(g_lockOnce, [] { g_alloc.lock = PlatMutexCreate(); });
    PlatMutexLock(g_alloc.lock);
  }
  ~Guard() { PlatMutexUnlock(g_alloc.lock); }
};

unsigned char* Base(BlockHeader* b) { return reinterpret_cast<unsigned char*>(b); }
unsigned char* UserBytes(BlockHeader* b) { return Base(b) + kHeader * 2; }
BlockHeader* FromUser(void* p) { return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(p) - kHeader * 2); }
bool IsReal(BlockHeader* b) { return b != nullptr && b != &g_alloc.endNode; }

void RefreshGuards(BlockHeader* b) {
  if (!IsReal(b)) return;
  std::memcpy(Base(b) + kHeader, b, kHeader);
  std::memcpy(UserBytes(b) + b->size, b, kHeader);
}

void FillTag(BlockHeader* b, const char* file, int line) {
  std::memset(b->tag, 0xA5, sizeof(b->tag));
  if (file) {
    size_t n = std::strlen(file);
    const char* tail = n > 15 ? file + n - 15 : file;
    std::memcpy(b->tag, tail, std::strlen(tail) + 1);
  } else {
    b->tag[0] = 0;
  }
  b->line = static_cast<uint16_t>(line);
  b->id = g_alloc.idCounter++;
}

// "\tsize:...  addr:..." with or without the data part.
void WriteBlockLine(const BlockHeader* h, const void* user, bool withData) {
  char tag[17];
  std::memcpy(tag, h->tag, 16);
  tag[16] = 0;
  char line[512];
  int len = std::snprintf(line, sizeof(line),
                          "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%016llx",
                          static_cast<int>(h->size), h->size / 1024.0, tag, h->line, h->id,
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user)));
  if (len < 0) return;
  if (len > static_cast<int>(sizeof(line)) - 1) len = sizeof(line) - 1;
  if (!withData) {
    std::snprintf(line + len, sizeof(line) - len, "\n");
    LogWrite(line);
    return;
  }
  const unsigned char* d = static_cast<const unsigned char*>(user);
  int n = h->size < 16 ? static_cast<int>(h->size) : 16;
  len += std::snprintf(line + len, sizeof(line) - len, "  data:<");
  for (int i = 0; i < n; i++) line[len++] = (d[i] < 0x20 || d[i] > 0x7F) ? '.' : static_cast<char>(d[i]);
  len += std::snprintf(line + len, sizeof(line) - len, "> [");
  for (int i = 0; i < n; i++) len += std::snprintf(line + len, sizeof(line) - len, "%02x ", d[i]);
  line[len - 1] = ']';
  std::snprintf(line + len, sizeof(line) - len, "\n");
  LogWrite(line);
}

void WriteHexLine(const char* label, const unsigned char* bytes) {
  char line[256];
  int len = std::snprintf(line, sizeof(line), "%s", label);
  for (size_t i = 0; i < kHeader; i++) {
    len += std::snprintf(line + len, sizeof(line) - len, "%02x", bytes[i]);
    if (i + 1 == kHeader) break;
    if ((i + 1) % 16 == 0) len += std::snprintf(line + len, sizeof(line) - len, "    ");
    else if ((i + 1) % 4 == 0) len += std::snprintf(line + len, sizeof(line) - len, "  ");
  }
  LogFormat("%s", line);
}

// Compares the three header images; on damage, lists them and ends the
// process at once, since the heap can no longer be trusted.
void CheckBlockGuards(BlockHeader* b) {
  unsigned char* base = Base(b);
  BlockHeader copy;
  std::memcpy(&copy, base + kHeader, kHeader);
  // The tail is found through the guard copy's size; it must stay inside
  // the block the heap gave us, whatever the damaged bytes say.
  size_t usable = PlatHeapBlockSize(base);
  size_t maxSize = usable >= kOverhead ? usable - kOverhead : 0;
  size_t tailAt = kHeader * 2 + (copy.size <= maxSize ? copy.size : (b->size <= maxSize ? b->size : maxSize));
  unsigned char* tail = base + tailAt;
  if (std::memcmp(base, base + kHeader, kHeader) == 0 && std::memcmp(base, tail, kHeader) == 0) return;
  LogWrite("以下のメモリ確保情報が破損しました、強制終了します\n");
  WriteHexLine("HEAD  BASE:", base);
  WriteHexLine("HEAD TEMP1:", base + kHeader);
  WriteHexLine("HEAD TEMP2:", tail);
  BlockHeader tailCopy;
  std::memcpy(&tailCopy, tail, kHeader);
  BlockHeader head = *b;
  if (head.size > maxSize) head.size = static_cast<uint32_t>(maxSize);
  WriteBlockLine(&head, UserBytes(b), true);
  WriteBlockLine(&copy, UserBytes(b), false);
  WriteBlockLine(&tailCopy, UserBytes(b), false);
  std::_Exit(3);
}

void AddToTotal(int64_t delta) {
  g_alloc.totalSize += delta;
  if (g_alloc.totalSize > g_alloc.peakSize) g_alloc.peakSize = g_alloc.totalSize;
}

bool SizeFits(size_t n) { return n <= static_cast<size_t>(INT32_MAX) - kOverhead; }
}  // namespace

namespace {
// Zeroed blocks come from calloc: a large one is fresh memory the system
// hands over zeroed, so its pages are only touched when they are used.
void* AllocBlock(size_t n, const char* file, int line, bool zero) {
  Guard guard;
  void* raw = nullptr;
  if (SizeFits(n)) raw = zero ? std::calloc(1, n + kOverhead) : std::malloc(n + kOverhead);
  if (!raw) {
    DumpLiveBlocks();
    CheckAllBlocks();
    return nullptr;
  }
  BlockHeader* b = static_cast<BlockHeader*>(raw);
  FillTag(b, file, line);
  b->size = static_cast<uint32_t>(n);
  b->next = g_alloc.head ? g_alloc.head : &g_alloc.endNode;
  b->prev = nullptr;
  if (IsReal(b->next)) b->next->prev = b;
  g_alloc.head = b;
  RefreshGuards(b);
  RefreshGuards(b->next);
  AddToTotal(static_cast<int64_t>(n));
  g_alloc.count++;
  if (static_cast<int>(n) == g_alloc.traceSize) {
    LogWrite("mem alloc  ");
    WriteBlockLine(b, UserBytes(b), true);
  }
  return UserBytes(b);
}
}  // namespace

void* TaggedAlloc(size_t n, const char* file, int line) { return AllocBlock(n, file, line, false); }

void* TaggedAllocZero(size_t n, const char* file, int line) { return AllocBlock(n, file, line, true); }

void* TaggedRealloc(void* block, size_t n, const char* file, int line) {
  if (!block) return TaggedAlloc(n, file, line);
  Guard guard;
  BlockHeader* b = FromUser(block);
  CheckBlockGuards(b);
  size_t old = b->size;
  if (n != old) {
    if (!SizeFits(n)) {
      DumpLiveBlocks();
      return nullptr;
    }
    void* moved = std::realloc(b, n + kOverhead);
    if (!moved) {
      DumpLiveBlocks();
      return nullptr;
    }
    b = static_cast<BlockHeader*>(moved);
    if (n > old) std::memset(UserBytes(b) + old, 0, n - old);
  }
  FillTag(b, file, line);
  if (IsReal(b->next)) b->next->prev = b;
  if (b->prev) b->prev->next = b;
  else g_alloc.head = b;
  AddToTotal(static_cast<int64_t>(n) - static_cast<int64_t>(old));
  b->size = static_cast<uint32_t>(n);
  RefreshGuards(b);
  RefreshGuards(b->next);
  RefreshGuards(b->prev);
  if (static_cast<int>(n) == g_alloc.traceSize) {
    LogWrite("mem realloc  ");
    WriteBlockLine(b, UserBytes(b), true);
  }
  return UserBytes(b);
}

void TaggedFree(void* block) {
  if (!block) return;
  Guard guard;
  BlockHeader* b = FromUser(block);
  CheckBlockGuards(b);
  AddToTotal(-static_cast<int64_t>(b->size));
  g_alloc.count--;
  if (IsReal(b->next)) b->next->prev = b->prev;
  if (b->prev) b->prev->next = b->next;
  else g_alloc.head = IsReal(b->next) ? b->next : nullptr;
  RefreshGuards(b->next);
  RefreshGuards(b->prev);
  if (static_cast<int>(b->size) == g_alloc.traceSize) {
    LogWrite("mem free  ");
    WriteBlockLine(b, UserBytes(b), true);
  }
  std::free(b);
}

int DumpLiveBlocks() {
  Guard guard;
  LogWrite("\n");
  LogWrite("Alloc memory dump\n");
  for (BlockHeader* b = g_alloc.head; IsReal(b); b = b->next) WriteBlockLine(b, UserBytes(b), true);
  LogFormat("\tTotal size:%lld(%.3fkb)  Alloc num:%d", static_cast<long long>(g_alloc.totalSize),
            g_alloc.totalSize / 1024.0, g_alloc.count);
  LogWrite("\n");
  return 0;
}

int CheckAllBlocks() {
  Guard guard;
  for (BlockHeader* b = g_alloc.head; IsReal(b); b = b->next) CheckBlockGuards(b);
  return 0;
}

int64_t GetAllocTotalSize() {
  Guard guard;
  return g_alloc.totalSize;
}

int64_t GetAllocPeakSize() {
  Guard guard;
  return g_alloc.peakSize;
}

void ResetAllocPeakSize() {
  Guard guard;
  g_alloc.peakSize = g_alloc.totalSize;
}

int GetAllocCount() {
  Guard guard;
  return g_alloc.count;
}

void SetAllocTraceSize(int size) {
  Guard guard;
  g_alloc.traceSize = size;
}
