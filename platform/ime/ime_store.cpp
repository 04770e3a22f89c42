// The composition, result and candidate strings an input method would hold.
// Backends without an input method of their own read it through this IME
// table; it is fed from text events or by tests. The strings are kept in
// UTF-8, as typed, and converted to the engine's text encoding when read: a
// character code page 932 lacks still reads whole in UTF-8 mode, and an
// encoding switched between typing and reading changes nothing.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/ime.h"
#include "platform/ime/ime_store.h"
#include "platform/text.h"

namespace {

struct ImeStore {
  std::string composition;   // UTF-8
  // Finished strings not yet taken, oldest first. Each is announced by a
  // message of its own, and several may be committed before the first
  // message is handled: the reader sees the oldest, and it goes when the
  // context it was read through is released.
  std::deque<std::string> results;
  bool resultRead = false;
  int cursorChars = 0;
  int open = 0;
  std::vector<std::string> candidates;   // UTF-8
  int selection = 0;
};

ImeStore& Store() {
  static ImeStore store;
  return store;
}

// Length of the UTF-8 sequence starting with c, 0 when c cannot start one.
int Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

std::string ToCp932(const char* utf8) {
  std::string out;
  if (!utf8) return out;
  unsigned char buf[4096];
  const int n = ImeUtf8ToCp932Chars(utf8, buf, sizeof buf);
  out.assign(reinterpret_cast<char*>(buf), size_t(n));
  return out;
}

// Only whole UTF-8 characters: bytes that start none are skipped, as the
// code page 932 form skips them.
std::string WholeUtf8(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t code;
    const int n = PlatDecodeUtf8(utf8.data() + i, utf8.size() - i, &code);
    if (n > 0) out.append(utf8, i, size_t(n));
    i += n > 0 ? size_t(n) : 1;
  }
  return out;
}

// A stored string as the engine reads it: in its text encoding now.
std::string AsText(const std::string& utf8) {
  return PlatTextIsUtf8() ? WholeUtf8(utf8) : ToCp932(utf8.c_str());
}

// Bytes of the engine-text character at `at` (never past the end).
size_t TextCharBytes(const std::string& text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  size_t n = 1;
  if (PlatTextIsUtf8()) {
    const int len = Utf8Length(c);
    n = len > 0 ? size_t(len) : 1;
  } else if (PlatIsCp932LeadByte(c)) {
    n = 2;
  }
  return at + n <= text.size() ? n : text.size() - at;
}

}  // namespace

int ImeUtf8ToCp932Chars(const char* utf8, unsigned char* out, int outMax) {
  if (!utf8 || !out || outMax <= 0) return 0;
  int written = 0;
  const size_t total = std::strlen(utf8);
  size_t i = 0;
  while (i < total) {
    const int len = Utf8Length(static_cast<unsigned char>(utf8[i]));
    if (len == 0 || i + size_t(len) > total) {   // not UTF-8: skip the byte
      ++i;
      continue;
    }
    std::string one(utf8 + i, size_t(len));
    i += size_t(len);
    std::string mb;
    if (len == 1) {
      mb = one;
    } else {
      // A character without a CP932 form becomes '?', as typed text does.
      mb = PlatUtf8ToCp932(one.c_str());
      if (mb.empty() || mb == one) mb = "?";
    }
    if (written + int(mb.size()) > outMax) break;   // never split a character
    std::memcpy(out + written, mb.data(), mb.size());
    written += int(mb.size());
  }
  return written;
}

namespace {
PlatImeContext GetContext(void*) { return &Store(); }
int ReleaseContext(void*, PlatImeContext) {
  ImeStore& s = Store();
  if (s.resultRead && !s.results.empty()) s.results.pop_front();
  s.resultRead = false;
  return 1;
}

long GetCompositionString(PlatImeContext context, unsigned index, void* buf, unsigned bytes) {
  if (!context) return -1;
  ImeStore& s = Store();
  std::string text;
  std::vector<uint32_t> clauses;
  const void* src = nullptr;
  size_t size = 0;
  switch (index) {
    case PLAT_GCS_COMPSTR: text = AsText(s.composition); break;
    case PLAT_GCS_RESULTSTR:
      s.resultRead = true;
      if (!s.results.empty()) text = AsText(s.results.front());
      break;
    case PLAT_GCS_COMPATTR:   // one "input" attribute byte per composition byte
      text.assign(AsText(s.composition).size(), '\0');
      break;
    case PLAT_GCS_COMPCLAUSE: {
      const size_t length = AsText(s.composition).size();
      if (length) clauses = {0, uint32_t(length)};
      src = clauses.data();
      size = clauses.size() * sizeof(uint32_t);
      break;
    }
    case PLAT_GCS_CURSORPOS: {
      // The cursor in characters -> bytes of the string as read.
      const std::string composition = AsText(s.composition);
      size_t at = 0;
      for (int c = 0; c < s.cursorChars && at < composition.size(); ++c) at += TextCharBytes(composition, at);
      return long(at);
    }
    default: return -1;
  }
  if (!src) {
    src = text.data();
    size = text.size();
  }
  if (bytes == 0 || !buf) return long(size);
  const size_t n = size < bytes ? size : bytes;
  if (n) std::memcpy(buf, src, n);
  return long(n);
}

// CANDIDATELIST: size, style, count, selection, page start, page size,
// offsets[count], then the NUL-terminated strings.
unsigned GetCandidateList(PlatImeContext context, unsigned index, void* buf, unsigned bytes) {
  ImeStore& s = Store();
  if (!context || index != 0 || s.candidates.empty()) return 0;
  const size_t count = s.candidates.size();
  std::vector<std::string> texts;
  for (const std::string& c : s.candidates) texts.push_back(AsText(c));
  size_t size = 6 * 4 + count * 4;
  for (const std::string& c : texts) size += c.size() + 1;
  if (!buf || bytes == 0) return unsigned(size);
  if (bytes < size) return 0;
  std::vector<uint8_t> block(size, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&block[at], &v, 4); };
  put32(0, uint32_t(size));
  put32(4, 1);                       // read style
  put32(8, uint32_t(count));
  put32(12, uint32_t(s.selection));
  put32(16, 0);
  put32(20, uint32_t(count < 9 ? count : 9));
  size_t at = 24 + count * 4;
  for (size_t i = 0; i < count; ++i) {
    put32(24 + i * 4, uint32_t(at));
    std::memcpy(&block[at], texts[i].c_str(), texts[i].size() + 1);
    at += texts[i].size() + 1;
  }
  std::memcpy(buf, block.data(), size);
  return unsigned(size);
}

int GetOpenStatus(PlatImeContext context) { return context ? Store().open : 0; }
}  // namespace

const PlatImeService kImeStoreService = {GetContext, ReleaseContext, GetCompositionString,
                                         GetCandidateList, GetOpenStatus};

void PlatImeSetComposition(const char* utf8, int cursorChars) {
  ImeStore& s = Store();
  s.composition = utf8 ? utf8 : "";
  s.cursorChars = cursorChars < 0 ? 0 : cursorChars;
}

void PlatImeSetResult(const char* utf8) {
  ImeStore& s = Store();
  // Strings whose messages never arrive (the window went) must not pile up.
  constexpr size_t kMaxPending = 64;
  if (s.results.size() >= kMaxPending) s.results.pop_front();
  s.results.push_back(utf8 ? utf8 : "");
  s.composition.clear();
  s.cursorChars = 0;
}

void PlatImeSetOpenStatus(int open) { Store().open = open ? 1 : 0; }

void PlatImeSetCandidates(const char* const* utf8, int count, int selection) {
  ImeStore& s = Store();
  s.candidates.clear();
  for (int i = 0; i < count; ++i) s.candidates.push_back(utf8[i] ? utf8[i] : "");
  s.selection = selection;
}

void PlatImeReset() { Store() = ImeStore(); }
