// The system converter behind the shared text tables on Windows:
// MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <string>

#include "platform/text/text_system.h"
#include "platform/win32/win32.h"

// Holds no state; the system's code page 932 does the decoding.
struct SystemCp932Decoder {};

SystemCp932Decoder* SystemCp932Open() {
  static SystemCp932Decoder decoder;
  // Returns one shared static object, or null when the system lacks code page 932.
  return IsValidCodePage(932) ? &decoder : nullptr;
}

// MB_ERR_INVALID_CHARS: an undefined pair is reported as missing instead
// of the code page's default character, so the table keeps its holes.
char16_t SystemCp932Char(SystemCp932Decoder*, const unsigned char pair[2]) {
  wchar_t out[2];
  int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(pair), 2, out, 2);
  // Only a single UTF-16 unit counts. An undefined pair, or output of two units, gives 0.
  return n == 1 ? static_cast<char16_t>(out[0]) : 0;
}

// Nothing to release, since the decoder is static.
void SystemCp932Close(SystemCp932Decoder*) {}

bool SystemCodePageToWide(int codePage, const char* src, size_t bytes, std::u16string* out) {
  out->clear();
  // Values of 2 and below are refused, as are pages the system lacks.
  if (codePage <= 2 || !IsValidCodePage(static_cast<UINT>(codePage))) return false;
  if (bytes == 0) return true;
  // The byte count must fit the int the API takes.
  if (bytes > 0x7fffffff) return false;
  int n = MultiByteToWideChar(static_cast<UINT>(codePage), 0, src, static_cast<int>(bytes), nullptr, 0);
  // The first call only measures the output.
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(static_cast<UINT>(codePage), 0, src, static_cast<int>(bytes), wide.data(), n);
  // wchar_t is 16 bits on Windows, so each unit copies unchanged.
  out->assign(wide.begin(), wide.end());
  return true;
}

bool SystemWideToCodePage(int codePage, const char16_t* src, size_t units, std::string* out) {
  out->clear();
  if (codePage <= 2 || !IsValidCodePage(static_cast<UINT>(codePage))) return false;
  if (units == 0) return true;
  if (units > 0x3fffffff) return false;
  const wchar_t* w = reinterpret_cast<const wchar_t*>(src);
  int n = WideCharToMultiByte(static_cast<UINT>(codePage), 0, w, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(static_cast<UINT>(codePage), 0, w, static_cast<int>(units), out->data(), n, nullptr, nullptr);
  return true;
}

std::wstring Win32Wide(const std::string& utf8) {
  // Empty input and a failed conversion both give an empty string, which WidePath treats as
  // failure.
  if (utf8.empty() || utf8.size() > 0x7fffffff) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Win32Utf8(const wchar_t* wide) {
  if (!wide || !*wide) return std::string();
  // -1 makes the count include the terminator, so n <= 1 means nothing was converted.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
  // Drops the terminator counted in n.
  s.resize(static_cast<size_t>(n) - 1);
  return s;
}
