// SDL's text editing events feed the in-memory input method and are posted
// as the IME window messages a desktop input method would send, so the
// engine's IME code sees the composition and takes finished strings into
// the character ring; text typed without a composition arrives as PLAT_WM_CHAR.
#include <SDL.h>

#include <string>

#include "platform/ime.h"
#include "platform/sdl/ime_sdl.h"
#include "platform/sdl/keymap_sdl.h"
#include "platform/text.h"

namespace {

constexpr unsigned kGcsCompositionChange = PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS | PLAT_GCS_COMPATTR;
int g_composing = 0;
int g_imeOn = 0;

}  // namespace

void SdlSetImeEnabled(int on) { g_imeOn = on ? 1 : 0; }

void SdlImeEditing(PlatWindow window, const char* utf8, int cursorChars) {
  if (!g_imeOn && !g_composing) return;   // the input method is off: no composition shows
  const bool empty = !utf8 || !*utf8;
  if (empty && !g_composing) return;   // nothing was being composed
  if (!g_composing) {
    g_composing = 1;
    PlatPostMessage(window, PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
  }
  PlatImeSetComposition(empty ? "" : utf8, cursorChars < 0 ? 0 : cursorChars);
  PlatPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, kGcsCompositionChange);
  if (empty) {
    g_composing = 0;
    PlatPostMessage(window, PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
  }
}

void SdlImeText(PlatWindow window, const char* utf8) {
  if (!utf8 || !*utf8) return;
  if (g_composing) {
    g_composing = 0;
    PlatImeSetResult(utf8);
    PlatPostMessage(window, PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_RESULTSTR | kGcsCompositionChange);
    PlatPostMessage(window, PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
    return;
  }
  PlatPostTypedText(window, utf8);
}

void SdlPostKeyChar(PlatWindow window, const void* sdlKeysym) {
  const int c = SdlKeyToCharCode(sdlKeysym, SDL_IsTextInputActive() ? 1 : 0);
  if (c >= 0) PlatPostMessage(window, PLAT_WM_CHAR, static_cast<uintptr_t>(c), 1);
}
