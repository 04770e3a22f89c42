// SDL key events to Windows-style virtual-key codes (keymap_sdl.cpp).
#pragma once

// sdlKeysym points at an SDL_Keysym; 0 when the key has no virtual-key code.
int SdlKeyToVirtualKey(const void* sdlKeysym);

// The character code a key types, as the desktop's key translation gives
// it: Enter 13, Backspace 8, Tab 9, Escape 27, Ctrl+letter 1..26, and
// (unless textInputOn) printable ASCII with Shift and Caps Lock applied on a
// US layout. -1 when the key types nothing.
int SdlKeyToCharCode(const void* sdlKeysym, int textInputOn);
