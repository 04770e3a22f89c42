// The module table, and what a real Linux machine answers about itself
// (backends that run on one put these in their system table).
#include "platform/system.h"

#include <dlfcn.h>
#include <malloc.h>
#include <strings.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/posix.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
struct ModuleEntry {
  const char* name;
  const char* const* functions;   // null-terminated; what this platform implements
};
// What each Windows module offers here. Absent modules (d3d9, ws2_32,
// dwmapi) make the engine take its "module missing" path. XInput is
// answered by the joystick service, so its module is present.
const char* const kWinmm[] = {"timeGetTime", "timeBeginPeriod", "timeEndPeriod", "timeGetDevCaps", nullptr};
const char* const kOle32[] = {"CoInitializeEx", "CoUninitialize", "CoTaskMemAlloc", "CoTaskMemFree",
                              "CoFreeUnusedLibraries", nullptr};
const char* const kComctl32[] = {"InitCommonControls", nullptr};
const char* const kUser32[] = {"WINNLSEnableIME", nullptr};
const char* const kKernel32[] = {"GlobalMemoryStatusEx", "GlobalMemoryStatus", nullptr};
const char* const kImm32[] = {"ImmGetContext", "ImmReleaseContext", "ImmGetOpenStatus", "ImmGetConversionStatus",
                              "ImmNotifyIME", "ImmSetOpenStatus", "ImmGetCandidateListA",
                              "ImmGetCompositionStringA", "ImmSetCompositionStringA", nullptr};
const char* const kMsacm32[] = {"acmFormatSuggest", "acmStreamOpen", "acmStreamClose", "acmMetrics",
                                "acmStreamPrepareHeader", "acmStreamConvert", "acmStreamUnprepareHeader",
                                "acmStreamSize", nullptr};
const char* const kDsound[] = {"DirectSoundCreate", "DirectSoundCreate8", nullptr};
const char* const kXinput[] = {"XInputGetState", "XInputSetState", nullptr};
const ModuleEntry kModules[] = {
    {"winmm.dll", kWinmm},       {"ole32.dll", kOle32},     {"comctl32.dll", kComctl32},
    {"User32.dll", kUser32},     {"Kernel32.dll", kKernel32}, {"Imm32.dll", kImm32},
    {"msacm32.dll", kMsacm32},   {"DSOUND.DLL", kDsound},     {"xinput1_3.dll", kXinput},
};
char g_marker[64];   // entry points point into this: never called
}  // namespace

PlatModule PlatLoadModule(const char* name) {
  if (!name) return nullptr;
  for (const ModuleEntry& m : kModules)
    if (strcasecmp(m.name, name) == 0) return const_cast<ModuleEntry*>(&m);
  return nullptr;
}

void* PlatGetProcAddress(PlatModule module, const char* name) {
  if (!module || !name) return nullptr;
  const ModuleEntry* m = static_cast<const ModuleEntry*>(module);
  for (int i = 0; m->functions[i]; i++)
    if (std::strcmp(m->functions[i], name) == 0) return &g_marker[i % sizeof(g_marker)];
  return nullptr;
}

void PlatFreeModule(PlatModule) {}

// RTLD_LOCAL: an optional library's own dependencies never bind the
// engine's or the program's symbols.
void* PlatOpenLibrary(const char* fileName) {
  return fileName ? dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void* PlatLibraryEntry(void* library, const char* name) {
  return library && name ? dlsym(library, name) : nullptr;
}

size_t PlatHeapBlockSize(void* block) { return block ? malloc_usable_size(block) : 0; }

// Same answer on every backend: it is a fact of the process, not of the machine it shows.
int PlatDebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  int tracer = 0;
  while (std::fgets(line, sizeof(line), f))
    if (std::sscanf(line, "TracerPid: %d", &tracer) == 1) break;
  std::fclose(f);
  return tracer != 0;
}

int PosixProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int PosixPhysicalMemory(uint64_t* total, uint64_t* available) {
  struct sysinfo si;
  if (sysinfo(&si) != 0) return 0;
  *total = static_cast<uint64_t>(si.totalram) * si.mem_unit;
  *available = static_cast<uint64_t>(si.freeram + si.bufferram) * si.mem_unit;
  return 1;
}

void PosixOsDescription(char* name, int nameSize, int* build, char* extra, int extraSize) {
  struct utsname u;
  if (uname(&u) != 0) {
    std::snprintf(name, nameSize, "Linux");
    *build = 0;
    if (extraSize > 0) extra[0] = 0;
    return;
  }
  std::snprintf(name, nameSize, "%s %s", u.sysname, u.release);
  int major = 0, minor = 0, patch = 0;
  std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  *build = patch;
  std::snprintf(extra, extraSize, "%s", u.machine);
}

int PosixCpuid(uint32_t leaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (!__get_cpuid_count(leaf, 0, &a, &b, &c, &d)) {
    // Leaves above the maximum are refused by the helper; report zeros.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return 1;
  }
  regs[0] = a; regs[1] = b; regs[2] = c; regs[3] = d;
  return 1;
#else
  (void)leaf;
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return 0;
#endif
}
