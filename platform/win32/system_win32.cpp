// The module table, and what a real Windows machine answers about itself
// (backends that run on one put these in their system table).
#include <windows.h>

#include <cpuid.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "platform/win32/win32.h"

// The engine's optional modules are system modules: they are looked up in
// the system folder only, so a file of the same name planted beside the
// program or in its data folder is never loaded in their place.
PlatModule PlatLoadModule(const char* name) {
  if (!name || !*name) return nullptr;
  return reinterpret_cast<PlatModule>(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* PlatGetProcAddress(PlatModule module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void PlatFreeModule(PlatModule module) {
  if (module) FreeLibrary(static_cast<HMODULE>(module));
}

// Libraries that come with the program: its own folder and the system's,
// never the current folder.
void* PlatOpenLibrary(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  return reinterpret_cast<void*>(LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}

void* PlatLibraryEntry(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

size_t PlatHeapBlockSize(void* block) { return block ? _msize(block) : 0; }

int PlatDebuggerAttached() { return IsDebuggerPresent() ? 1 : 0; }

int Win32ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int Win32PhysicalMemory(uint64_t* total, uint64_t* available) {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  *total = status.ullTotalPhys;
  *available = status.ullAvailPhys;
  return 1;
}

// GetVersionEx answers what the program's manifest claims; ntdll's
// RtlGetVersion tells the system's real version.
void Win32OsDescription(char* name, int nameSize, int* build, char* extra, int extraSize) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW v;
  std::memset(&v, 0, sizeof(v));
  v.dwOSVersionInfoSize = sizeof(v);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
  if (!rtlGetVersion || rtlGetVersion(&v) != 0) {
    std::snprintf(name, nameSize, "Windows");
    *build = 0;
    if (extraSize > 0) extra[0] = 0;
    return;
  }
  std::snprintf(name, nameSize, "Windows %lu.%lu", static_cast<unsigned long>(v.dwMajorVersion),
                static_cast<unsigned long>(v.dwMinorVersion));
  *build = static_cast<int>(v.dwBuildNumber);
  std::string pack = Win32Utf8(v.szCSDVersion);
  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  const char* machine = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? "x86_64"
                        : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? "x86"
                        : info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "arm64"
                                                                                       : "unknown";
  std::snprintf(extra, extraSize, "%s%s%s", machine, pack.empty() ? "" : " ", pack.c_str());
}

int Win32Cpuid(uint32_t leaf, uint32_t regs[4]) {
  unsigned a, b, c, d;
  if (!__get_cpuid_count(leaf, 0, &a, &b, &c, &d)) {
    // Leaves above the maximum are refused by the helper; report zeros.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return 1;
  }
  regs[0] = a; regs[1] = b; regs[2] = c; regs[3] = d;
  return 1;
}
