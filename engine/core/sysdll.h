// The optional system modules the engine looks up by name, with the entry
// points it needs from each. A missing module or entry leaves a null and
// the feature that needs it is skipped.
#pragma once

enum SystemDll {
  SYSDLL_WS2_32,
  SYSDLL_IMM32,
  SYSDLL_WINMM,
  SYSDLL_OLE32,
  SYSDLL_COMCTL32,
  SYSDLL_DWMAPI,
  SYSDLL_USER32,
  SYSDLL_COUNT,
};

int LoadSystemDlls();
int FreeSystemDlls();
int IsSystemDllLoaded(int dll);
// Null when the module or the entry is missing.
void* GetSystemDllEntry(int dll, const char* function);
