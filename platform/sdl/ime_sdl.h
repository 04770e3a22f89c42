// SDL's text events as the input method's window messages (ime_sdl.cpp),
// and keys as the characters the desktop would type for them.
#pragma once
#include "platform/window.h"

// The input method switch (SetUseIme): off, compositions are not shown.
void SdlSetImeEnabled(int on);
// SDL_TEXTEDITING: a composition in progress (empty text: it was cancelled).
void SdlImeEditing(PlatWindow window, const char* utf8, int cursorChars);
// SDL_TEXTINPUT: text finished; a composition's result, or typed directly.
void SdlImeText(PlatWindow window, const char* utf8);
// After an SDL_KEYDOWN: the PLAT_WM_CHAR the desktop posts for the key, if any.
// Printable characters only while SDL's text input is off (otherwise they
// arrive as SDL_TEXTINPUT); control characters always.
void SdlPostKeyChar(PlatWindow window, const void* sdlKeysym);
