// Threads, critical sections and events over the Win32 kernel objects.
#include "platform/thread.h"

#include <windows.h>
#include <process.h>

#include <atomic>
#include <new>
#include <string>

#include "platform/win32/win32.h"

// A critical section is recursive for its owner, as the engine's locks need.
struct PlatMutex {
  CRITICAL_SECTION cs;
};

PlatMutex* PlatMutexCreate() {
  PlatMutex* m = new (std::nothrow) PlatMutex;
  // Returns null when allocation fails; otherwise the section is ready to lock.
  if (m) InitializeCriticalSection(&m->cs);
  return m;
}
void PlatMutexDestroy(PlatMutex* m) {
  if (!m) return;
  // The section must not be held by any thread when it is deleted.
  DeleteCriticalSection(&m->cs);
  delete m;
}
// Neither takes null: m must come from PlatMutexCreate and not yet be destroyed.
void PlatMutexLock(PlatMutex* m) { EnterCriticalSection(&m->cs); }
void PlatMutexUnlock(PlatMutex* m) { LeaveCriticalSection(&m->cs); }

struct PlatEvent {
  HANDLE handle;
};

PlatEvent* PlatEventCreate(int manualReset, int initialState) {
  // A manual-reset event stays signalled until PlatEventReset; otherwise a released wait resets
  // it.
  HANDLE h = CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr);
  if (!h) return nullptr;
  PlatEvent* e = new (std::nothrow) PlatEvent{h};
  if (!e) CloseHandle(h);
  return e;
}
void PlatEventDestroy(PlatEvent* e) {
  if (!e) return;
  CloseHandle(e->handle);
  delete e;
}
void PlatEventSet(PlatEvent* e) { SetEvent(e->handle); }
void PlatEventReset(PlatEvent* e) { ResetEvent(e->handle); }
// Returns 0 when signalled, 1 on timeout or failure. A negative timeout waits forever.
int PlatEventWait(PlatEvent* e, int timeoutMs) {
  DWORD r = WaitForSingleObject(e->handle, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  return r == WAIT_OBJECT_0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
namespace {
// Ids start at 1, so 0 in t_threadId means none has been assigned yet.
std::atomic<int> g_nextThreadId{1};
// Threads created and not yet passed to PlatThreadRelease.
std::atomic<int> g_liveThreads{0};
thread_local int t_threadId = 0;
// Set in ThreadMain so PlatThreadSuspendSelf finds its record. It is null on threads
// PlatThreadCreate did not start, where suspending does nothing.
thread_local struct PlatThread* t_self = nullptr;
// The process's first thread is whoever runs static initialisation.
int g_mainThreadId = PlatThreadId();

// Windows 10 names threads for debuggers; older systems lack the call.
void NameThisThread(const char* name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up at run time, so the program still loads where the call is absent.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto set = kernel ? reinterpret_cast<SetThreadDescriptionFn>(
                          reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                    : nullptr;
  if (!set) return;
  std::wstring wide = Win32Wide(name);
  set(GetCurrentThread(), wide.c_str());
}
}  // namespace

struct PlatThread {
  HANDLE handle = nullptr;
  CRITICAL_SECTION cs;
  CONDITION_VARIABLE cv;
  int suspendCount = 0;
  // suspendCount and pendingResumes change only under cs.
  int pendingResumes = 0;       // resumes that came before the suspend
  std::atomic<bool> finished{false};
  bool joined = false;
  PlatThreadFn fn = nullptr;
  void* arg = nullptr;
  int id = 0;
  char name[16] = "qv-thread";
};

// A thread not started by PlatThreadCreate gets a fresh id on its first call.
int PlatThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

// Moves the main-thread id to whichever thread calls this.
void PlatSetMainThread() { g_mainThreadId = PlatThreadId(); }
int PlatIsMainThread() { return PlatThreadId() == g_mainThreadId; }
void PlatYield() { SwitchToThread(); }

namespace {
unsigned __stdcall ThreadMain(void* param) {
  PlatThread* t = static_cast<PlatThread*>(param);
  NameThisThread(t->name);
  // Uses the id chosen in PlatThreadCreate, so threadIdOut and PlatThreadId inside the thread
  // agree.
  t_threadId = t->id;
  t_self = t;
  t->fn(t->arg);
  // Set only after fn returns; PlatThreadIsFinished reads it without the lock.
  t->finished = true;
  return 0;
}
}  // namespace

PlatThread* PlatThreadCreate(PlatThreadFn fn, void* arg, int* threadIdOut, const char* name) {
  PlatThread* t = new (std::nothrow) PlatThread;
  if (!t) return nullptr;
  t->fn = fn;
  t->arg = arg;
  t->id = g_nextThreadId.fetch_add(1);
  if (name && *name) {
    size_t n = 0;
    // Keeps at most 15 characters, so a 20-character name keeps its first 15 plus the terminator.
    // A null or empty name keeps the default.
    for (; name[n] && n + 1 < sizeof(t->name); n++) t->name[n] = name[n];
    t->name[n] = 0;
  }
  InitializeCriticalSection(&t->cs);
  InitializeConditionVariable(&t->cv);
  // _beginthreadex rather than CreateThread: the C runtime sets up its
  // per-thread state for the new thread.
  uintptr_t h = _beginthreadex(nullptr, 0, ThreadMain, t, 0, nullptr);
  // On failure only the section needs deleting; a condition variable needs no cleanup.
  if (h == 0) {
    DeleteCriticalSection(&t->cs);
    delete t;
    return nullptr;
  }
  t->handle = reinterpret_cast<HANDLE>(h);
  g_liveThreads.fetch_add(1);
  if (threadIdOut) *threadIdOut = t->id;
  return t;
}

void PlatThreadSuspendSelf() {
  PlatThread* t = t_self;
  if (!t) return;
  EnterCriticalSection(&t->cs);
  // A stored resume is used up and the thread runs on; resume then suspend leaves both counts at 0
  // without blocking.
  if (t->pendingResumes > 0) {
    t->pendingResumes--;
  } else {
    t->suspendCount++;
    WakeAllConditionVariable(&t->cv);
    while (t->suspendCount != 0) SleepConditionVariableCS(&t->cv, &t->cs, INFINITE);
  }
  LeaveCriticalSection(&t->cs);
}

int PlatThreadResume(PlatThread* t) {
  if (!t) return -1;
  EnterCriticalSection(&t->cs);
  // The caller gets the count from before the call; 0 means the thread was not suspended and the
  // resume was stored.
  int previous = t->suspendCount;
  if (previous > 0) {
    t->suspendCount--;
    if (t->suspendCount == 0) WakeAllConditionVariable(&t->cv);
  } else {
    // A resume that overtakes the thread's own suspend is kept, so a
    // wake-up is never lost between "I am idle" and the actual suspend.
    t->pendingResumes++;
  }
  LeaveCriticalSection(&t->cs);
  return previous;
}

int PlatThreadSetPriority(PlatThread* t, int level) {
  // Levels 0 to 3 run from lowest to highest; any other level returns -1.
  if (!t || level < 0 || level > 3) return -1;
  static const int kPriority[4] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                   THREAD_PRIORITY_HIGHEST};
  SetThreadPriority(t->handle, kPriority[level]);
  return 0;
}

int PlatThreadIsFinished(PlatThread* t) { return t && t->finished ? 1 : 0; }

int PlatThreadIsSuspended(PlatThread* t) {
  if (!t) return 0;
  EnterCriticalSection(&t->cs);
  int suspended = t->suspendCount > 0 ? 1 : 0;
  LeaveCriticalSection(&t->cs);
  return suspended;
}

void PlatThreadJoin(PlatThread* t) {
  // A second join returns at once.
  if (!t || t->joined) return;
  WaitForSingleObject(t->handle, INFINITE);
  t->joined = true;
}

void PlatThreadRelease(PlatThread* t) {
  if (!t) return;
  // Blocks until the thread has ended, so the record is never deleted while ThreadMain still uses
  // it.
  PlatThreadJoin(t);
  CloseHandle(t->handle);
  DeleteCriticalSection(&t->cs);
  g_liveThreads.fetch_sub(1);
  delete t;
}

int PlatLiveThreadCount() { return g_liveThreads.load(); }

int PlatThreadsAvailable() { return 1; }
