// A fresh temporary file, open for writing.
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/file/path.h"
#include "engine/file/stream.h"
#include "platform/file.h"

namespace {

// The system's folder for temporary files, with a trailing separator; 0
// when it is unknown or does not fit.
int TempFolder(char* out, int size) {
  int n = PlatGetTempPath(size, out);
  return n > 0 && n < size ? n : 0;
}

// GetTempFileName shape with unique number 0: claims "tmpXXXX.TMP" by
// creating it empty.
int ClaimTempName(const char* folder, char* out) {
  unsigned start = unsigned(ReadMicrosecondClock() & 0xFFFF);
  for (unsigned i = 0; i < 0x10000; ++i) {
    unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    char name[FILE_PATH_MAX];
    if (std::snprintf(name, sizeof(name), "%stmp%04X.TMP", folder, n) >= int(sizeof(name))) return 0;
    PlatHandle h = PlatCreateFile(name, PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL);
    if (h == PLAT_INVALID_HANDLE) {
      if (PlatGetLastError() == PLAT_ERROR_FILE_EXISTS || PlatGetLastError() == PLAT_ERROR_ALREADY_EXISTS) continue;
      return 0;
    }
    PlatCloseHandle(h);
    std::strcpy(out, name);
    return 1;
  }
  return 0;
}

}  // namespace

PlatHandle CreateTempFile(char* pathOut) {
  char folder[256], name[FILE_PATH_MAX], full[FILE_PATH_MAX];
  if (!TempFolder(folder, sizeof(folder))) return PLAT_INVALID_HANDLE;
  if (!ClaimTempName(folder, name)) return PLAT_INVALID_HANDLE;
  if (ConvertFullPath(name, full, nullptr) < 0) {
    PlatDeleteFile(name);
    return PLAT_INVALID_HANDLE;
  }
  PlatDeleteFile(full);
  PlatHandle h = PlatCreateFile(full, PLAT_GENERIC_WRITE, 0, PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL);
  if (h != PLAT_INVALID_HANDLE && pathOut) std::strcpy(pathOut, full);
  return h;
}
