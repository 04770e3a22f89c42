// The asynchronous-loading pool. Workers sleep suspended until a request
// arrives; the main-thread half of each request runs from message
// processing, where it may touch the window and the renderer.
#include "engine/core/asyncload.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {
constexpr int kWorkers = 32;
constexpr int kQueueSize = 32768;

struct LoadRequest {
  AsyncLoadFn work;
  AsyncLoadFn done;
  void* param;
  int state;                    // 0 queued, 1 running, 2 waiting for the main thread, 3 cancelled
};

struct LoadWorker {
  ThreadRecord thread;
  int done;
  int busy;
  int waitingForMain;
  int suspended;
  int suspendedAt;
  LoadRequest* current;
};

struct AsyncLoadPoolRecord {
  int initialised;
  LoadWorker workers[kWorkers];
  int runningLimit;
  int running;
  int stop;
  int inlineWork;                       // no threads: the main thread does the work
  int mainThreadId;
  LoadRequest* queue[kQueueSize];      // ring of requests, oldest first
  int queueHead, queueCount;
  LoadRequest* mainCalls[kQueueSize];  // finished work waiting for the main thread
  int mainHead, mainCount;
  CriticalSection lock;
};
AsyncLoadPoolRecord* g_pool = nullptr;   // allocated once; the queues are large

AsyncLoadPoolRecord* Pool() {
  if (!g_pool) {
    static AsyncLoadPoolRecord record;
    g_pool = &record;
  }
  return g_pool;
}

void WorkerLoop(ThreadRecord* record, void*) {
  AsyncLoadPoolRecord* p = Pool();
  LoadWorker* w = reinterpret_cast<LoadWorker*>(record);
  for (;;) {
    EnterCriticalSection(&p->lock);
    if (p->stop) {
      w->done = 1;
      p->running--;
      LeaveCriticalSection(&p->lock);
      return;
    }
    LoadRequest* r = nullptr;
    if (p->queueCount > 0) {
      r = p->queue[p->queueHead];
      p->queueHead = (p->queueHead + 1) % kQueueSize;
      p->queueCount--;
    }
    if (!r) {
      w->suspended = 1;
      w->suspendedAt = ReadMillisecondClock();
      p->running--;
      LeaveCriticalSection(&p->lock);
      SuspendCurrentWorkerThread();
      continue;
    }
    r->state = 1;
    w->busy = 1;
    w->current = r;
    LeaveCriticalSection(&p->lock);
    r->work(r->param);
    EnterCriticalSection(&p->lock);
    w->busy = 0;
    w->current = nullptr;
    r->state = 2;
    if (p->mainCount < kQueueSize) {
      p->mainCalls[(p->mainHead + p->mainCount) % kQueueSize] = r;
      p->mainCount++;
    }
    LeaveCriticalSection(&p->lock);
  }
}

// Resumes the longest-suspended workers while fewer than the limit run.
void WakeWorkers(AsyncLoadPoolRecord* p) {
  while (p->running < p->runningLimit) {
    LoadWorker* best = nullptr;
    for (LoadWorker& w : p->workers) {
      if (!w.thread.thread || w.done || !w.suspended) continue;
      if (!best || w.suspendedAt < best->suspendedAt) best = &w;
    }
    if (!best) return;
    best->suspended = 0;
    p->running++;
    // A worker not yet suspended keeps the resume for its coming suspend.
    ResumeWorkerThread(&best->thread);
  }
}
}  // namespace

int InitAsyncLoadRecord() {
  AsyncLoadPoolRecord* p = Pool();
  p->mainThreadId = CurrentThreadId();
  if (!p->initialised) {
    InitCriticalSection(&p->lock);
    p->initialised = 1;
  }
  return 0;
}

namespace {
// The new workers get 16 ms to reach their suspension. Where clocks are
// real the wait ends once every one has got there, which takes far less;
// in virtual time the pause moves the clock as it always did.
void GiveWorkersTimeToSuspend(AsyncLoadPoolRecord* p) {
  if (!PlatClockIsRealTimeEverywhere()) {
    SleepMs(16);
    return;
  }
  const int start = ReadMillisecondClock();
  for (LoadWorker& w : p->workers) {
    while (!WorkerThreadIsSuspended(&w.thread) && ReadMillisecondClock() - start < 16) PlatSleepReal(100);
  }
}
}  // namespace

int StartAsyncLoadPool(int processorCount) {
  AsyncLoadPoolRecord* p = Pool();
  if (!p->initialised) InitAsyncLoadRecord();
  EnterCriticalSection(&p->lock);
  p->runningLimit = processorCount - 1 < 1 ? 1 : processorCount - 1;
  p->stop = 0;
  p->running = 0;
  p->inlineWork = PlatThreadsAvailable() ? 0 : 1;
  LeaveCriticalSection(&p->lock);
  for (LoadWorker& w : p->workers) {
    std::memset(&w, 0, sizeof(w));
    if (p->inlineWork) continue;
    // The thread starts by suspending itself; counting it suspended now
    // keeps the running count honest however the start interleaves.
    w.suspended = 1;
    w.suspendedAt = ReadMillisecondClock();
    if (StartWorkerThread(&w.thread, WorkerLoop, nullptr, "qv-loader") != 0) return -1;
    SetWorkerThreadPriority(&w.thread, 0);
  }
  if (!p->inlineWork) GiveWorkersTimeToSuspend(p);
  return 0;
}

int StopAsyncLoadPool() {
  AsyncLoadPoolRecord* p = Pool();
  if (!p->initialised) return 0;
  EnterCriticalSection(&p->lock);
  p->stop = 1;
  LeaveCriticalSection(&p->lock);
  for (LoadWorker& w : p->workers) {
    if (!w.thread.thread) continue;
    for (;;) {
      EnterCriticalSection(&p->lock);
      int done = w.done;
      if (!done && w.suspended && p->running < p->runningLimit) {
        w.suspended = 0;
        p->running++;
        ResumeWorkerThread(&w.thread);
      }
      LeaveCriticalSection(&p->lock);
      if (done) break;
      RunMainThreadLoadWork();
      SleepWaitingForThread(1);
    }
    CloseWorkerThread(&w.thread);
  }
  return 0;
}

int RunMainThreadLoadWork() {
  AsyncLoadPoolRecord* p = Pool();
  if (!p->initialised) return 0;
  if (CurrentThreadId() != p->mainThreadId) return -1;
  EnterCriticalSection(&p->lock);
  int start = ReadMillisecondClock();
  while (p->mainCount > 0 && ReadMillisecondClock() - start < 2) {
    LoadRequest* r = p->mainCalls[p->mainHead];
    p->mainHead = (p->mainHead + 1) % kQueueSize;
    p->mainCount--;
    if (r->done) r->done(r->param);
    QV_FREE(r);
  }
  // Without threads the queued work runs here, in the same time budget,
  // and hands its result back at once.
  while (p->inlineWork && p->queueCount > 0 && ReadMillisecondClock() - start < 2) {
    LoadRequest* r = p->queue[p->queueHead];
    p->queueHead = (p->queueHead + 1) % kQueueSize;
    p->queueCount--;
    r->state = 1;
    r->work(r->param);
    r->state = 2;
    if (r->done) r->done(r->param);
    QV_FREE(r);
  }
  if (p->queueCount > 0 && !p->inlineWork) WakeWorkers(p);
  LeaveCriticalSection(&p->lock);
  return 0;
}

int PendingLoadCount() {
  AsyncLoadPoolRecord* p = Pool();
  return p->queueCount;
}

int MainThreadLoadWorkPending() { return Pool()->mainCount > 0 ? 1 : 0; }

void* QueueAsyncLoad(AsyncLoadFn work, AsyncLoadFn mainThreadDone, void* param) {
  AsyncLoadPoolRecord* p = Pool();
  if (!p->initialised || !work) return nullptr;
  LoadRequest* r = static_cast<LoadRequest*>(QV_ALLOC_ZERO(sizeof(LoadRequest)));
  if (!r) return nullptr;
  r->work = work;
  r->done = mainThreadDone;
  r->param = param;
  CriticalSectionLock lock(&p->lock);
  if (p->queueCount >= kQueueSize) {
    QV_FREE(r);
    return nullptr;
  }
  p->queue[(p->queueHead + p->queueCount) % kQueueSize] = r;
  p->queueCount++;
  WakeWorkers(p);
  return r;
}

int CancelAsyncLoadRequest(void* request) {
  if (!request) return 0;
  AsyncLoadPoolRecord* p = Pool();
  CriticalSectionLock lock(&p->lock);
  for (int i = 0; i < p->queueCount; i++) {
    int at = (p->queueHead + i) % kQueueSize;
    if (p->queue[at] != request) continue;
    static_cast<LoadRequest*>(request)->state = 3;
    for (int j = i; j + 1 < p->queueCount; j++)
      p->queue[(p->queueHead + j) % kQueueSize] = p->queue[(p->queueHead + j + 1) % kQueueSize];
    p->queueCount--;
    QV_FREE(request);
    return 0;
  }
  return -2;   // running or finished but not yet handed back: wait for it
}

int AsyncLoadThreadCount() {
  int n = 0;
  for (LoadWorker& w : Pool()->workers) n += w.thread.thread ? 1 : 0;
  return n;
}

int AsyncLoadSuspendedCount() {
  int n = 0;
  for (LoadWorker& w : Pool()->workers) n += (w.thread.thread && w.suspended && !w.done) ? 1 : 0;
  return n;
}
