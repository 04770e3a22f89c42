// The page's canvas as the engine's window. DOM keyboard, mouse, focus and
// visibility events arrive through emscripten's html5.h handlers; each
// handler only queues what happened, and PumpEvents turns the queue into
// window messages on the program's own turn. Focus and visibility are the
// window's activation: a hidden tab or a page without focus is an inactive
// application, as a minimised or covered desktop window is.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/window_internal.h"
#include "platform/text.h"
#include "platform/web/web_backend.h"
#include "platform/window.h"

const char kWebCanvas[] = "#canvas";

namespace {

enum class Kind { Key, Button, Move, Wheel, Focus, Visible };

struct WebEvent {
  Kind kind;
  int down = 0;          // key or button pressed; focus gained; page visible
  int vk = 0;            // key: virtual-key code; button: 0 left, 1 middle, 2 right
  int repeat = 0;
  int x = 0, y = 0;      // pointer in canvas CSS pixels; wheel: steps of 120
  char text[32] = "";    // what a key press types
};

std::vector<WebEvent> g_pending;
PlatWindowObject* g_owner = nullptr;   // the window the canvas shows
bool g_handlersInstalled = false;
int g_cursorX = 0, g_cursorY = 0;
int g_active = 1;                      // what the engine was last told

// Browser shortcuts the page must not take from the user (reload, full
// screen, developer tools, anything with Ctrl or Meta).
bool BrowserKeepsKey(const EmscriptenKeyboardEvent* e) {
  if (e->ctrlKey || e->metaKey) return true;
  return !std::strcmp(e->code, "F5") || !std::strcmp(e->code, "F11") || !std::strcmp(e->code, "F12");
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  // 229: the key went to a composition in progress (Windows's VK_PROCESSKEY).
  if (e->keyCode == 229) return EM_FALSE;
  WebEvent ev{Kind::Key};
  ev.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  ev.vk = WebKeyToVirtualKey(e->code, e->key);
  ev.repeat = e->repeat ? 1 : 0;
  if (ev.down) WebKeyText(e->code, e->key, e->ctrlKey, e->altKey, ev.text);
  if (ev.vk > 0 || ev.text[0]) g_pending.push_back(ev);
  // With the input method on, keys must reach it to compose; otherwise the
  // page must not scroll on arrows and space.
  if (WebImeActive() || BrowserKeepsKey(e)) return EM_FALSE;
  return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
  WebEvent ev{type == EMSCRIPTEN_EVENT_MOUSEMOVE ? Kind::Move : Kind::Button};
  ev.down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  ev.vk = e->button;
  ev.x = static_cast<int>(e->targetX);
  ev.y = static_cast<int>(e->targetY);
  g_pending.push_back(ev);
  return type == EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_FALSE : EM_TRUE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* e, void*) {
  // One notch is 120; browsers report pixels (about 100 a notch) or lines.
  const double unit = e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : e->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
  WebEvent ev{Kind::Wheel};
  ev.y = static_cast<int>(-e->deltaY / unit * 120.0);
  ev.x = static_cast<int>(e->deltaX / unit * 120.0);
  if (ev.x || ev.y) g_pending.push_back(ev);
  return EM_TRUE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
  WebEvent ev{Kind::Focus};
  ev.down = type == EMSCRIPTEN_EVENT_FOCUS;
  g_pending.push_back(ev);
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  WebEvent ev{Kind::Visible};
  ev.down = e->hidden ? 0 : 1;
  g_pending.push_back(ev);
  return EM_FALSE;
}

// The pointer counts over the canvas only.
void InstallPointerHandlers() {
  emscripten_set_mousedown_callback(kWebCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(kWebCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mousemove_callback(kWebCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_wheel_callback(kWebCanvas, nullptr, EM_TRUE, OnWheel);
}

void InstallHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  // Keys go to the page whatever element has focus.
  const char* win = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(win, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(win, nullptr, EM_TRUE, OnKey);
  InstallPointerHandlers();
  emscripten_set_focus_callback(win, nullptr, EM_TRUE, OnFocus);
  emscripten_set_blur_callback(win, nullptr, EM_TRUE, OnFocus);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
}

intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}

// Canvas CSS pixels to the client coordinates of the window record: the
// page may show the canvas at another size than its pixels.
void ToClient(PlatWindowObject* w, int* x, int* y) {
  double cssW = 0, cssH = 0;
  if (emscripten_get_element_css_size(kWebCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS) return;
  if (cssW > 0 && static_cast<int>(cssW) != w->width) *x = static_cast<int>(*x * w->width / cssW);
  if (cssH > 0 && static_cast<int>(cssH) != w->height) *y = static_cast<int>(*y * w->height / cssH);
}

void PostKey(PlatWindow h, const WebEvent& e) {
  if (e.vk > 0 && e.vk < 256) {
    PlatSetVirtualKeyState(e.vk, e.down);
    uintptr_t lParam = 1u;
    if (e.repeat) lParam |= 1u << 30;
    if (!e.down) lParam |= (1u << 30) | (1u << 31);
    PlatPostMessage(h, e.down ? PLAT_WM_KEYDOWN : PLAT_WM_KEYUP, static_cast<uintptr_t>(e.vk),
                    static_cast<intptr_t>(lParam));
  }
  if (e.down && e.text[0]) PlatPostTypedText(h, e.text);
}

void PostButton(PlatWindowObject* w, PlatWindow h, const WebEvent& e) {
  uint32_t msg;
  int vk;
  switch (e.vk) {
    case 0: msg = e.down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP; vk = 1; break;
    case 1: msg = e.down ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP; vk = 4; break;
    case 2: msg = e.down ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP; vk = 2; break;
    default: return;
  }
  int x = e.x, y = e.y;
  ToClient(w, &x, &y);
  PlatSetVirtualKeyState(vk, e.down);
  PlatPostMessage(h, msg, 0, PackPoint(x, y));
}

// Activation and its loss are sent messages on the desktop: they reach the
// window procedure inside the next Peek, before posted ones.
void SetActive(PlatWindow h, int active) {
  if (active == g_active) return;
  g_active = active;
  if (active) {
    PlatQueueSentMessage(h, PLAT_WM_ACTIVATEAPP, 1, 0);
    PlatQueueSentMessage(h, PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
  } else {
    PlatQueueSentMessage(h, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, 0);
    PlatQueueSentMessage(h, PLAT_WM_ACTIVATEAPP, 0, 0);
  }
}

EM_JS(int, WebDocumentHasFocus, (), { return document.hasFocus() ? 1 : 0; });

void PumpEvents(PlatWindowObject* first) {
  if (!first) return;
  PlatWindowObject* w = g_owner ? g_owner : first;
  PlatWindow h = PlatWindowHandle(w);
  std::vector<WebEvent> events;
  events.swap(g_pending);
  for (const WebEvent& e : events) {
    switch (e.kind) {
      case Kind::Key: PostKey(h, e); break;
      case Kind::Button: PostButton(w, h, e); break;
      case Kind::Move: {
        int x = e.x, y = e.y;
        ToClient(w, &x, &y);
        g_cursorX = x;
        g_cursorY = y;
        PlatPostMessage(h, PLAT_WM_MOUSEMOVE, 0, PackPoint(x, y));
        break;
      }
      case Kind::Wheel:
        if (e.y) PlatPostMessage(h, PLAT_WM_MOUSEWHEEL, static_cast<uintptr_t>(e.y & 0xFFFF) << 16, 0);
        if (e.x) PlatPostMessage(h, PLAT_WM_MOUSEHWHEEL, static_cast<uintptr_t>(e.x & 0xFFFF) << 16, 0);
        break;
      case Kind::Focus: SetActive(h, e.down); break;
      // A page shown again counts as active only with the focus back.
      case Kind::Visible: SetActive(h, e.down ? WebDocumentHasFocus() : 0); break;
    }
  }
  WebImePump(h);
}

EM_JS(void, WebSetCanvasShown, (int shown), {
  var c = document.querySelector('#canvas');
  if (c) c.style.visibility = shown ? 'visible' : 'hidden';
});

EM_JS(void, WebSetDocumentTitle, (const char* utf8), { document.title = UTF8ToString(utf8); });

void ApplySize(PlatWindowObject* w) {
  // The GL device's drawing buffer follows the canvas, so its size is the
  // client size either way.
  if (w->width > 0 && w->height > 0) emscripten_set_canvas_element_size(kWebCanvas, w->width, w->height);
}

int Create(PlatWindowObject* w) {
  InstallHandlers();
  if (!g_owner) {
    g_owner = w;
    ApplySize(w);
  }
  w->native = w == g_owner ? static_cast<void*>(g_owner) : nullptr;
  return 1;
}

void Created(PlatWindowObject*) {}

void Destroy(PlatWindowObject* w) {
  if (w == g_owner) {
    WebPresentForgetCanvas();
    WebSetCanvasShown(1);
    g_owner = nullptr;
    g_pending.clear();
  }
  w->native = nullptr;
}

int ForeignWindowExists(const char*) { return 0; }   // one program per page

void Show(PlatWindowObject* w, int command) {
  if (w != g_owner) return;
  WebSetCanvasShown(command != PLAT_SW_HIDE && command != PLAT_SW_MINIMIZE);
}

void SetTitle(PlatWindowObject* w) {
  if (w != g_owner) return;
  std::string title = PlatTextToUtf8(w->title.c_str());
  WebSetDocumentTitle(title.c_str());
}

void ApplyGeometry(PlatWindowObject* w, int) {
  if (w == g_owner) ApplySize(w);
}

void Raise(PlatWindowObject*) {}

int GetCursorPos(int* x, int* y) {
  *x = g_cursorX;
  *y = g_cursorY;
  if (g_owner) {
    *x += g_owner->x;
    *y += g_owner->y;
  }
  return 1;
}

EM_JS(void, WebShowCursor, (int show), {
  var c = document.querySelector('#canvas');
  if (c) c.style.cursor = show ? "auto" : "none";
});

void ShowCursor(int show) { WebShowCursor(show); }

void EnableTextInput(int enable) { WebImeEnable(enable); }

EM_JS(int, WebScreenSize, (int* width, int* height), {
  var w = (window.screen && screen.width) | 0, h = (window.screen && screen.height) | 0;
  if (w <= 0 || h <= 0) return 0;
  HEAP32[width >> 2] = w;
  HEAP32[height >> 2] = h;
  return 1;
});

int GetDesktopMode(int* width, int* height, int* bits) {
  int w = 0, h = 0;
  if (!WebScreenSize(&w, &h)) return 0;
  if (width) *width = w;
  if (height) *height = h;
  if (bits) *bits = 32;
  return 1;
}

// A page cannot change the display's mode; the window keeps its size and
// the desktop's mode is the only one offered.
int EnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh) {
  if (index != 0) return 0;
  int b = 32;
  if (!GetDesktopMode(width, height, &b)) {
    *width = 1024;
    *height = 768;
  }
  *bits = 32;
  if (refresh) *refresh = 60;
  return 1;
}

int ChangeDisplayMode(PlatWindowObject*, int, int, int, int) { return -1; }
int RestoreDisplayMode(PlatWindowObject*) { return 0; }
int RefreshRate() { return 60; }

}  // namespace

void WebCanvasReplaced() {
  if (!g_handlersInstalled) return;
  InstallPointerHandlers();
  if (g_owner) ApplySize(g_owner);
}

const PlatWindowService kWebWindowService = {
    0,   // the canvas keeps its pixels: only the program's own presentations change it
    Create,          Created,          Destroy,           ForeignWindowExists, Show,
    SetTitle,        ApplyGeometry,    Raise,             PumpEvents,          GetCursorPos,
    ShowCursor,      EnableTextInput,  GetDesktopMode,    EnumDisplayModes,    ChangeDisplayMode,
    RestoreDisplayMode, RefreshRate,
};
