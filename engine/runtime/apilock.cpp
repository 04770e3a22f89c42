// The API lock: recursive, and fair, so a thread that waits for StartEngine,
// EndEngine or PumpMessages gets it in the order it asked.
#include "engine/core/engine.h"
#include "engine/runtime/runtime.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {
constexpr int kWaiterSlots = 4096;

struct EngineApiLockRecord {
  int created;
  int held;
  int owner;
  int depth;
  int waiters;
  struct {
    int threadId;
    PlatEvent* event;           // made when the slot first holds a waiter
  } slots[kWaiterSlots];
  CriticalSection cs;
};
EngineApiLockRecord g_apiLock;
}  // namespace

void AcquireApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) {
    // Each slot's event is made when a waiter first needs it: most runs
    // never see a waiter, and 4096 events cost milliseconds at start.
    L.created = 1;
    for (auto& s : L.slots) {
      s.threadId = 0;
      s.event = nullptr;
    }
    InitCriticalSection(&L.cs);
  }
  int me = CurrentThreadId();
  for (;;) {
    EnterCriticalSection(&L.cs);
    bool take = false;
    if (!L.held || L.owner == me) {
      if (L.held || L.waiters == 0) {
        take = true;
      } else if (L.slots[0].threadId == me) {
        // The freed lock goes to the oldest waiter; the queue moves up,
        // each waiter keeping its own event.
        PlatEvent* kept = L.slots[0].event;
        for (int i = 1; i < L.waiters; i++) L.slots[i - 1] = L.slots[i];
        L.slots[L.waiters - 1].event = kept;
        L.slots[L.waiters - 1].threadId = 0;
        L.waiters--;
        take = true;
      }
    }
    if (take) {
      L.held = 1;
      L.owner = me;
      L.depth++;
      LeaveCriticalSection(&L.cs);
      return;
    }
    // Already queued? Then just wait on our own slot again.
    int slot = -1;
    for (int i = 0; i < L.waiters; i++)
      if (L.slots[i].threadId == me) slot = i;
    if (slot < 0) {
      if (L.waiters >= kWaiterSlots) {
        LeaveCriticalSection(&L.cs);
        PlatSleep(1);
        continue;
      }
      slot = L.waiters++;
      L.slots[slot].threadId = me;
    }
    if (!L.slots[slot].event) L.slots[slot].event = PlatEventCreate(1, 0);
    PlatEvent* ev = L.slots[slot].event;
    if (!ev) {   // no event to wait on: try again shortly
      LeaveCriticalSection(&L.cs);
      PlatSleep(1);
      continue;
    }
    LeaveCriticalSection(&L.cs);
    PlatEventWait(ev, -1);
    PlatEventReset(ev);
  }
}

void ReleaseApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) return;
  EnterCriticalSection(&L.cs);
  bool wake = false;
  if (L.depth == 1) {
    L.held = 0;
    L.owner = -1;
    wake = L.waiters > 0;
  }
  if (L.depth > 0) L.depth--;
  PlatEvent* ev = wake ? L.slots[0].event : nullptr;
  LeaveCriticalSection(&L.cs);
  if (ev) {
    PlatEventSet(ev);
    PlatSleep(0);
  }
}

void DestroyApiLock() {
  EngineApiLockRecord& L = g_apiLock;
  if (!L.created) return;
  L.created = 0;
  for (auto& s : L.slots) {
    if (s.event) PlatEventDestroy(s.event);
    s.event = nullptr;
    s.threadId = 0;
  }
  DeleteCriticalSection(&L.cs);
  L.held = 0;
  L.owner = -1;
  L.depth = 0;
  L.waiters = 0;
}

int ApiLockWaiterCount() { return g_apiLock.created ? g_apiLock.waiters : 0; }
