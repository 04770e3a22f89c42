// Threads, recursive mutexes and Win32-style events for the engine.
// Thread ids are small positive ints, stable for a thread's life.
#pragma once
#include <cstdint>

struct PlatMutex;
PlatMutex* PlatMutexCreate();          // recursive
void PlatMutexDestroy(PlatMutex* m);
void PlatMutexLock(PlatMutex* m);
void PlatMutexUnlock(PlatMutex* m);

struct PlatEvent;
PlatEvent* PlatEventCreate(int manualReset, int initialState);
void PlatEventDestroy(PlatEvent* e);
void PlatEventSet(PlatEvent* e);
void PlatEventReset(PlatEvent* e);
// timeoutMs < 0 waits forever. Returns 0 when signalled, 1 on time-out.
// Always real time: a wait on an event is a wait for another thread.
int PlatEventWait(PlatEvent* e, int timeoutMs);

// A thread that can suspend itself and be resumed by others, like the
// Win32 suspend count (a resume that finds it running reports 0).
struct PlatThread;
using PlatThreadFn = void (*)(void* arg);
// name: what ps, top and debuggers show (15 bytes kept).
PlatThread* PlatThreadCreate(PlatThreadFn fn, void* arg, int* threadIdOut, const char* name = "qv-thread");
void PlatThreadSuspendSelf();          // only from inside a PlatThread
int PlatThreadResume(PlatThread* t);   // previous suspend count (0 = was running)
int PlatThreadSetPriority(PlatThread* t, int level);   // 0 lowest .. 3 highest
int PlatThreadIsFinished(PlatThread* t);
int PlatThreadIsSuspended(PlatThread* t);   // 1 while it waits in PlatThreadSuspendSelf
void PlatThreadJoin(PlatThread* t);    // waits for the function to return
void PlatThreadRelease(PlatThread* t); // joins if needed, then frees
int PlatLiveThreadCount();             // PlatThreads not yet released
// 0 where the program is its platform's only thread (a page): work meant
// for another thread is done on the main thread instead.
int PlatThreadsAvailable();

int PlatThreadId();
// The main thread owns the window and, headless, the virtual clock.
// It is the process's first thread until the engine names another.
void PlatSetMainThread();
int PlatIsMainThread();
void PlatYield();
