// IME messages: the composition string, the candidate list and the open
// status are kept in ImeState; finished strings go into the character ring.
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/core/window.h"
#include "engine/file/charset.h"
#include "engine/input/input.h"
#include "engine/input/messages.h"
#include "platform/ime.h"
#include "platform/text.h"
#include "platform/window.h"
#include "qvlib/input.h"

ImeStateRecord ImeState = {{}, 0, {}, 0, {}, 0, nullptr, 0, 0, 0, 0, 0, -1, PLAT_TEXT_CP932, PLAT_TEXT_CP932};

namespace {

// Bytes of the character of engine text at s, at most avail (0 < avail):
// a lead byte without its trail byte, or a UTF-8 sequence cut short,
// answers more than avail.
long TextCharBytes(const char* s, long avail) {
  const unsigned char c = static_cast<unsigned char>(*s);
  if (!PlatTextIsUtf8()) return IsLeadByte(c) ? 2 : 1;
  const long want = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
  char32_t code;
  if (want > avail) return want;
  return PlatDecodeUtf8(s, size_t(want), &code) == want ? want : 1;
}

// Reads one IME string into buf; at most size - 1 bytes are kept so the
// buffer stays terminated, cut back to a character boundary.
int ReadImeString(PlatImeContext context, unsigned index, char* buf, int size) {
  std::memset(buf, 0, size_t(size));
  const long full = PlatImmGetCompositionString(context, index, nullptr, 0);
  if (full <= 0) return 0;
  char temp[IME_STRING_BYTES * 4];
  long n = PlatImmGetCompositionString(context, index, temp, sizeof temp);
  if (n < 0) return 0;
  if (n > size - 1) n = size - 1;
  // Never keep part of a character whose other bytes were cut off.
  long end = 0;
  while (end < n) {
    const long step = TextCharBytes(temp + end, n - end);
    if (end + step > n) break;
    end += step;
  }
  std::memcpy(buf, temp, size_t(end));
  return int(end);
}

int CharactersBefore(const char* text, int bytePos) {
  const long length = long(std::strlen(text));
  int chars = 0;
  for (long i = 0; i < length && i < bytePos; ++chars) {
    const long step = TextCharBytes(text + i, length - i);
    i += step <= length - i ? step : 1;
  }
  return chars;
}

void OnComposition(void* window, intptr_t lParam) {
  PlatImeContext context = PlatImmGetContext(window);
  if (!context) return;
  const unsigned flags = unsigned(lParam);
  if (flags & (QV_GCS_COMPSTR | QV_GCS_RESULTSTR)) ImeState.compositionCodePage = PlatTextEncoding();
  if (flags & QV_GCS_COMPSTR)
    ReadImeString(context, PLAT_GCS_COMPSTR, ImeState.composition, IME_STRING_BYTES);
  if (flags & QV_GCS_RESULTSTR) {
    const int n = ReadImeString(context, PLAT_GCS_RESULTSTR, ImeState.composition,
                                IME_STRING_BYTES);
    for (int i = 0; i < n; ++i)
      PushCharCode(static_cast<uint8_t>(ImeState.composition[i]));   // full: dropped
    ReadImeString(context, PLAT_GCS_COMPSTR, ImeState.composition, IME_STRING_BYTES);
  }
  if (flags & QV_GCS_CURSORPOS) {
    const long pos = PlatImmGetCompositionString(context, PLAT_GCS_CURSORPOS, nullptr, 0);
    ImeState.cursor = CharactersBefore(ImeState.composition, pos < 0 ? 0 : int(pos));
  }
  if (flags & QV_GCS_COMPCLAUSE) {
    std::memset(ImeState.clause, 0, sizeof ImeState.clause);
    long n = PlatImmGetCompositionString(context, PLAT_GCS_COMPCLAUSE, ImeState.clause,
                                         sizeof ImeState.clause);
    ImeState.clauseCount = n > 0 ? int(n / 4) : 0;
  }
  if (flags & QV_GCS_COMPATTR) {
    std::memset(ImeState.attr, 0, sizeof ImeState.attr);
    long n = PlatImmGetCompositionString(context, PLAT_GCS_COMPATTR, ImeState.attr,
                                         sizeof ImeState.attr);
    ImeState.attrLength = n > 0 ? int(n) : 0;
  }
  PlatImmReleaseContext(window, context);
}

void FreeCandidates() {
  if (ImeState.candidateList) QV_FREE(ImeState.candidateList);
  ImeState.candidateList = nullptr;
  ImeState.candidateSize = 0;
}

void OnCandidates(void* window) {
  PlatImeContext context = PlatImmGetContext(window);
  const unsigned size = PlatImmGetCandidateList(context, 0, nullptr, 0);
  if (size == 0) {
    LogFormat("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x\n",
              unsigned(uintptr_t(window)), unsigned(uintptr_t(context)));
  } else {
    FreeCandidates();
    ImeState.candidateList = QV_ALLOC(size);
    if (!ImeState.candidateList)
      AbortEngineFormat("漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                        int(size));
    ImeState.candidateSize = int(size);
    ImeState.candidateCodePage = PlatTextEncoding();
    if (PlatImmGetCandidateList(context, 0, ImeState.candidateList, size) == 0) {
      FreeCandidates();
      LogFormat("漢字変換候補の取得に失敗しました  BufSize:%d\n", int(size));
    }
  }
  PlatImmReleaseContext(window, context);
}

void OnOpenStatus(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (ImeState.openStatusGuard) return;
  ImeState.openStatusGuard = 1;
  PlatDefWindowProc(reinterpret_cast<PlatWindow>(window), message, wParam, lParam);
  // Let the status change settle: pump for up to 2 ms.
  const int64_t start = ReadMicrosecondClock();
  while (start >= 0 && ProcessMessages() == 0) {
    const int64_t now = ReadMicrosecondClock();
    if (now < 0 || now - start >= 2000) break;
  }
  ImeState.openStatusGuard = 0;
  PlatImeContext context = PlatImmGetContext(window);
  ImeState.openStatus = PlatImmGetOpenStatus(context);
  PlatImmReleaseContext(window, context);
}

}  // namespace

intptr_t ImeWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case QV_WM_IME_STARTCOMPOSITION:
      ImeState.cursor = 0;
      ImeState.composing = 1;
      if (OsVersionCode > 263 && ImeState.openStatus == 0) ImeState.openStatus = 1;
      return 0;
    case QV_WM_IME_ENDCOMPOSITION:
      std::memset(ImeState.composition, 0, sizeof ImeState.composition);
      ImeState.composing = 0;
      if (OsVersionCode > 263 && ImeState.openStatus == 1) ImeState.openStatus = 0;
      return 0;
    case QV_WM_IME_COMPOSITION:
      OnComposition(window, lParam);
      return 0;
    case QV_WM_IME_SETCONTEXT:
      // No system IME windows: the engine draws its own.
      return PlatDefWindowProc(reinterpret_cast<PlatWindow>(window), message, wParam, 0);
    case QV_WM_IME_NOTIFY:
      switch (wParam) {
        case QV_IMN_CHANGECANDIDATE:
        case QV_IMN_OPENCANDIDATE:
        case QV_IMN_SETCANDIDATEPOS:
          OnCandidates(window);
          return 0;
        case QV_IMN_CLOSECANDIDATE:
          FreeCandidates();
          return 0;
        case QV_IMN_SETOPENSTATUS:
          OnOpenStatus(window, message, wParam, lParam);
          return 0;
        default:
          return PlatDefWindowProc(reinterpret_cast<PlatWindow>(window), message, wParam, lParam);
      }
    default:
      return PlatDefWindowProc(reinterpret_cast<PlatWindow>(window), message, wParam, lParam);
  }
}

// The IME-use setting: text input follows it while the window exists (the
// window starts with it off; StartCharInput applies the setting after).
extern "C" int SetUseIme(int use) {
  ImeState.useIme = use ? 1 : 0;
  if (GetMainWindowHandle()) PlatEnableTextInput(ImeState.useIme);
  return 0;
}
