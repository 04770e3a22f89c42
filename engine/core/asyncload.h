// The asynchronous-loading pool: 32 worker threads created suspended with
// the main window and ended with it, plus the main-thread call queue that
// message processing services every frame.
#pragma once

int InitAsyncLoadRecord();                 // window creation: main thread id, lock
int StartAsyncLoadPool(int processorCount);
int StopAsyncLoadPool();
int RunMainThreadLoadWork();               // -1 off the main thread
int PendingLoadCount();
int MainThreadLoadWorkPending();           // 1 while main-thread calls are queued

// A request runs work(param) on a worker, then done(param) on the main thread.
using AsyncLoadFn = void (*)(void* param);
void* QueueAsyncLoad(AsyncLoadFn work, AsyncLoadFn mainThreadDone, void* param);
// >= -1: cancelled or not started yet; < -1: running, cannot be cancelled.
int CancelAsyncLoadRequest(void* request);

// Tests: threads of the pool alive right now, and how many are suspended.
int AsyncLoadThreadCount();
int AsyncLoadSuspendedCount();
