// SDL key events -> Windows virtual-key codes, following the keyboard layout
// as Windows does: letters and digits come from the key's symbol (the key
// labelled Z is 'Z' on AZERTY too), punctuation maps to the OEM codes of a
// Japanese keyboard, left and right modifiers stay distinct, and the numeric
// pad gives digits with NumLock on and navigation codes with it off.
#include "platform/sdl/keymap_sdl.h"
#include <SDL.h>

namespace {

struct ScancodeVk {
  SDL_Scancode scancode;
  int vk;
};

// Keys whose code does not depend on the layout.
constexpr ScancodeVk kFixedKeys[] = {
    {SDL_SCANCODE_RETURN, 0x0D},    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},     {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_F1, 0x70},        {SDL_SCANCODE_F2, 0x71},
    {SDL_SCANCODE_F3, 0x72},        {SDL_SCANCODE_F4, 0x73},
    {SDL_SCANCODE_F5, 0x74},        {SDL_SCANCODE_F6, 0x75},
    {SDL_SCANCODE_F7, 0x76},        {SDL_SCANCODE_F8, 0x77},
    {SDL_SCANCODE_F9, 0x78},        {SDL_SCANCODE_F10, 0x79},
    {SDL_SCANCODE_F11, 0x7A},       {SDL_SCANCODE_F12, 0x7B},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},     {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},      {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},  {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},      {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},        {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},  {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},  {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_LCTRL, 0xA2},     {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_LALT, 0xA4},      {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RCTRL, 0xA3},     {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_RALT, 0xA5},      {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_F13, 0x7C},       {SDL_SCANCODE_F14, 0x7D},
    {SDL_SCANCODE_F15, 0x7E},       {SDL_SCANCODE_F16, 0x7F},
    // Japanese keyboard: ro, katakana/hiragana, yen, henkan, muhenkan.
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2}, {SDL_SCANCODE_INTERNATIONAL2, 0xF2},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC}, {SDL_SCANCODE_INTERNATIONAL4, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D}, {SDL_SCANCODE_GRAVE, 0xF3},
};

// Numeric pad: digit code with NumLock on, navigation code with it off.
struct PadKey {
  SDL_Scancode scancode;
  int numLockOn;
  int numLockOff;
};
constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23},
    {SDL_SCANCODE_KP_2, 0x62, 0x28}, {SDL_SCANCODE_KP_3, 0x63, 0x22},
    {SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDL_SCANCODE_KP_5, 0x65, 0x0C},
    {SDL_SCANCODE_KP_6, 0x66, 0x27}, {SDL_SCANCODE_KP_7, 0x67, 0x24},
    {SDL_SCANCODE_KP_8, 0x68, 0x26}, {SDL_SCANCODE_KP_9, 0x69, 0x21},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
};

// Punctuation by the character the key types, as a Japanese layout codes it.
int PunctuationVk(SDL_Keycode sym, SDL_Scancode scancode) {
  switch (sym) {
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
    case '\\':
      // Both the yen key and the ro key type a backslash on a Japanese layout.
      return scancode == SDL_SCANCODE_INTERNATIONAL1 ? 0xE2 : 0xDC;
    default: return 0;
  }
}

// Keys whose symbol has no place on a Japanese layout are taken by position,
// as the key in that place on a Japanese keyboard.
int PositionVk(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xDE;
    case SDL_SCANCODE_LEFTBRACKET: return 0xC0;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return 0xDD;
    case SDL_SCANCODE_SEMICOLON: return 0xBB;
    case SDL_SCANCODE_APOSTROPHE: return 0xBA;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    default: return 0;
  }
}

}  // namespace

// Returns the virtual-key code of an SDL_Keysym, 0 when the key has none.
int SdlKeyToVirtualKey(const void* sdlKeysym) {
  if (!sdlKeysym) return 0;
  const SDL_Keysym& key = *static_cast<const SDL_Keysym*>(sdlKeysym);
  for (const PadKey& p : kPadKeys)
    if (p.scancode == key.scancode) return (key.mod & KMOD_NUM) ? p.numLockOn : p.numLockOff;
  for (const ScancodeVk& f : kFixedKeys)
    if (f.scancode == key.scancode) return f.vk;
  if (key.sym >= 'a' && key.sym <= 'z') return int(key.sym - 'a' + 'A');
  if (key.sym >= '0' && key.sym <= '9') return int(key.sym);
  // Layouts whose number row types symbols unshifted (AZERTY) still give
  // the digit codes there, as Windows does.
  if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9)
    return '1' + (key.scancode - SDL_SCANCODE_1);
  if (key.scancode == SDL_SCANCODE_0) return '0';
  if (int vk = PunctuationVk(key.sym, key.scancode)) return vk;
  if (int vk = PositionVk(key.scancode)) return vk;
  // A layout that puts a letter on a non-letter key.
  if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z &&
      key.sym >= 0x80)
    return 'A' + (key.scancode - SDL_SCANCODE_A);
  return 0;
}

namespace {

// What Shift makes of the unshifted symbols of a US layout.
int ShiftedUs(int c) {
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  for (int i = 0; kPlain[i]; ++i)
    if (kPlain[i] == c) return kShifted[i];
  return c;
}

int NumericPadChar(SDL_Scancode scancode, bool numLock) {
  switch (scancode) {
    case SDL_SCANCODE_KP_DIVIDE: return '/';
    case SDL_SCANCODE_KP_MULTIPLY: return '*';
    case SDL_SCANCODE_KP_MINUS: return '-';
    case SDL_SCANCODE_KP_PLUS: return '+';
    default: break;
  }
  if (!numLock) return -1;
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return '1' + (scancode - SDL_SCANCODE_KP_1);
  if (scancode == SDL_SCANCODE_KP_0) return '0';
  if (scancode == SDL_SCANCODE_KP_PERIOD) return '.';
  return -1;
}

}  // namespace

int SdlKeyToCharCode(const void* sdlKeysym, int textInputOn) {
  if (!sdlKeysym) return -1;
  const SDL_Keysym& key = *static_cast<const SDL_Keysym*>(sdlKeysym);
  const bool ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_ALT;
  switch (key.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_BACKSPACE: return ctrl ? 0x7F : 8;
    case SDL_SCANCODE_TAB: return ctrl || alt ? -1 : 9;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
  }
  // Alt+key is a system character on the desktop, never a PLAT_WM_CHAR.
  if (alt && !ctrl) return -1;
  if (ctrl) {
    if (alt) return -1;
    if (key.sym >= 'a' && key.sym <= 'z') return int(key.sym - 'a' + 1);
    return -1;
  }
  if (textInputOn) return -1;
  if (key.scancode >= SDL_SCANCODE_KP_DIVIDE && key.scancode <= SDL_SCANCODE_KP_PERIOD)
    return NumericPadChar(key.scancode, key.mod & KMOD_NUM);
  if (key.sym < 0x20 || key.sym > 0x7E) return -1;
  const bool shift = key.mod & KMOD_SHIFT;
  int c = int(key.sym);
  if (c >= 'a' && c <= 'z') return (shift != bool(key.mod & KMOD_CAPS)) ? c - 'a' + 'A' : c;
  return shift ? ShiftedUs(c) : c;
}
