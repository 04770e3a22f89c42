// The system converter behind the shared text tables: glibc's iconv.
#include <iconv.h>

#include <string>

#include "platform/text/text_system.h"

struct SystemCp932Decoder {
  iconv_t cd;
};

namespace {
iconv_t OpenIconv(const char* to, const char* from) { return iconv_open(to, from); }
bool Failed(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

// Skips what cannot be converted, one input byte at a time.
bool IconvWhole(const char* from, const char* to, const char* src, size_t srcBytes, std::string& out) {
  iconv_t cd = OpenIconv(to, from);
  if (Failed(cd)) return false;
  out.assign(srcBytes * 4 + 8, '\0');
  char* ip = const_cast<char*>(src);
  char* op = out.data();
  size_t il = srcBytes, ol = out.size();
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      if (ol < 2) break;
      ip++; il--;
    }
  }
  out.resize(out.size() - ol);
  iconv_close(cd);
  return true;
}
}  // namespace

SystemCp932Decoder* SystemCp932Open() {
  iconv_t cd = OpenIconv("UTF-16LE", "CP932");
  // A small C library (the page's musl) knows only plain Shift_JIS: the
  // JIS rows then still convert, the vendor extensions do not.
  if (Failed(cd)) cd = OpenIconv("UTF-16LE", "SHIFT_JIS");
  if (Failed(cd)) return nullptr;
  return new SystemCp932Decoder{cd};
}

char16_t SystemCp932Char(SystemCp932Decoder* decoder, const unsigned char pair[2]) {
  char16_t out[4];
  char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(pair));
  char* op = reinterpret_cast<char*>(out);
  size_t il = 2, ol = sizeof(out);
  iconv(decoder->cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(decoder->cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
  if (sizeof(out) - ol != 2) return 0;
  return out[0];
}

void SystemCp932Close(SystemCp932Decoder* decoder) {
  iconv_close(decoder->cd);
  delete decoder;
}

bool SystemCodePageToWide(int codePage, const char* src, size_t bytes, std::u16string* out) {
  std::string wide;
  std::string name = "CP" + std::to_string(codePage);
  if (!IconvWhole(name.c_str(), "UTF-16LE", src, bytes, wide)) return false;
  out->assign(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2);
  return true;
}

bool SystemWideToCodePage(int codePage, const char16_t* src, size_t units, std::string* out) {
  std::string name = "CP" + std::to_string(codePage);
  return IconvWhole("UTF-16LE", name.c_str(), reinterpret_cast<const char*>(src), units * 2, *out);
}
