// The per-desktop instance lock on Windows: the lock file is opened without
// sharing and deleted when its last handle closes, so a second copy's open
// fails while the first lives, and the system's closing of a dead process's
// handles removes the file too.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/win32.h"
#include "platform/window/instance_lock.h"

namespace {

// Characters a Windows file name cannot hold are escaped besides the rest.
void AppendEscaped(std::string& out, const char* text) {
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
    if (*c < 0x20 || *c >= 0x7F || std::string("/\\%:*?\"<>|").find(static_cast<char>(*c)) != std::string::npos) {
      char esc[4];
      std::snprintf(esc, sizeof(esc), "%%%02X", *c);
      out += esc;
    } else {
      out += static_cast<char>(*c);
    }
  }
}

// The user's temporary folder: private to the user on Windows.
std::string RuntimeFolder() {
  wchar_t w[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, w);
  if (n == 0 || n > MAX_PATH + 1) return "";
  std::string dir = Win32Utf8(w);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

HANDLE OpenLock(const std::string& path, DWORD disposition, DWORD flags) {
  std::wstring w = Win32Wide(path);
  if (w.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, flags, nullptr);
}

}  // namespace

std::string InstanceLockPath(const char* desktop, const char* name) {
  std::string dir = RuntimeFolder();
  if (dir.empty()) return "";
  std::string path = dir + "\\qvlib-";
  AppendEscaped(path, desktop);
  path += '-';
  AppendEscaped(path, name);
  return path + ".lock";
}

int InstanceLockAcquire(const std::string& path) {
  if (path.empty()) return -2;
  HANDLE h = OpenLock(path, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? -1 : -2;
  // Kernel handles fit in 32 bits, and no file handle is -1 or -2.
  return static_cast<int>(HandleToLong(h));
}

void InstanceLockRelease(int fd, const std::string&) {
  if (fd < 0) return;
  CloseHandle(LongToHandle(fd));   // deletes the file
}

bool InstanceLockHeld(const std::string& path) {
  if (path.empty()) return false;
  HANDLE h = OpenLock(path, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  // A file waiting for deletion refuses new opens with "access denied".
  DWORD e = GetLastError();
  return e == ERROR_SHARING_VIOLATION;
}
