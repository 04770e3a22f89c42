// Loading of the optional system modules by name.
#include "engine/core/sysdll.h"

#include <cstring>

#include "platform/system.h"

namespace {
// A module name and its null-terminated list of entry names; a name's position in the list is its
// column in the entries table.
struct DllGroup {
  const char* name;
  const char* const* functions;
};
const char* const kWs2[] = {"WSAGetLastError", "WSAStartup", "WSACleanup", "WSAAsyncSelect", "getaddrinfo",
                            "gethostbyaddr", "gethostbyname", "gethostname", "ntohs", "htons", "connect",
                            "socket", "send", "sendto", "recvfrom", "accept", "closesocket", "shutdown",
                            "listen", "bind", "inet_addr", "recv", nullptr};
const char* const kImm[] = {"ImmGetContext", "ImmReleaseContext", "ImmGetOpenStatus", "ImmGetConversionStatus",
                            "ImmNotifyIME", "ImmSetOpenStatus", "ImmGetCandidateListA",
                            "ImmGetCompositionStringA", "ImmSetCompositionStringA", nullptr};
const char* const kWinmm[] = {"timeSetEvent", "timeKillEvent", "timeBeginPeriod", "timeEndPeriod", "timeGetTime",
                              "timeGetDevCaps", "joyGetPosEx", "joyGetDevCapsA", "mciSendCommandA", nullptr};
const char* const kOle[] = {"CoCreateInstance", "CoTaskMemAlloc", "CoTaskMemFree", "CoInitializeEx",
                            "CoFreeUnusedLibraries", "CoUninitialize", nullptr};
const char* const kComctl[] = {"InitCommonControls", nullptr};
const char* const kDwm[] = {"DwmEnableComposition", nullptr};
const char* const kUser[] = {"WINNLSEnableIME", nullptr};
// Indexed by the SystemDll enum, so this order must match the enum's.
const DllGroup kGroups[SYSDLL_COUNT] = {
    {"ws2_32.dll", kWs2}, {"Imm32.dll", kImm},       {"winmm.dll", kWinmm}, {"ole32.dll", kOle},
    {"comctl32.dll", kComctl}, {"dwmapi.dll", kDwm}, {"User32.dll", kUser},
};
// The longest list, kWs2, has 22 names; names past this count would be neither looked up nor
// found.
constexpr int kMaxFunctions = 24;

struct SystemDllRecord {
  PlatModule module[SYSDLL_COUNT];
  void* entries[SYSDLL_COUNT][kMaxFunctions];
};
SystemDllRecord g_dlls;
}  // namespace

int LoadSystemDlls() {
  for (int g = 0; g < SYSDLL_COUNT; g++) {
    if (g_dlls.module[g]) continue;   // a second start loads nothing twice
    g_dlls.module[g] = PlatLoadModule(kGroups[g].name);
    // A module that fails to load leaves its entries null, and IsSystemDllLoaded reports it as
    // missing.
    if (!g_dlls.module[g]) continue;
    for (int f = 0; kGroups[g].functions[f] && f < kMaxFunctions; f++)
      g_dlls.entries[g][f] = PlatGetProcAddress(g_dlls.module[g], kGroups[g].functions[f]);
  }
  return 0;
}

int FreeSystemDlls() {
  for (int g = 0; g < SYSDLL_COUNT; g++) {
    if (g_dlls.module[g]) PlatFreeModule(g_dlls.module[g]);
    g_dlls.module[g] = nullptr;
    // Entries are cleared too, so no pointer into an unloaded module survives; a later
    // LoadSystemDlls loads everything again.
    for (int f = 0; f < kMaxFunctions; f++) g_dlls.entries[g][f] = nullptr;
  }
  return 0;
}

int IsSystemDllLoaded(int dll) {
  if (dll < 0 || dll >= SYSDLL_COUNT) return 0;
  return g_dlls.module[dll] ? 1 : 0;
}

void* GetSystemDllEntry(int dll, const char* function) {
  if (dll < 0 || dll >= SYSDLL_COUNT || !function) return nullptr;
  // A linear search by name in the group's list, then the pointer stored at that position; a name
  // absent from the list gives null even if the module exports it.
  for (int f = 0; kGroups[dll].functions[f] && f < kMaxFunctions; f++)
    if (std::strcmp(kGroups[dll].functions[f], function) == 0) return g_dlls.entries[dll][f];
  return nullptr;
}
