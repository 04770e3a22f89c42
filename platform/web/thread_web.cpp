// Threads, locks and events in a page without threads: the program is the
// page's one thread. Locks only count; an event is a flag, and a wait on
// one that nobody set cannot end (no other thread could set it), so it
// reports its time-out at once instead of hanging the page. No thread can
// be made: every caller has its one-thread path (sound refilled from the
// message pump, timing measured on the main thread), and one that needs a
// worker reports the failure it reports on any machine out of threads.
#include <new>

#include "platform/thread.h"

struct PlatMutex {
  int depth = 0;
};

PlatMutex* PlatMutexCreate() { return new (std::nothrow) PlatMutex; }
void PlatMutexDestroy(PlatMutex* m) { delete m; }
void PlatMutexLock(PlatMutex* m) { ++m->depth; }
void PlatMutexUnlock(PlatMutex* m) {
  if (m->depth > 0) --m->depth;
}

struct PlatEvent {
  bool manual = false;
  bool state = false;
};

PlatEvent* PlatEventCreate(int manualReset, int initialState) {
  PlatEvent* e = new (std::nothrow) PlatEvent;
  if (!e) return nullptr;
  e->manual = manualReset != 0;
  e->state = initialState != 0;
  return e;
}

void PlatEventDestroy(PlatEvent* e) { delete e; }
void PlatEventSet(PlatEvent* e) { e->state = true; }
void PlatEventReset(PlatEvent* e) { e->state = false; }

int PlatEventWait(PlatEvent* e, int) {
  if (!e->state) return 1;
  if (!e->manual) e->state = false;
  return 0;
}

struct PlatThread {};

PlatThread* PlatThreadCreate(PlatThreadFn, void*, int* threadIdOut, const char*) {
  if (threadIdOut) *threadIdOut = 0;
  return nullptr;
}

void PlatThreadSuspendSelf() {}
int PlatThreadResume(PlatThread* t) { return t ? 0 : -1; }
int PlatThreadSetPriority(PlatThread* t, int level) { return t && level >= 0 && level <= 3 ? 0 : -1; }
int PlatThreadIsFinished(PlatThread* t) { return t ? 1 : 0; }
int PlatThreadIsSuspended(PlatThread*) { return 0; }
void PlatThreadJoin(PlatThread*) {}
void PlatThreadRelease(PlatThread*) {}
int PlatLiveThreadCount() { return 0; }
int PlatThreadsAvailable() { return 0; }

int PlatThreadId() { return 1; }
void PlatSetMainThread() {}
int PlatIsMainThread() { return 1; }
void PlatYield() {}
