// Thread scheduling levels as each system states them. Kept apart from the
// engine's headers, which <windows.h> would clash with.
#include "core_test_util.h"

#ifdef _WIN32
#include <windows.h>

int CurrentThreadLevel() { return GetThreadPriority(GetCurrentThread()); }
int LowestThreadLevel() { return THREAD_PRIORITY_LOWEST; }
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

int CurrentThreadLevel() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }
int LowestThreadLevel() { return 19; }  // the highest nice value
#endif
