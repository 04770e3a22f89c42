// Process-wide services every subsystem uses: lifecycle flags, the quit
// flag, clocks, the fatal stop, critical sections, worker threads.
#pragma once
#include <cstdint>

extern int EngineStarted;
extern int EngineStarting;
extern int ProcessorCount;
extern int OsVersionCode;

struct CpuFeaturesRecord {
  int mmx, sse, sse2, tsc;
  int mhz;
  int64_t tscPerSecond;
  char name[49];
};
extern CpuFeaturesRecord CpuFeatures;

// Set by a quit message or a failed window creation, cleared by a new start.
int IsQuitRequested();
void SetQuitFlag();
void ClearQuitFlag();
int ReadMillisecondClock();          // 31-bit ms, -1 before the timer module is loaded
int64_t ReadMicrosecondClock();      // -1 before the timer module is loaded
// Logs the text, runs the end sequence and ends the process.
[[noreturn]] void AbortEngine(const char* text);
[[noreturn]] void AbortEngineFormat(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Which clock ReadMicrosecondClock uses (set at start and by the timer check).
void SetHighResolutionCounter(int usable, int64_t frequency);
int IsHighResolutionCounterUsed();
int64_t HighResolutionFrequency();
// The engine's random generator (MT19937, seeded at window creation).
uint32_t EngineRandom();

// Critical sections: recursive, as on Windows.
struct CriticalSection {
  void* impl;
};
void InitCriticalSection(CriticalSection* cs);
void DeleteCriticalSection(CriticalSection* cs);
void EnterCriticalSection(CriticalSection* cs);
void LeaveCriticalSection(CriticalSection* cs);
struct CriticalSectionLock {   // scope guard
  explicit CriticalSectionLock(CriticalSection* c) : cs(c) { EnterCriticalSection(cs); }
  ~CriticalSectionLock() { LeaveCriticalSection(cs); }
  CriticalSection* cs;
};

void SleepMs(int ms);                // through the platform: virtual time headless
// Waiting for another thread: real time, so the headless virtual clock
// (and with it every log time stamp) does not depend on thread scheduling.
void SleepWaitingForThread(int ms);
int CurrentThreadId();

// Worker threads: created suspended, resumed explicitly.
struct ThreadRecord;
using ThreadEntryFn = void (*)(ThreadRecord* record, void* param);
struct ThreadRecord {
  ThreadEntryFn entry;
  void* param;
  void* thread;                      // platform thread, null when none
  int threadId;
};
int StartWorkerThread(ThreadRecord* record, ThreadEntryFn entry, void* param, const char* name = "qv-worker");
int ResumeWorkerThread(ThreadRecord* record);
int SetWorkerThreadPriority(ThreadRecord* record, int level);
int CloseWorkerThread(ThreadRecord* record);
int WorkerThreadExists(ThreadRecord* record);
int WorkerThreadIsSuspended(ThreadRecord* record);   // 1 once it waits to be resumed
int JoinWorkerThread(ThreadRecord* record);   // waits for the entry function to return
void SuspendCurrentWorkerThread();   // from inside a worker's entry function

// Whole-string text conversion between a code page (932) and UTF-16.
int MultiByteToWide(int codePage, const char* src, char16_t* dst, int dstChars);
int WideToMultiByte(int codePage, const char16_t* src, char* dst, int dstBytes);
