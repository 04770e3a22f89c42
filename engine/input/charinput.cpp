// Typed text: a byte ring fed by PLAT_WM_CHAR, the editing keys of PLAT_WM_KEYDOWN and
// finished IME strings. A double-byte character takes two consecutive slots.
#include <cstring>

#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/file/charset.h"
#include "engine/input/input.h"
#include "engine/input/messages.h"
#include "platform/text.h"
#include "platform/window.h"

CharInputBuffer CharInput;

const EditKeyEntry EditKeyTable[] = {
    {0x2E, 0x10},   // Delete
    {0x25, 0x1D},   // Left
    {0x27, 0x1C},   // Right
    {0x26, 0x1E},   // Up
    {0x28, 0x1F},   // Down
    {0x24, 0x1A},   // Home
    {0x23, 0x19},   // End
    {0x21, 0x17},   // Page Up
    {0x22, 0x15},   // Page Down
    {0, 0},
};

static bool IsEditCode(uint8_t code) {
  for (const EditKeyEntry* e = EditKeyTable; e->virtualKey; ++e)
    if (e->code == code) return true;
  return false;
}

static int NextSlot(int i) { return i == CHAR_BUFFER_SLOTS - 1 ? 0 : i + 1; }
static int PrevSlot(int i) { return i == 0 ? CHAR_BUFFER_SLOTS - 1 : i - 1; }

static bool CharBufferFull() {
  return CharInput.write + 1 == CharInput.read ||
         (CharInput.read == 0 && CharInput.write == CHAR_BUFFER_SLOTS - 1);
}

int PushCharCode(uint8_t code) {
  if (CharBufferFull()) return -1;
  CharInput.slots[CharInput.write] = code;
  CharInput.write = NextSlot(CharInput.write);
  return 0;
}

int ReadCharCode(uint8_t out[2], int take) {
  out[0] = out[1] = 0;
  if (CharInput.read == CharInput.write) return 0;
  const uint8_t first = CharInput.slots[CharInput.read];
  CharInput.read = NextSlot(CharInput.read);
  out[0] = first;
  int bytes = 1;
  // Control codes share values with lead bytes of no code page in use, but
  // they are never the first half of a pair.
  if (!IsEditCode(first) && IsLeadByte(first)) {
    if (CharInput.read == CharInput.write) {
      // The trail byte has not arrived yet: leave the lead byte in place.
      CharInput.read = PrevSlot(CharInput.read);
      out[0] = 0;
      return 0;
    }
    out[1] = CharInput.slots[CharInput.read];
    if (take) CharInput.read = NextSlot(CharInput.read);
    bytes = 2;
  }
  if (!take) CharInput.read = PrevSlot(CharInput.read);
  return bytes;
}

// UTF-8 mode: a character is its lead byte and up to three trail bytes.
// Trail bytes still on their way leave the character in the ring; bytes
// that cannot form a character come out one at a time, so nothing blocks
// the ring.
static int ReadUtf8Char(char out[5], int take) {
  out[0] = 0;
  if (CharInput.read == CharInput.write) return 0;
  char bytes[4];
  int have = 0;
  for (int i = CharInput.read; i != CharInput.write && have < 4; i = NextSlot(i))
    bytes[have++] = static_cast<char>(CharInput.slots[i]);
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  const int want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  int n = 1;
  if (want > 1) {
    bool trailsSoFar = true;
    for (int i = 1; i < have && i < want; ++i)
      trailsSoFar = trailsSoFar && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
    if (have < want && trailsSoFar) return 0;   // the rest has not arrived yet
    char32_t code;
    if (have >= want && PlatDecodeUtf8(bytes, size_t(want), &code) == want) n = want;
  }
  std::memcpy(out, bytes, size_t(n));
  out[n] = 0;
  if (take)
    for (int i = 0; i < n; ++i) CharInput.read = NextSlot(CharInput.read);
  return n;
}

int ReadTypedChar(char out[5], int take) {
  if (PlatTextIsUtf8()) return ReadUtf8Char(out, take);
  uint8_t pair[2];
  const int n = ReadCharCode(pair, take);
  std::memcpy(out, pair, 2);
  out[n] = 0;
  return n;
}

void ClearCharInput() { CharInput.read = CharInput.write; }

// PLAT_WM_CHAR codes that carry no text and no editing meaning are dropped;
// a bare line feed is stored as a carriage return.
static bool IsDroppedCharCode(unsigned code) {
  static const uint8_t dropped[] = {0, 2, 4, 5, 6, 7, 11, 12, 14, 15, 17, 18,
                                    19, 20, 21, 23, 25, 26, 28, 29, 30, 31};
  for (uint8_t d : dropped)
    if (d == code) return true;
  return false;
}

void CharInputOnMessage(unsigned message, uintptr_t wParam, intptr_t) {
  if (message == QV_WM_CHAR) {
    if (wParam > 0xFF || IsDroppedCharCode(unsigned(wParam))) return;
    PushCharCode(wParam == 10 ? 13 : uint8_t(wParam));
  } else if (message == QV_WM_KEYDOWN) {
    if (CharBufferFull()) return;
    for (const EditKeyEntry* e = EditKeyTable; e->virtualKey; ++e) {
      if (e->virtualKey == wParam) {
        PushCharCode(e->code);
        return;
      }
    }
  }
}

int StartCharInput() {
  LogWrite("文字コードバッファの初期化を行います... ");
  std::memset(&CharInput, 0, sizeof CharInput);
  ImeState.activeKeyInput = -1;
  // The window switched text input off when it was made; a program that
  // asked for the IME gets it back now.
  if (ImeState.useIme) PlatEnableTextInput(1);
  LogWrite("完了しました\n");
  return 0;
}

int EndCharInput() {
  DeleteAllKeyInputHandles();
  return 0;
}

// Text-entry fields would consume the ring here; none exists in a program
// that never creates a key-input handle.
int ProcessCharInput() { return 0; }

int DeleteAllKeyInputHandles() {
  if (GetHandleCount(HTYPE_KEY_INPUT) > 0) DeleteAllHandles(HTYPE_KEY_INPUT, nullptr);
  ImeState.activeKeyInput = -1;
  return 0;
}
