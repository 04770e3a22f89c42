// Tagged allocator: every engine block carries its caller's file and line,
// sits in a list of live blocks and is framed by three equal header images,
// so leaks are listed at the end and heap damage is caught when a block is freed.
#pragma once
#include <cstddef>
#include <cstdint>

void* TaggedAlloc(size_t size, const char* file, int line);
void* TaggedAllocZero(size_t size, const char* file, int line);
void* TaggedRealloc(void* block, size_t size, const char* file, int line);
void TaggedFree(void* block);
int DumpLiveBlocks();
int CheckAllBlocks();

// Live totals, for tests and the soak checks. The peak is the highest live
// total since the last reset: what one operation needed at most.
int64_t GetAllocTotalSize();
int64_t GetAllocPeakSize();
void ResetAllocPeakSize();
int GetAllocCount();
// Operations on blocks of exactly this size are traced to the log (0 by default).
void SetAllocTraceSize(int size);

#define QV_ALLOC(n) TaggedAlloc((n), __FILE__, __LINE__)
#define QV_ALLOC_ZERO(n) TaggedAllocZero((n), __FILE__, __LINE__)
#define QV_REALLOC(p, n) TaggedRealloc((p), (n), __FILE__, __LINE__)
#define QV_FREE(p) TaggedFree(p)
