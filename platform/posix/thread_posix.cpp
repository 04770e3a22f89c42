// Threads, recursive mutexes and events over the C++ standard library.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

// Recursive, so the thread that holds the lock may lock it again; every lock needs its own unlock
// before another thread can enter.
struct PlatMutex {
  std::recursive_mutex m;
};

// Uses nothrow new, so allocation failure comes back as null rather than an exception.
PlatMutex* PlatMutexCreate() { return new (std::nothrow) PlatMutex; }
void PlatMutexDestroy(PlatMutex* m) { delete m; }
void PlatMutexLock(PlatMutex* m) { m->m.lock(); }
void PlatMutexUnlock(PlatMutex* m) { m->m.unlock(); }

// An event in the Win32 style: state is the signalled flag, read and written only under m, and
// manual chooses whether a successful wait leaves it set or clears it.
struct PlatEvent {
  std::mutex m;
  std::condition_variable cv;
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
// A manual event wakes every waiter and stays set; an auto event wakes one, and that waiter clears
// state in PlatEventWait.
void PlatEventSet(PlatEvent* e) {
  std::lock_guard<std::mutex> lock(e->m);
  e->state = true;
  if (e->manual) e->cv.notify_all(); else e->cv.notify_one();
}
void PlatEventReset(PlatEvent* e) {
  std::lock_guard<std::mutex> lock(e->m);
  e->state = false;
}
// A negative timeout waits without limit. Returns 1 on timeout and 0 when signalled. For an auto
// event set once with two waiters, the first one through clears state while still holding the
// lock, so the second finds the predicate false and keeps waiting.
int PlatEventWait(PlatEvent* e, int timeoutMs) {
  std::unique_lock<std::mutex> lock(e->m);
  if (timeoutMs < 0) {
    e->cv.wait(lock, [e] { return e->state; });
  } else if (!e->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [e] { return e->state; })) {
    return 1;
  }
  if (!e->manual) e->state = false;
  return 0;
}

// ---------------------------------------------------------------------------
namespace {
// Shared by PlatThreadId and PlatThreadCreate, so ids never repeat; starting at 1 lets 0 in
// t_threadId mean "not yet assigned".
std::atomic<int> g_nextThreadId{1};
std::atomic<int> g_liveThreads{0};
thread_local int t_threadId = 0;
// Null on any thread not started by PlatThreadCreate, which makes PlatThreadSuspendSelf a no-op
// there.
thread_local struct PlatThread* t_self = nullptr;
// The process's first thread is whoever runs static initialisation.
int g_mainThreadId = PlatThreadId();
}  // namespace

// A sentinel outside the niceness range -20..19, meaning no priority has been asked for yet.
constexpr int kNoNice = 100;

struct PlatThread {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  int suspendCount = 0;
  int pendingResumes = 0;       // resumes that came before the suspend
  std::atomic<bool> finished{false};
  std::atomic<pid_t> tid{0};
  std::atomic<int> nice{kNoNice};   // set before the thread knew its tid
  PlatThreadFn fn = nullptr;
  void* arg = nullptr;
  int id = 0;
};

// Threads not made here get an id lazily, on their first call.
int PlatThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

void PlatSetMainThread() { g_mainThreadId = PlatThreadId(); }
int PlatIsMainThread() { return PlatThreadId() == g_mainThreadId; }
void PlatYield() { sched_yield(); }

// The id is taken before the thread starts, so threadIdOut is known at once and the thread reports
// the same id through PlatThreadId. The name is cut to 15 characters plus the terminator, the
// Linux limit for thread names.
PlatThread* PlatThreadCreate(PlatThreadFn fn, void* arg, int* threadIdOut, const char* name) {
  PlatThread* t = new (std::nothrow) PlatThread;
  if (!t) return nullptr;
  t->fn = fn;
  t->arg = arg;
  t->id = g_nextThreadId.fetch_add(1);
  char shortName[16] = "qv-thread";
  if (name && *name) std::snprintf(shortName, sizeof(shortName), "%s", name);
  try {
    t->thread = std::thread([t, shortName] {
      pthread_setname_np(pthread_self(), shortName);
      t_threadId = t->id;
      t_self = t;
      t->tid = static_cast<pid_t>(syscall(SYS_gettid));
      // Pairs with PlatThreadSetPriority: one side stores nice and then reads tid, the other
      // stores tid and then reads nice, so at least one of them applies the niceness.
      const int nice = t->nice.load();
      if (nice != kNoNice) setpriority(PRIO_PROCESS, static_cast<id_t>(t->tid.load()), nice);
      t->fn(t->arg);
      t->finished = true;
    });
  } catch (...) {
    // std::thread throws when no thread can be started; the object is then freed and never counted
    // as live.
    delete t;
    return nullptr;
  }
  g_liveThreads.fetch_add(1);
  if (threadIdOut) *threadIdOut = t->id;
  return t;
}

// Only the thread itself can suspend; a resume that arrived earlier is used up here instead of
// blocking.
void PlatThreadSuspendSelf() {
  PlatThread* t = t_self;
  if (!t) return;
  std::unique_lock<std::mutex> lock(t->m);
  if (t->pendingResumes > 0) {
    t->pendingResumes--;
    return;
  }
  t->suspendCount++;
  t->cv.notify_all();
  t->cv.wait(lock, [t] { return t->suspendCount == 0; });
}

// Returns the count before the call. Resuming an idle thread gives 0 and sets pendingResumes to 1,
// so its next suspend returns at once.
int PlatThreadResume(PlatThread* t) {
  if (!t) return -1;
  std::lock_guard<std::mutex> lock(t->m);
  int previous = t->suspendCount;
  if (previous > 0) {
    t->suspendCount--;
    if (t->suspendCount == 0) t->cv.notify_all();
  } else {
    // A resume that overtakes the thread's own suspend is kept, so a
    // wake-up is never lost between "I am idle" and the actual suspend.
    t->pendingResumes++;
  }
  return previous;
}

int PlatThreadSetPriority(PlatThread* t, int level) {
  // Levels 0..3 map to niceness 19, 5, 0 and -5; anything else is rejected.
  if (!t || level < 0 || level > 3) return -1;
  // Only the niceness of the thread itself; lowering it needs no privilege,
  // raising it usually fails quietly.
  // A thread that has not started yet takes it up itself when it does.
  static const int nice[4] = {19, 5, 0, -5};
  t->nice.store(nice[level]);
  pid_t tid = t->tid.load();
  if (tid != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice[level]);
  return 0;
}

// Set after fn returns; the thread may not have been joined yet.
int PlatThreadIsFinished(PlatThread* t) { return t && t->finished ? 1 : 0; }

int PlatThreadIsSuspended(PlatThread* t) {
  if (!t) return 0;
  std::lock_guard<std::mutex> lock(t->m);
  return t->suspendCount > 0 ? 1 : 0;
}

void PlatThreadJoin(PlatThread* t) {
  if (t && t->thread.joinable()) t->thread.join();
}

// Blocks until fn returns, then frees the object; call it once per created thread, and not from
// the thread itself, since a thread joining itself throws.
void PlatThreadRelease(PlatThread* t) {
  if (!t) return;
  PlatThreadJoin(t);
  g_liveThreads.fetch_sub(1);
  delete t;
}

int PlatLiveThreadCount() { return g_liveThreads.load(); }
int PlatThreadsAvailable() { return 1; }
