// Code page 932 conversion through two tables built once from glibc's
// iconv, so every later conversion is a lookup and never splits a
// double-byte character.
#include "platform/text.h"

#include <iconv.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {
constexpr char16_t kNoChar = 0;
struct Cp932Tables {
  char16_t toWide[65536];     // index: byte (single) or lead << 8 | trail
  uint16_t fromWide[65536];   // 0: no mapping
};
Cp932Tables* g_tables = nullptr;
std::once_flag g_tablesOnce;

bool IsLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

char16_t IconvOne(iconv_t cd, const unsigned char* in, size_t n) {
  char16_t out[4];
  char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  char* op = reinterpret_cast<char*>(out);
  size_t il = n, ol = sizeof(out);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return kNoChar;
  if (sizeof(out) - ol != 2) return kNoChar;
  return out[0];
}

void BuildTables() {
  static Cp932Tables tables;
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  // A small C library (the page's musl) knows only plain Shift_JIS: the
  // JIS rows then still convert, the vendor extensions do not.
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-16LE", "SHIFT_JIS");
  for (unsigned c = 0; c < 0x80; c++) tables.toWide[c] = static_cast<char16_t>(c);
  for (unsigned c = 0xA1; c <= 0xDF; c++) tables.toWide[c] = static_cast<char16_t>(0xFF61 + c - 0xA1);
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
      if (!IsLead(lead)) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
        if (!IsTrail(trail)) continue;
        unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        tables.toWide[lead << 8 | trail] = IconvOne(cd, in, 2);
      }
    }
    iconv_close(cd);
  }
  // Reverse: the first code in table order wins, as the NEC row comes
  // before the IBM extensions.
  for (unsigned code = 0; code < 65536; code++) {
    char16_t w = tables.toWide[code];
    if (w == kNoChar && code != 0) continue;
    if (code >= 0x100 && !IsLead(code >> 8)) continue;
    if (code < 0x100 && code >= 0x80 && !(code >= 0xA1 && code <= 0xDF)) continue;
    if (tables.fromWide[w] == 0) tables.fromWide[w] = static_cast<uint16_t>(code);
  }
  g_tables = &tables;
}

const Cp932Tables& Tables() {
  std::call_once(g_tablesOnce, BuildTables);
  return *g_tables;
}

bool IsCp932(int codePage) { return codePage == 0 || codePage == 932 || codePage == 1 || codePage == 2; }

// One CP932 character starting at s; returns its length in bytes (0 at NUL).
int DecodeCp932(const unsigned char* s, char32_t* out) {
  const Cp932Tables& t = Tables();
  if (s[0] == 0) return 0;
  if (IsLead(s[0]) && s[1] != 0) {
    char16_t w = t.toWide[s[0] << 8 | s[1]];
    *out = w ? w : 0x30FB;
    return 2;
  }
  char16_t w = t.toWide[s[0]];
  *out = (w || s[0] == 0) ? w : u'?';
  if (s[0] >= 0x80 && !w) *out = 0xFFFD;
  return 1;
}

// One UTF-8 sequence; returns its length, or 0 when s does not start a
// valid sequence (the caller keeps the byte as it is).
int DecodeUtf8(const unsigned char* s, size_t avail, char32_t* out) {
  unsigned c = s[0];
  int n;
  char32_t v;
  if (c < 0x80) { *out = c; return 1; }
  if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; v = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; v = c & 0x07; }
  else return 0;
  if (avail < static_cast<size_t>(n)) return 0;
  for (int i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[i] & 0x3F);
  }
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *out = v;
  return n;
}

void AppendUtf8(std::string& s, char32_t v) {
  if (v < 0x80) s += static_cast<char>(v);
  else if (v < 0x800) { s += static_cast<char>(0xC0 | v >> 6); s += static_cast<char>(0x80 | (v & 0x3F)); }
  else if (v < 0x10000) {
    s += static_cast<char>(0xE0 | v >> 12); s += static_cast<char>(0x80 | (v >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | v >> 18); s += static_cast<char>(0x80 | (v >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (v >> 6 & 0x3F)); s += static_cast<char>(0x80 | (v & 0x3F));
  }
}

// CP932 bytes of a code point, or 0 when it has none.
uint16_t EncodeCp932(char32_t v) {
  if (v < 0x80) return static_cast<uint16_t>(v);
  if (v > 0xFFFF) return 0;
  return Tables().fromWide[v];
}

void AppendCp932(std::string& s, uint16_t code) {
  if (code >= 0x100) s += static_cast<char>(code >> 8);
  s += static_cast<char>(code & 0xFF);
}

// Generic iconv path for the other code pages the engine may name.
int IconvWhole(const char* from, const char* to, const char* src, size_t srcBytes, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  out.assign(srcBytes * 4 + 8, '\0');
  char* ip = const_cast<char*>(src);
  char* op = out.data();
  size_t il = srcBytes, ol = out.size();
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      if (ol < 2) break;
      ip++; il--;               // skip what cannot be converted
    }
  }
  out.resize(out.size() - ol);
  iconv_close(cd);
  return 0;
}
}  // namespace

namespace {
std::atomic<int> g_textEncoding{PLAT_TEXT_CP932};
}

int PlatSetTextEncoding(int codePage) {
  if (codePage != PLAT_TEXT_CP932 && codePage != PLAT_TEXT_UTF8) return -1;
  g_textEncoding.store(codePage);
  return 0;
}

int PlatTextEncoding() { return g_textEncoding.load(std::memory_order_relaxed); }

std::string PlatTextToUtf8(const char* text) {
  if (!text) return std::string();
  return PlatTextIsUtf8() ? std::string(text) : PlatCp932ToUtf8(text);
}

std::string PlatUtf8ToText(const char* utf8) {
  if (!utf8) return std::string();
  return PlatTextIsUtf8() ? std::string(utf8) : PlatUtf8ToCp932(utf8);
}

int PlatDecodeUtf8(const char* s, size_t avail, char32_t* codePoint) {
  if (!s || avail == 0) return 0;
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(s), avail, codePoint);
}

int PlatIsCp932LeadByte(unsigned char c) { return IsLead(c) ? 1 : 0; }
int PlatIsTextLeadByte(unsigned char c) { return !PlatTextIsUtf8() && IsLead(c) ? 1 : 0; }
int PlatOemCodePage() { return 932; }

int PlatMultiByteToWide(int codePage, const char* src, char16_t* dst, int dstChars) {
  if (!src) return 0;
  std::u16string w;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  size_t len = std::strlen(src);
  if (IsCp932(codePage)) {
    char32_t v;
    for (int n; (n = DecodeCp932(s, &v)) > 0; s += n) w += static_cast<char16_t>(v);
  } else if (codePage == 65001) {
    char32_t v;
    size_t i = 0;
    while (i < len) {
      int n = DecodeUtf8(s + i, len - i, &v);
      if (n == 0) { w += u'\xFFFD'; i++; continue; }
      if (v >= 0x10000) {
        v -= 0x10000;
        w += static_cast<char16_t>(0xD800 + (v >> 10));
        w += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      } else {
        w += static_cast<char16_t>(v);
      }
      i += n;
    }
  } else {
    std::string out;
    std::string name = "CP" + std::to_string(codePage);
    if (IconvWhole(name.c_str(), "UTF-16LE", src, len, out) != 0) return 0;
    w.assign(reinterpret_cast<const char16_t*>(out.data()), out.size() / 2);
  }
  int need = static_cast<int>(w.size()) + 1;
  if (!dst) return need;
  if (dstChars <= 0) return 0;
  int n = need <= dstChars ? need - 1 : dstChars - 1;
  std::memcpy(dst, w.data(), n * sizeof(char16_t));
  dst[n] = 0;
  return need <= dstChars ? need : 0;
}

int PlatWideToMultiByte(int codePage, const char16_t* src, char* dst, int dstBytes) {
  if (!src) return 0;
  std::string out;
  size_t len = 0;
  while (src[len]) len++;
  if (IsCp932(codePage) || codePage == 65001) {
    for (size_t i = 0; i < len; i++) {
      char32_t v = src[i];
      if (v >= 0xD800 && v <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
        v = 0x10000 + ((v - 0xD800) << 10) + (src[i + 1] - 0xDC00);
        i++;
      }
      if (codePage == 65001) { AppendUtf8(out, v); continue; }
      uint16_t code = EncodeCp932(v);
      if (code == 0 && v != 0) out += '?'; else AppendCp932(out, code);
    }
  } else {
    std::string name = "CP" + std::to_string(codePage);
    if (IconvWhole("UTF-16LE", name.c_str(), reinterpret_cast<const char*>(src), len * 2, out) != 0) return 0;
  }
  int need = static_cast<int>(out.size()) + 1;
  if (!dst) return need;
  if (dstBytes <= 0) return 0;
  int n = need <= dstBytes ? need - 1 : dstBytes - 1;
  // Never cut a double-byte character in half.
  if (n < need - 1 && IsCp932(codePage)) {
    int i = 0;
    while (i < n) i += (IsLead(static_cast<unsigned char>(out[i])) ? 2 : 1);
    if (i > n) n = i - 2;
  }
  std::memcpy(dst, out.data(), n);
  dst[n] = 0;
  return need <= dstBytes ? need : 0;
}

std::string PlatCp932ToUtf8(const char* cp932) {
  std::string out;
  if (!cp932) return out;
  const Cp932Tables& t = Tables();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(cp932);
  while (*s) {
    if (IsLead(s[0]) && s[1] != 0 && t.toWide[s[0] << 8 | s[1]]) {
      AppendUtf8(out, t.toWide[s[0] << 8 | s[1]]);
      s += 2;
    } else if (s[0] >= 0x80 && t.toWide[s[0]]) {
      AppendUtf8(out, t.toWide[s[0]]);
      s += 1;
    } else if (IsLead(s[0]) && s[1] != 0) {
      out += static_cast<char>(s[0]);   // undefined pair: kept whole
      out += static_cast<char>(s[1]);
      s += 2;
    } else {
      out += static_cast<char>(*s++);
    }
  }
  return out;
}

std::string PlatUtf8ToCp932(const char* utf8) {
  if (!utf8) return std::string();
  return PlatMixedToCp932(utf8, std::strlen(utf8));
}

std::string PlatMixedToCp932(const char* text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    char32_t v;
    int n = s[i] >= 0x80 ? DecodeUtf8(s + i, length - i, &v) : 0;
    if (n == 0) {
      // Not UTF-8: an already-converted CP932 character stays whole.
      if (IsLead(s[i]) && i + 1 < length) { out.append(text + i, 2); i += 2; }
      else out += static_cast<char>(s[i++]);
      continue;
    }
    uint16_t code = EncodeCp932(v);
    if (code == 0) out += '?'; else AppendCp932(out, code);
    i += n;
  }
  return out;
}
