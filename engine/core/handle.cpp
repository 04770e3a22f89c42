// The handle manager: per-type slot tables, creation with slot reuse rules,
// validation, deletion with the type's terminate callback.
#include "engine/core/handle.h"

#include <cstring>

#include "engine/core/asyncload.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace {
// One record per type number. slots maps a slot number to its record. While count is non-zero,
// lowest and highest bound the occupied slots. The head/tail list links every live record, newest
// first. Registering and unregistering zero all of it except checkCounter.
struct HandleTypeRecord {
  int registered;
  HandleHeader** slots;
  HandleListNode head;          // sentinels: head.next is the newest record
  HandleListNode tail;
  int typeBits;
  int recordSize;
  int maxCount;
  int count;
  int lowest;
  int highest;
  int checkCounter;             // survives unregistering
  CriticalSection lock;
  HandleInitFn init;
  HandleTermFn term;
  char displayName[64];
};
// Indexed by type number. Index 0 is never registered, because registration rejects types below 1.
HandleTypeRecord g_types[HTYPE_COUNT];

// Reads bits 26-30, so the index is always 0..31 and stays inside the table. A negative handle is
// rejected before masking. Example: 0x0C010005 gives type 3, check value 1 and slot 5.
HandleTypeRecord* TypeOf(int handle) {
  if (handle < 0) return nullptr;
  int type = (handle & HANDLE_TYPE_MASK) >> HANDLE_TYPE_SHIFT;
  HandleTypeRecord* t = &g_types[type];
  return t->registered ? t : nullptr;
}

// The one validity rule every subsystem applies to its handles.
HandleHeader* Validate(HandleTypeRecord* t, int handle) {
  // The checks are the type bits, the slot range, an occupied slot and a matching check value. A
  // deleted slot filled again usually gets a new check value, so an old handle to that slot fails
  // at the last test.
  if (!t || handle < 0 || !t->registered) return nullptr;
  if ((handle & HANDLE_TYPE_MASK) != t->typeBits) return nullptr;
  int slot = handle & HANDLE_SLOT_MASK;
  if (slot >= t->maxCount) return nullptr;
  HandleHeader* h = t->slots[slot];
  if (!h) return nullptr;
  if ((h->check << HANDLE_CHECK_SHIFT) != (handle & HANDLE_CHECK_MASK)) return nullptr;
  return h;
}

// Both sentinels carry a null record, which is how a walk recognises the tail. head.next must
// point at tail before the first insert, because CreateHandle writes through head.next->prev.
void InitList(HandleTypeRecord* t) {
  t->head = {0, nullptr, nullptr, &t->tail};
  t->tail = {0, nullptr, &t->head, nullptr};
}

// The null tests let a node with a missing neighbour be unlinked. Clearing both links makes a
// second Unlink do nothing.
void Unlink(HandleListNode* n) {
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
}

// Keeps lowest/highest tight by scanning inward from the freed end. Example: with slots 2, 5 and 9
// occupied, freeing 9 walks highest down through 8, 7 and 6 and stops at 5. When the last handle
// goes, both bounds reset to 0.
void ReleaseSlot(HandleTypeRecord* t, int slot) {
  t->slots[slot] = nullptr;
  t->count--;
  if (t->count == 0) {
    t->lowest = t->highest = 0;
    return;
  }
  if (slot == t->highest)
    while (t->highest > 0 && !t->slots[t->highest]) t->highest--;
  if (slot == t->lowest)
    while (t->lowest < t->maxCount - 1 && !t->slots[t->lowest]) t->lowest++;
}
}  // namespace

// maxCount is capped at 0x10000 because the slot field is 16 bits. A record must at least hold the
// header. The slot array is allocated before the record is cleared, so a failed allocation leaves
// a previous state untouched.
int RegisterHandleType(int type, int recordSize, int maxCount, HandleInitFn init, HandleTermFn term,
                       const char* displayName) {
  if (type <= 0 || type >= HTYPE_COUNT) return -1;
  if (maxCount <= 0 || maxCount > 0x10000 || recordSize < static_cast<int>(sizeof(HandleHeader))) return -1;
  HandleTypeRecord* t = &g_types[type];
  if (t->registered) return -1;
  HandleHeader** slots = static_cast<HandleHeader**>(QV_ALLOC_ZERO(sizeof(HandleHeader*) * maxCount));
  if (!slots) return -1;
  // Carrying the counter over means handles from before a re-registration get different check
  // values from the new ones.
  int check = t->checkCounter;
  std::memset(t, 0, sizeof(*t));
  t->checkCounter = check;
  t->slots = slots;
  InitList(t);
  t->typeBits = type << HANDLE_TYPE_SHIFT;
  t->recordSize = recordSize;
  t->maxCount = maxCount;
  t->init = init;
  t->term = term;
  if (displayName) {
    // The last byte stays 0 from the memset, so a long name is cut but still terminated.
    std::strncpy(t->displayName, displayName, sizeof(t->displayName) - 1);
  }
  InitCriticalSection(&t->lock);
  t->registered = 1;
  return 0;
}

// Every handle is deleted first, with the type's term callback, while the slots and the lock still
// exist.
int UnregisterHandleType(int type) {
  if (type <= 0 || type >= HTYPE_COUNT) return -1;
  HandleTypeRecord* t = &g_types[type];
  if (!t->registered) return -1;
  DeleteAllHandles(type, nullptr);
  QV_FREE(t->slots);
  DeleteCriticalSection(&t->lock);
  int check = t->checkCounter;
  std::memset(t, 0, sizeof(*t));
  t->checkCounter = check;
  return 0;
}

// recreate asks for a handle value to be handed back exactly, slot and check value both. Any value
// that does not qualify falls through to normal slot choice.
int CreateHandle(int type, int recreate) {
  if (type <= 0 || type >= HTYPE_COUNT) return -1;
  HandleTypeRecord* t = &g_types[type];
  if (!t->registered) return -1;
  CriticalSectionLock lock(&t->lock);
  if (t->count >= t->maxCount) {
    LogFormat("%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", t->displayName, t->maxCount);
    return -1;
  }
  // A value to re-create only counts when it names this type.
  bool reuse = recreate >= 0 && (recreate & HANDLE_TYPE_MASK) == t->typeBits &&
               (recreate & HANDLE_SLOT_MASK) < t->maxCount && !t->slots[recreate & HANDLE_SLOT_MASK];
  // The order is: the requested slot; slot 0 when empty; one above highest; one below lowest; then
  // a scan from 0. Example: maxCount 8 with 3..7 occupied gives slot 2. Slot 0 is only reached by
  // the empty case or the scan. The scan always finds a slot because count < maxCount.
  int slot;
  if (reuse) {
    slot = recreate & HANDLE_SLOT_MASK;
  } else if (t->count == 0) {
    slot = 0;
  } else if (t->highest + 1 < t->maxCount) {
    slot = t->highest + 1;
  } else if (t->lowest - 1 > 0) {
    slot = t->lowest - 1;
  } else {
    slot = 0;
    while (slot < t->maxCount && t->slots[slot]) slot++;
  }
  // The block is zero-filled, so lostFlag, pendingLoads and loadRequest start cleared.
  HandleHeader* h = static_cast<HandleHeader*>(QV_ALLOC_ZERO(t->recordSize));
  if (!h) {
    LogFormat("%sハンドルのデータを格納するメモリ領域の確保に失敗しました", t->displayName);
    return -1;
  }
  int check;
  // A re-created handle keeps its own check value. Otherwise the counter advances and wraps,
  // staying within 0..1022, which fits the 10-bit field. Example: 1022 becomes 1023, which wraps
  // to 0.
  if (reuse) {
    check = (recreate & HANDLE_CHECK_MASK) >> HANDLE_CHECK_SHIFT;
  } else {
    t->checkCounter++;
    if (t->checkCounter >= 1023) t->checkCounter = 0;
    check = t->checkCounter;
  }
  h->check = check;
  h->recordSize = t->recordSize;
  // Type numbers below 32 shifted by 26 reach at most bit 30, so a handle is never negative.
  h->handle = slot | t->typeBits | (check << HANDLE_CHECK_SHIFT);
  t->slots[slot] = h;
  if (t->count == 0) {
    t->lowest = t->highest = slot;
  } else {
    if (slot < t->lowest) t->lowest = slot;
    if (slot > t->highest) t->highest = slot;
  }
  t->count++;
  // Inserted right after the head sentinel, so a walk from the head meets the newest record first.
  h->node.handle = h->handle;
  h->node.record = h;
  h->node.prev = &t->head;
  h->node.next = t->head.next;
  t->head.next->prev = &h->node;
  t->head.next = &h->node;
  // init runs under the type lock, after the record is already in its slot and on the list.
  if (t->init) t->init(h);
  return h->handle;
}

// The holder's lost flag becomes -1 before anything is freed.
int DeleteHandle(int handle) {
  HandleTypeRecord* t = TypeOf(handle);
  if (!t) return -1;
  EnterCriticalSection(&t->lock);
  HandleHeader* h = Validate(t, handle);
  if (!h) {
    LeaveCriticalSection(&t->lock);
    return -1;
  }
  if (h->lostFlag) *h->lostFlag = -1;
  // A cancel result of -1 or above means the request was dropped, and deletion proceeds at once.
  // Below -1 the request is running. EndHandleLoad needs the type lock, so the lock is released
  // while main-thread load work is pumped until the count drops.
  if (h->pendingLoads > 0 && CancelAsyncLoadRequest(h->loadRequest) < -1) {
    // The loader is writing into the record: wait for it outside the lock.
    LeaveCriticalSection(&t->lock);
    while (h->pendingLoads > 0) {
      RunMainThreadLoadWork();
      SleepWaitingForThread(0);
    }
    EnterCriticalSection(&t->lock);
  }
  // A term callback returning 1 keeps the record, slot and list entry, and the handle stays valid.
  // Either way the call returns 0.
  if (!t->term || t->term(h) != 1) {
    int slot = handle & HANDLE_SLOT_MASK;
    Unlink(&h->node);
    QV_FREE(h);
    ReleaseSlot(t, slot);
  }
  LeaveCriticalSection(&t->lock);
  return 0;
}

// The first pass, under the lock, cancels loads not yet running and zeroes their counts, so
// DeleteHandle will not wait on them. Loads that cannot be cancelled keep their count and are
// waited for. lo/hi are read once, so records created during the second pass are not visited.
int DeleteAllHandles(int type, HandleKeepFn keep) {
  if (type <= 0 || type >= HTYPE_COUNT) return -1;
  HandleTypeRecord* t = &g_types[type];
  if (!t->registered) return -1;
  if (t->count == 0) return 0;
  EnterCriticalSection(&t->lock);
  int lo = t->lowest, hi = t->highest;
  for (int s = lo; s <= hi; s++) {
    HandleHeader* h = t->slots[s];
    if (!h || (keep && keep(h))) continue;
    if (h->pendingLoads > 0 && CancelAsyncLoadRequest(h->loadRequest) >= -1) h->pendingLoads = 0;
  }
  LeaveCriticalSection(&t->lock);
  // Runs without the lock because DeleteHandle takes it itself and may release it while waiting.
  // The loop also stops if the type is no longer registered.
  for (int s = lo; s <= hi && t->registered; s++) {
    HandleHeader* h = t->slots[s];
    if (!h || (keep && keep(h))) continue;
    DeleteHandle(h->handle);
  }
  return 0;
}

// Accepts any registered type, does not filter loading records and logs nothing.
HandleHeader* GetHandleRecord(int handle) { return Validate(TypeOf(handle), handle); }

// Because the type is given, a valid handle of another type fails on the type-bit test. A negative
// handle is rejected without a log line.
HandleHeader* CheckHandle(int handle, int type, int allowLoading) {
  if (type <= 0 || type >= HTYPE_COUNT) return nullptr;
  HandleHeader* h = Validate(&g_types[type], handle);
  if (h && !allowLoading && h->pendingLoads > 0) h = nullptr;
  // Every call that checks a handle fails when this fails: it says why here,
  // once for all of them. -1 is how the engine itself says "none".
  if (!h && handle >= 0) LogUnusableHandle(handle);
  return h;
}

// A size below the header is refused, and an unchanged size returns 0 without reallocating.
int ResizeHandleRecord(int handle, int newSize) {
  HandleTypeRecord* t = TypeOf(handle);
  if (!t || newSize < static_cast<int>(sizeof(HandleHeader))) return -1;
  EnterCriticalSection(&t->lock);
  HandleHeader* h = Validate(t, handle);
  if (!h) {
    LeaveCriticalSection(&t->lock);
    return -1;
  }
  if (h->recordSize == newSize) {
    LeaveCriticalSection(&t->lock);
    return 0;
  }
  HandleHeader* moved = static_cast<HandleHeader*>(QV_REALLOC(h, newSize));
  if (!moved) {
    LeaveCriticalSection(&t->lock);
    return -1;
  }
  // If the block moved, the slot and both list neighbours still point at the old address, so they
  // are repointed. The sentinels guarantee both neighbours exist.
  if (moved != h) {
    t->slots[handle & HANDLE_SLOT_MASK] = moved;
    moved->node.record = moved;
    moved->node.prev->next = &moved->node;
    moved->node.next->prev = &moved->node;
  }
  moved->recordSize = newSize;
  LeaveCriticalSection(&t->lock);
  return 0;
}

// Returns -1 for a handle that is not valid, 1 while loads are counted, and 0 otherwise.
int IsHandleLoading(int handle) {
  HandleHeader* h = GetHandleRecord(handle);
  if (!h) return -1;
  return h->pendingLoads > 0 ? 1 : 0;
}

int BeginHandleLoad(int handle, void* request) {
  HandleTypeRecord* t = TypeOf(handle);
  if (!t) return -1;
  CriticalSectionLock lock(&t->lock);
  HandleHeader* h = Validate(t, handle);
  if (!h) return -1;
  // Loads are counted, but only the latest request is kept, so DeleteHandle can cancel only that
  // one.
  h->pendingLoads++;
  h->loadRequest = request;
  return 0;
}

int EndHandleLoad(int handle) {
  HandleTypeRecord* t = TypeOf(handle);
  if (!t) return -1;
  CriticalSectionLock lock(&t->lock);
  HandleHeader* h = Validate(t, handle);
  if (!h) return -1;
  // The count never goes below 0. After the handle is deleted this returns -1 and changes nothing.
  if (h->pendingLoads > 0) h->pendingLoads--;
  return 0;
}

int SetHandleLostFlag(int handle, int* flag) {
  HandleHeader* h = GetHandleRecord(handle);
  if (!h) return -1;
  // The pointed-to int is written by DeleteHandle, so it must stay valid until the handle is
  // deleted or the flag is replaced.
  h->lostFlag = flag;
  return 0;
}

int GetHandleCount(int type) {
  if (type <= 0 || type >= HTYPE_COUNT || !g_types[type].registered) return 0;
  return g_types[type].count;
}

HandleListNode* GetHandleListHead(int type) {
  if (type <= 0 || type >= HTYPE_COUNT || !g_types[type].registered) return nullptr;
  return &g_types[type].head;
}

int IsHandleTypeRegistered(int type) {
  return type > 0 && type < HTYPE_COUNT && g_types[type].registered ? 1 : 0;
}

// A negative value is shown in decimal. Handles are shown in hex so the type, check and slot
// fields can be read off.
int LogUnusableHandle(int handle) {
  if (handle < 0) return LogFormat("ハンドル %d は使えません( 負の値はハンドルではありません )", handle);
  return LogFormat("ハンドル 0x%08x は使えません( 削除されたか、種類の違うハンドルか、読み込み中です )",
                   static_cast<unsigned>(handle));
}
