// SDL key events to Windows-style virtual-key codes (keymap_sdl.cpp).
#pragma once

// sdlKeysym points at an SDL_Keysym; 0 when the key has no virtual-key code.
int SdlKeyToVirtualKey(const void* sdlKeysym);
