// Small process-wide services: critical sections, sleeping, thread ids,
// clocks, worker threads and text conversion.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/sysdll.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "qvlib.h"

int ProcessorCount = 1;
int OsVersionCode = 0;
CpuFeaturesRecord CpuFeatures;

namespace {
struct ClockRecord {
  int highResolution;           // performance counter usable
  int64_t frequency;
};
// Set by SetHighResolutionCounter; while both stay zero, ReadMicrosecondClock uses the millisecond
// clock instead.
ClockRecord g_clock = {0, 0};
}  // namespace

void InitCriticalSection(CriticalSection* cs) {
  // Only this call creates the mutex; the other three do nothing while impl is null, so a section
  // never initialised or already deleted is ignored rather than locked.
  if (cs) cs->impl = PlatMutexCreate();
}
void DeleteCriticalSection(CriticalSection* cs) {
  if (!cs || !cs->impl) return;
  PlatMutexDestroy(static_cast<PlatMutex*>(cs->impl));
  cs->impl = nullptr;
}
void EnterCriticalSection(CriticalSection* cs) {
  if (cs && cs->impl) PlatMutexLock(static_cast<PlatMutex*>(cs->impl));
}
void LeaveCriticalSection(CriticalSection* cs) {
  if (cs && cs->impl) PlatMutexUnlock(static_cast<PlatMutex*>(cs->impl));
}

void SleepMs(int ms) { PlatSleep(ms); }
void SleepWaitingForThread(int ms) { PlatSleepReal(ms * 1000); }
int CurrentThreadId() { return PlatThreadId(); }

void SetHighResolutionCounter(int usable, int64_t frequency) {
  g_clock.highResolution = usable;
  g_clock.frequency = frequency;
}
int IsHighResolutionCounterUsed() { return g_clock.highResolution; }
int64_t HighResolutionFrequency() { return g_clock.frequency; }

int ReadMillisecondClock() {
  // Both clocks answer -1 until LoadSystemDlls has loaded winmm, so a negative value means the
  // clock cannot be read yet.
  if (!IsSystemDllLoaded(SYSDLL_WINMM)) return -1;
  // The mask keeps the result non-negative, so -1 keeps its meaning; the count wraps to 0 after
  // 2^31 ms.
  return PlatMilliseconds() & 0x7fffffff;
}

int64_t ReadMicrosecondClock() {
  if (!IsSystemDllLoaded(SYSDLL_WINMM)) return -1;
  if (g_clock.highResolution && g_clock.frequency > 0) {
    // ticks * 10^6 / frequency without the 64-bit overflow of the product
    // (and without a 128-bit integer, which 32-bit targets lack).
    const int64_t ticks = PlatCounter();
    // Example: frequency 3000000 and ticks 7500000 give 2 * 1000000 + 1500000 * 1000000 / 3000000
    // = 2500000 µs; the remainder is below the frequency, so its product stays far below the
    // 64-bit limit.
    return ticks / g_clock.frequency * 1000000 + ticks % g_clock.frequency * 1000000 / g_clock.frequency;
  }
  // Without the counter the resolution is 1 ms; this value is not masked to 31 bits.
  return static_cast<int64_t>(PlatMilliseconds()) * 1000;
}

// ---------------------------------------------------------------------------
// Worker threads start by suspending themselves, as the loading pool expects.
namespace {
// Runs on the new thread and suspends itself before calling entry, so the worker body waits for
// ResumeWorkerThread; entry and param must be in the record before the thread is created.
void WorkerTrampoline(void* arg) {
  ThreadRecord* record = static_cast<ThreadRecord*>(arg);
  PlatThreadSuspendSelf();
  record->entry(record, record->param);
}
}  // namespace

int StartWorkerThread(ThreadRecord* record, ThreadEntryFn entry, void* param, const char* name) {
  if (!record || !entry) return -1;
  record->entry = entry;
  record->param = param;
  int id = 0;
  PlatThread* t = PlatThreadCreate(WorkerTrampoline, record, &id, name);
  if (!t) {
    // A cleared thread field makes every other worker call answer -1 for this record.
    record->thread = nullptr;
    return -1;
  }
  record->thread = t;
  record->threadId = id;
  return 0;
}

int ResumeWorkerThread(ThreadRecord* record) {
  if (!record || !record->thread) return -1;
  return PlatThreadResume(static_cast<PlatThread*>(record->thread));
}

int SetWorkerThreadPriority(ThreadRecord* record, int level) {
  // Only levels 0 to 3 are accepted.
  if (!record || !record->thread || level < 0 || level > 3) return -1;
  return PlatThreadSetPriority(static_cast<PlatThread*>(record->thread), level);
}

int CloseWorkerThread(ThreadRecord* record) {
  if (!record || !record->thread) return -1;
  PlatThreadRelease(static_cast<PlatThread*>(record->thread));
  record->thread = nullptr;
  return 0;
}

void SuspendCurrentWorkerThread() { PlatThreadSuspendSelf(); }

int WorkerThreadExists(ThreadRecord* record) { return record && record->thread ? 1 : 0; }

int WorkerThreadIsSuspended(ThreadRecord* record) {
  return record && record->thread ? PlatThreadIsSuspended(static_cast<PlatThread*>(record->thread)) : 0;
}

int JoinWorkerThread(ThreadRecord* record) {
  if (!record || !record->thread) return -1;
  // Joining keeps record->thread, so CloseWorkerThread is still needed to release the handle.
  PlatThreadJoin(static_cast<PlatThread*>(record->thread));
  return 0;
}

int MultiByteToWide(int codePage, const char* src, char16_t* dst, int dstChars) {
  return PlatMultiByteToWide(codePage, src, dst, dstChars);
}

int WideToMultiByte(int codePage, const char16_t* src, char* dst, int dstBytes) {
  return PlatWideToMultiByte(codePage, src, dst, dstBytes);
}

extern "C" int GetNowCount(void) { return ReadMillisecondClock(); }

extern "C" long long GetNowMicroCount(void) {
  const int64_t now = ReadMicrosecondClock();
  if (now < 0) return LogWrite("時計はエンジンの起動前には読めません\n");
  return now;
}
