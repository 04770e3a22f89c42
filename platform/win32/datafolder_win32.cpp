// Where a program's data is on Windows: in the current folder, or beside
// the executable, as a program unpacked or installed anywhere keeps it.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/win32/win32.h"

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool HoldsAny(const std::wstring& dir, const char* const* names, int count) {
  for (int i = 0; i < count; i++) {
    if (!names[i]) continue;
    std::wstring name = Win32Wide(PlatTextToUtf8(names[i]));
    if (!name.empty() && Exists(dir + L"\\" + name)) return true;
  }
  return false;
}

// The executable's folder, or "" when unknown.
std::wstring ExecutableFolder() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return std::wstring();
    if (n < exe.size()) { exe.resize(n); break; }
    if (exe.size() >= 32768) return std::wstring();
    exe.resize(exe.size() * 2);
  }
  size_t slash = exe.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
}

bool IsAbsolute(const wchar_t* p) {
  return p[0] == L'\\' || p[0] == L'/' || (p[0] && p[1] == L':');
}

// The backends read these once the engine starts; a relative one must keep
// naming the same file after the current folder moves to the data.
void AnchorRelativePathVariables(const std::wstring& cwd) {
  static const wchar_t* const kNames[] = {L"QV_FRAME_DIR", L"QV_INPUT_SCRIPT", L"QV_AUDIO_CAPTURE"};
  for (const wchar_t* name : kNames) {
    const wchar_t* value = _wgetenv(name);
    if (!value || !*value || IsAbsolute(value)) continue;
    std::wstring anchored = cwd + L"\\" + value;
    _wputenv_s(name, anchored.c_str());
  }
}

void Tell(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  size_t n = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

int PlatEnterDataFolder(const char* program, const char* const* names, int count, char* triedOut,
                        int triedSize) {
  Tell(triedOut, triedSize, "");
  if (!program || !names || count <= 0) return 0;
  if (HoldsAny(L".", names, count)) return 1;
  std::wstring installed = ExecutableFolder();
  if (installed.empty()) return 0;
  if (HoldsAny(installed, names, count)) {
    wchar_t cwd[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    if (n > 0 && n <= MAX_PATH) AnchorRelativePathVariables(cwd);
    if (SetCurrentDirectoryW(installed.c_str())) return 1;
  }
  std::string tried = Win32Utf8(installed.c_str());
  Tell(triedOut, triedSize, names[0] ? tried + "\\" + PlatTextToUtf8(names[0]) : tried);
  return 0;
}
