// Typed text as a program reads it: whole characters of the character ring,
// and the input method's composition and candidates in the API's encoding,
// so a name-entry field can draw what is being composed.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/file/charset.h"
#include "engine/input/input.h"
#include "platform/text.h"
#include "qvlib/input.h"

namespace {

int NullBuffer(const char* call) { return LogFormat("%s: 文字を受け取るバッファがありません", call); }

// IME strings are kept in the encoding they were read in; the program may
// have switched encodings since.
std::string ToApiText(const char* text, int codePage) {
  if (codePage == PlatTextEncoding()) return text;
  return PlatTextIsUtf8() ? PlatCp932ToUtf8(text) : PlatUtf8ToCp932(text);
}

// Copies text into buffer (when there is room for any of it), cut at a
// character boundary and terminated; returns the full length in bytes.
int CopyOut(const std::string& text, char* buffer, int bufferSize) {
  if (buffer && bufferSize > 0) {
    size_t n = 0;
    const size_t room = size_t(bufferSize) - 1;
    const bool utf8 = PlatTextIsUtf8();
    while (n < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[n]);
      size_t step = 1;
      if (utf8) {
        while (n + step < text.size() && (static_cast<unsigned char>(text[n + step]) & 0xC0) == 0x80) step++;
      } else if (IsLeadByte(c) && n + 1 < text.size()) {
        step = 2;
      }
      if (n + step > room) break;
      n += step;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(text.size());
}

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The candidate list block as the input method gave it: count, selection
// and string offsets, each checked against the block's size.
struct CandidateView {
  const uint8_t* block = nullptr;
  uint32_t size = 0, count = 0, selection = 0;
};
CandidateView Candidates() {
  CandidateView v;
  if (!ImeState.candidateList || ImeState.candidateSize < 24) return v;
  v.block = static_cast<const uint8_t*>(ImeState.candidateList);
  v.size = static_cast<uint32_t>(ImeState.candidateSize);
  const uint32_t count = Read32(v.block + 8);
  v.count = count <= (v.size - 24) / 4 ? count : 0;
  v.selection = Read32(v.block + 12);
  return v;
}

}  // namespace

extern "C" int PeekTypedChar(char* buffer) {
  if (!buffer) return NullBuffer("PeekTypedChar");
  return ReadTypedChar(buffer, 0);
}

extern "C" int TakeTypedChar(char* buffer) {
  if (!buffer) return NullBuffer("TakeTypedChar");
  return ReadTypedChar(buffer, 1);
}

extern "C" int ClearTypedChars(void) {
  ClearCharInput();
  return 0;
}

extern "C" int GetImeComposition(char* buffer, int bufferSize, int* cursor) {
  const std::string text = ToApiText(ImeState.composition, ImeState.compositionCodePage);
  if (cursor) *cursor = text.empty() ? 0 : ImeState.cursor;
  return CopyOut(text, buffer, bufferSize);
}

extern "C" int GetImeCandidateCount(int* selected) {
  const CandidateView v = Candidates();
  if (selected) *selected = v.count && v.selection < v.count ? static_cast<int>(v.selection) : -1;
  return static_cast<int>(v.count);
}

extern "C" int GetImeCandidate(int index, char* buffer, int bufferSize) {
  const CandidateView v = Candidates();
  if (index < 0 || static_cast<uint32_t>(index) >= v.count)
    return LogFormat("変換候補 %d はありません( 候補の数 %u )", index, v.count);
  const uint32_t at = Read32(v.block + 24 + 4 * static_cast<uint32_t>(index));
  // A string must start inside the block and end there with its NUL.
  const void* end = at < v.size ? std::memchr(v.block + at, 0, v.size - at) : nullptr;
  if (!end) return LogFormat("変換候補 %d のデータが壊れています", index);
  return CopyOut(ToApiText(reinterpret_cast<const char*>(v.block + at), ImeState.candidateCodePage), buffer,
                 bufferSize);
}
