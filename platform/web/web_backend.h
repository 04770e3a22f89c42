// What the browser backend's files share, and the service tables the
// backend chooser (platform/backend.cpp) hands out. The page's canvas is the
// one window; DOM events are queued by their handlers and turned into window
// messages only inside PumpEvents, so nothing the engine walks changes
// while the program is suspended between two frames.
#pragma once
#include <cstdint>

#include "platform/services.h"

// The whole backend: every service table.
const PlatServices* WebServices();

extern const PlatWindowService kWebWindowService;       // window_web.cpp
extern const PlatPresentService kWebPresentService;     // present_web.cpp
extern const PlatJoystickService kWebJoystickService;   // joystick_web.cpp
extern const PlatClockService kWebClockService;         // clock_web.cpp
const AudioBackend* WebAudioBackend();                  // audio_web.cpp
const PlatGpuDeviceEntry* const* WebGpuDevices();       // gl_context_web.cpp

// The CSS selector of the page's canvas ("#canvas").
extern const char kWebCanvas[];

// The program gives the browser its turn: the page is drawn, DOM events,
// timers and sound callbacks run, and the program continues `ms` later (at
// once for 0). The blocking game loop stays a loop because of these two
// (the build's asyncify list names their callers).
void WebYield(int ms);
// Until the browser's next animation frame (its vertical blank), at most
// 100 ms when the page is hidden and frames stop.
void WebWaitAnimationFrame();
// A frame was shown: the program yields here unless it already did since
// the frame before, so every presented frame reaches the page.
void WebFramePresented();

// Keyboard: a DOM KeyboardEvent's `code` and `key` to a virtual-key code
// (0 when the key has none), and to the PLAT_WM_CHAR text it types (empty
// when none): keymap_web.cpp.
int WebKeyToVirtualKey(const char* code, const char* key);
// Writes the UTF-8 text the key types (at most 31 bytes); returns 0 when
// the key types nothing (a modifier, Alt+key, a navigation key).
int WebKeyText(const char* code, const char* key, int ctrl, int alt, char out[32]);

// Input-method compositions from the page (ime_web.cpp): turns what the
// composition events queued into the IME messages of `window`.
void WebImePump(PlatWindow window);
void WebImeEnable(int on);
// 1 while text input is on: keys then reach the input method first.
int WebImeActive();

// Presentation forgets the canvas context it drew with (the GL device took
// the canvas, or the window went).
void WebPresentForgetCanvas();
// Makes sure the canvas can take a context of the kind (gl 1: WebGL,
// 0: 2D): a canvas that holds the other kind is replaced by a fresh one.
void WebWantCanvasFor(int gl);
// The canvas element was replaced: the pointer handlers follow it.
void WebCanvasReplaced();   // window_web.cpp
