// DOM keyboard events -> virtual-key codes and typed text. A key's
// `code` names its place on the keyboard, `key` what the layout makes of
// it: letters and digits follow `key` as Windows follows the layout (the
// key labelled Z is 'Z' on AZERTY too), punctuation maps to the OEM codes
// of a Japanese keyboard, left and right modifiers stay distinct, and the
// numeric pad gives digits or navigation codes as NumLock made `key`.
#include <cstring>

#include "platform/web/web_backend.h"

namespace {

struct CodeVk {
  const char* code;
  int vk;
};

// Keys whose code does not depend on the layout.
constexpr CodeVk kFixedKeys[] = {
    {"Enter", 0x0D},        {"Escape", 0x1B},      {"Backspace", 0x08},   {"Tab", 0x09},
    {"Space", 0x20},        {"CapsLock", 0x14},    {"F1", 0x70},          {"F2", 0x71},
    {"F3", 0x72},           {"F4", 0x73},          {"F5", 0x74},          {"F6", 0x75},
    {"F7", 0x76},           {"F8", 0x77},          {"F9", 0x78},          {"F10", 0x79},
    {"F11", 0x7A},          {"F12", 0x7B},         {"F13", 0x7C},         {"F14", 0x7D},
    {"F15", 0x7E},          {"F16", 0x7F},         {"PrintScreen", 0x2C}, {"ScrollLock", 0x91},
    {"Pause", 0x13},        {"Insert", 0x2D},      {"Home", 0x24},        {"PageUp", 0x21},
    {"Delete", 0x2E},       {"End", 0x23},         {"PageDown", 0x22},    {"ArrowRight", 0x27},
    {"ArrowLeft", 0x25},    {"ArrowDown", 0x28},   {"ArrowUp", 0x26},     {"NumLock", 0x90},
    {"NumpadDivide", 0x6F}, {"NumpadMultiply", 0x6A}, {"NumpadSubtract", 0x6D}, {"NumpadAdd", 0x6B},
    {"NumpadEnter", 0x0D},  {"ContextMenu", 0x5D}, {"ControlLeft", 0xA2}, {"ShiftLeft", 0xA0},
    {"AltLeft", 0xA4},      {"MetaLeft", 0x5B},    {"OSLeft", 0x5B},      {"ControlRight", 0xA3},
    {"ShiftRight", 0xA1},   {"AltRight", 0xA5},    {"MetaRight", 0x5C},   {"OSRight", 0x5C},
    // Japanese keyboard: ro, katakana/hiragana, yen, henkan, muhenkan, hankaku/zenkaku.
    {"IntlRo", 0xE2},       {"KanaMode", 0xF2},    {"IntlYen", 0xDC},     {"Convert", 0x1C},
    {"NonConvert", 0x1D},   {"Backquote", 0xF3},
};

// Numeric pad: digit code with NumLock on (the key types a digit), the
// navigation code with it off.
struct PadKey {
  const char* code;
  int numLockOn, numLockOff;
};
constexpr PadKey kPadKeys[] = {
    {"Numpad0", 0x60, 0x2D}, {"Numpad1", 0x61, 0x23}, {"Numpad2", 0x62, 0x28},
    {"Numpad3", 0x63, 0x22}, {"Numpad4", 0x64, 0x25}, {"Numpad5", 0x65, 0x0C},
    {"Numpad6", 0x66, 0x27}, {"Numpad7", 0x67, 0x24}, {"Numpad8", 0x68, 0x26},
    {"Numpad9", 0x69, 0x21}, {"NumpadDecimal", 0x6E, 0x2E},
};

// Punctuation by the character the key types, as a Japanese layout codes it.
int PunctuationVk(char c, const char* code) {
  switch (c) {
    case ';': return 0xBB;
    case ':': return 0xBA;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '@': return 0xC0;
    case '[': return 0xDB;
    case ']': return 0xDD;
    case '^': return 0xDE;
    case '\\': return std::strcmp(code, "IntlRo") == 0 ? 0xE2 : 0xDC;
    default: return 0;
  }
}

// Keys whose character has no place on a Japanese layout are taken by
// position, as the key in that place on a Japanese keyboard.
constexpr CodeVk kPositionKeys[] = {
    {"Minus", 0xBD},     {"Equal", 0xDE},       {"BracketLeft", 0xC0}, {"BracketRight", 0xDB},
    {"Backslash", 0xDD}, {"Semicolon", 0xBB},   {"Quote", 0xBA},       {"Comma", 0xBC},
    {"Period", 0xBE},    {"Slash", 0xBF},       {"IntlBackslash", 0xE2},
};

int Lookup(const CodeVk* table, int n, const char* code) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(table[i].code, code) == 0) return table[i].vk;
  return 0;
}

template <int N>
int Lookup(const CodeVk (&table)[N], const char* code) {
  return Lookup(table, N, code);
}

bool SingleAscii(const char* key) { return key[0] && !key[1] && static_cast<unsigned char>(key[0]) < 0x80; }

// "KeyA".."KeyZ", "Digit0".."Digit9": the letter or digit of the place.
int PlaceLetterOrDigit(const char* code) {
  if (!std::strncmp(code, "Key", 3) && code[3] >= 'A' && code[3] <= 'Z' && !code[4]) return code[3];
  if (!std::strncmp(code, "Digit", 5) && code[5] >= '0' && code[5] <= '9' && !code[6]) return code[5];
  return 0;
}

}  // namespace

int WebKeyToVirtualKey(const char* code, const char* key) {
  if (!code || !key) return 0;
  for (const PadKey& p : kPadKeys)
    if (std::strcmp(p.code, code) == 0) {
      const bool digit = SingleAscii(key) && ((key[0] >= '0' && key[0] <= '9') || key[0] == '.' || key[0] == ',');
      return digit ? p.numLockOn : p.numLockOff;
    }
  if (int vk = Lookup(kFixedKeys, code)) return vk;
  if (SingleAscii(key)) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c;
    if (c >= '0' && c <= '9') return c;
  }
  // Layouts whose number row types symbols unshifted (AZERTY), and
  // letters a layout puts outside ASCII, keep the code of the place.
  const int place = PlaceLetterOrDigit(code);
  if (place >= '0' && place <= '9') return place;
  if (SingleAscii(key))
    if (int vk = PunctuationVk(key[0], code)) return vk;
  if (int vk = Lookup(kPositionKeys, code)) return vk;
  return place;
}

int WebKeyText(const char* code, const char* key, int ctrl, int alt, char out[32]) {
  out[0] = 0;
  if (!code || !key) return 0;
  auto put = [out](char c) {
    out[0] = c;
    out[1] = 0;
    return 1;
  };
  if (!std::strcmp(code, "Enter") || !std::strcmp(code, "NumpadEnter")) return put('\r');
  if (!std::strcmp(code, "Backspace")) return put(ctrl ? 0x7F : 0x08);
  if (!std::strcmp(code, "Tab")) return ctrl || alt ? 0 : put('\t');
  if (!std::strcmp(code, "Escape")) return put(0x1B);
  // Alt+key is a system character on the desktop, never a PLAT_WM_CHAR.
  if (alt) return 0;
  if (ctrl) {
    const int place = PlaceLetterOrDigit(code);
    return place >= 'A' && place <= 'Z' ? put(static_cast<char>(place - 'A' + 1)) : 0;
  }
  // A printable key's `key` is the one character it types; named keys
  // ("Shift", "ArrowLeft", "Dead") are longer words of ASCII letters.
  const size_t n = std::strlen(key);
  if (n == 0 || n > 4) return 0;
  const unsigned char first = static_cast<unsigned char>(key[0]);
  const size_t charBytes = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (charBytes != n) return 0;
  if (n == 1 && (first < 0x20 || first == 0x7F)) return 0;
  std::memcpy(out, key, n + 1);
  return 1;
}
