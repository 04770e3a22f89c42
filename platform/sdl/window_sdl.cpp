// The SDL2 window: SDL events become WM_ messages on the owner thread's
// queue; the window class identity is an instance lock per user and
// desktop (platform/window/instance_lock.h).
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/instance_lock.h"
#include "platform/window/window_internal.h"
#include "platform/sdl/ime_sdl.h"
#include "platform/sdl/keymap_sdl.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {
// The SDL side of a window: the SDL window and the class identity lock.
struct SdlWindowRecord {
  SDL_Window* window = nullptr;
  int lockFd = -1;
  std::string lockPath;
};

SdlWindowRecord* Record(PlatWindowObject* w) { return static_cast<SdlWindowRecord*>(w->native); }
SDL_Window* Win(PlatWindowObject* w) { return Record(w) ? Record(w)->window : nullptr; }

// A window destroyed by another X client (xdotool windowclose) leaves SDL
// holding a dead id: later requests on it fail with BadWindow, or with
// GLX's GLXBadDrawable when a GL swap or a GL renderer still names it,
// which Xlib's default handler answers by ending the process. Those errors
// are dropped here, every other error goes on to the handler before ours.
#if defined(SDL_VIDEO_DRIVER_X11)
using XErrorFn = int (*)(Display*, XErrorEvent*);
XErrorFn g_previousXHandler = nullptr;
int g_glxFirstError = -1;   // GLX's first error code; -1 without GLX

bool IsDeadDrawableError(int code) {
  if (code == BadWindow || code == BadDrawable) return true;
  if (g_glxFirstError < 0) return false;
  const int glx = code - g_glxFirstError;   // GLXBadDrawable, GLXBadCurrentWindow,
  return glx == 2 || glx == 5 || glx == 11 || glx == 12;   // GLXBadCurrentDrawable, GLXBadWindow
}

int DropDeadWindowErrors(Display* display, XErrorEvent* e) {
  if (IsDeadDrawableError(e->error_code)) return 0;
  return g_previousXHandler ? g_previousXHandler(display, e) : 0;
}

void InstallXErrorFilter(SDL_Window* window) {
  static bool installed = false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (installed || !driver || std::strcmp(driver, "x11") != 0) return;
  installed = true;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return;
  using QueryFn = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryFn>(dlsym(lib, "XQueryExtension"));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  int opcode, event, error;
  if (query && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
      query(info.info.x11.display, "GLX", &opcode, &event, &error))
    g_glxFirstError = error;
  auto set = reinterpret_cast<XErrorFn (*)(XErrorFn)>(dlsym(lib, "XSetErrorHandler"));
  if (set) g_previousXHandler = set(DropDeadWindowErrors);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// Destroys an SDL window whose X window may already be gone (closed from
// outside): the BadWindow it draws is delivered here, through the filter,
// and not at the video subsystem's end, which may run under another
// handler that ends the process.
void DestroyXWindowQuietly(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  const bool x11 = lib && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
  SDL_DestroyWindow(window);
  if (!x11) return;
  auto set = reinterpret_cast<XErrorFn (*)(XErrorFn)>(dlsym(lib, "XSetErrorHandler"));
  auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(lib, "XSync"));
  if (!set || !sync) return;
  const XErrorFn current = set(DropDeadWindowErrors);
  if (!g_previousXHandler && current != DropDeadWindowErrors) g_previousXHandler = current;
  sync(info.info.x11.display, 0);
  set(current);
}

// The X window behind our SDL window was destroyed from outside.
bool IsOwnWindowDestroyed(PlatWindowObject* w, const SDL_SysWMmsg* msg) {
  if (!Win(w) || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(Win(w), &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  return msg->msg.x11.event.xdestroywindow.window == info.info.x11.window;
}
#else
void DestroyXWindowQuietly(SDL_Window* window) { SDL_DestroyWindow(window); }
void InstallXErrorFilter(SDL_Window*) {}
bool IsOwnWindowDestroyed(PlatWindowObject*, const SDL_SysWMmsg*) { return false; }
#endif

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // The frame is drawn in memory and shown through the software renderer.
  // Without this SDL probes OpenGL with a hidden test window and context
  // before the first window surface: Mesa loads, starts its threads, and
  // the window stays black for most of a second.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The desktop a window class is unique on, as a window class is found only
// on its own desktop: the X display without its screen number, or the
// Wayland socket.
std::string DesktopName() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "wayland") == 0) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    return std::string("wayland-") + (socket && *socket ? socket : "0");
  }
  const char* display = std::getenv("DISPLAY");
  std::string name = display && *display ? display : ":0";
  size_t colon = name.rfind(':');
  size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
  if (dot != std::string::npos) name.resize(dot);
  return "x11" + name;
}

std::string LockPath(const char* className) {
  return InstanceLockPath(DesktopName().c_str(), className);
}

bool IsFullScreenStyle(uint32_t style) { return (style & PLAT_WS_CAPTION) == 0; }

intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>(static_cast<uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}

void PostKey(PlatWindow h, const SDL_KeyboardEvent& e) {
  int vk = SdlKeyToVirtualKey(&e.keysym);
  if (vk <= 0 || vk > 255) return;
  bool down = e.type == SDL_KEYDOWN;
  PlatSetVirtualKeyState(vk, down);
  uintptr_t lParam = 1u | (static_cast<uint32_t>(e.keysym.scancode & 0xFF) << 16);
  if (e.repeat) lParam |= 1u << 30;
  if (!down) lParam |= (1u << 30) | (1u << 31);
  PlatPostMessage(h, down ? PLAT_WM_KEYDOWN : PLAT_WM_KEYUP, static_cast<uintptr_t>(vk), static_cast<intptr_t>(lParam));
  if (down) SdlPostKeyChar(h, &e.keysym);
}

// SDL's window coordinates to the client coordinates of the window record:
// they differ when the window was resized behind the engine's back, and
// the picture is stretched over whatever size the window has.
intptr_t ClientPoint(PlatWindowObject* w, int x, int y) {
  int ww = 0, wh = 0;
  if (Win(w)) SDL_GetWindowSize(Win(w), &ww, &wh);
  if (ww > 0 && ww != w->width) x = static_cast<int>(static_cast<int64_t>(x) * w->width / ww);
  if (wh > 0 && wh != w->height) y = static_cast<int>(static_cast<int64_t>(y) * w->height / wh);
  return PackPoint(x, y);
}

void PostButton(PlatWindowObject* w, PlatWindow h, const SDL_MouseButtonEvent& e) {
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  uint32_t msg;
  int vk;
  switch (e.button) {
    case SDL_BUTTON_LEFT: msg = down ? PLAT_WM_LBUTTONDOWN : PLAT_WM_LBUTTONUP; vk = 1; break;
    case SDL_BUTTON_RIGHT: msg = down ? PLAT_WM_RBUTTONDOWN : PLAT_WM_RBUTTONUP; vk = 2; break;
    case SDL_BUTTON_MIDDLE: msg = down ? PLAT_WM_MBUTTONDOWN : PLAT_WM_MBUTTONUP; vk = 4; break;
    default: return;
  }
  PlatSetVirtualKeyState(vk, down);
  PlatPostMessage(h, msg, 0, ClientPoint(w, e.x, e.y));
}

void TranslateWindowEvent(PlatWindowObject* w, PlatWindow h, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      PlatPostMessage(h, PLAT_WM_CLOSE, 0, 0);
      break;
    // Activation and size changes are sent messages on Windows: they reach
    // the window procedure from inside the next Peek, before posted ones.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      PlatQueueSentMessage(h, PLAT_WM_ACTIVATEAPP, 1, 0);
      PlatQueueSentMessage(h, PLAT_WM_ACTIVATE, PLAT_WA_ACTIVE, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      PlatQueueSentMessage(h, PLAT_WM_ACTIVATE, PLAT_WA_INACTIVE, 0);
      PlatQueueSentMessage(h, PLAT_WM_ACTIVATEAPP, 0, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w->minimized = 1;
      PlatQueueSentMessage(h, PLAT_WM_SIZE, PLAT_SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      w->minimized = 0;
      PlatQueueSentMessage(h, PLAT_WM_SIZE, PLAT_SIZE_RESTORED, PackPoint(w->width, w->height));
      PlatInvalidateRect(h, nullptr);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      PlatInvalidateRect(h, nullptr);
      break;
    case SDL_WINDOWEVENT_MOVED:
      w->x = e.data1;
      w->y = e.data2;
      PlatPostMessage(h, PLAT_WM_MOVE, 0, PackPoint(e.data1, e.data2));
      break;
    default:
      break;
  }
}
int Create(PlatWindowObject* w) {
  if (!EnsureVideo()) return 0;
  std::string lock = LockPath(w->className.c_str());
  int fd = InstanceLockAcquire(lock);
  if (fd == -1) return 0;   // another process holds this class on this desktop
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (IsFullScreenStyle(w->style)) flags |= SDL_WINDOW_FULLSCREEN;
  std::string title = PlatTextToUtf8(w->title.c_str());
  const uint32_t gl = SdlGlWindowFlags();
  SDL_Window* win = SDL_CreateWindow(title.c_str(), w->x, w->y, w->width, w->height, flags | gl);
  // No OpenGL on this display: the window without it, and the device's
  // start names the missing step and falls back to software.
  if (!win && gl) win = SDL_CreateWindow(title.c_str(), w->x, w->y, w->width, w->height, flags);
  if (!win) {
    InstanceLockRelease(fd, lock);
    return 0;
  }
  SdlWindowRecord* record = new SdlWindowRecord;
  record->window = win;
  record->lockFd = fd;
  record->lockPath = lock;
  w->native = record;
  InstallXErrorFilter(win);
  return 1;
}

void Created(PlatWindowObject*) {}

void Destroy(PlatWindowObject* w) {
  SdlWindowRecord* record = Record(w);
  if (!record) return;
  if (record->window) {
    SdlPresentForgetWindow(record->window);
    SdlGlForgetWindow(record->window);
    DestroyXWindowQuietly(record->window);
  }
  w->native = nullptr;
  SDL_PumpEvents();
  InstanceLockRelease(record->lockFd, record->lockPath);   // the class is free again
  delete record;
}

void Show(PlatWindowObject* w, int command) {
  if (!Win(w)) return;
  switch (command) {
    case PLAT_SW_HIDE: SDL_HideWindow(Win(w)); break;
    case PLAT_SW_MINIMIZE: SDL_MinimizeWindow(Win(w)); break;
    case PLAT_SW_RESTORE: SDL_RestoreWindow(Win(w)); break;
    default: SDL_ShowWindow(Win(w)); break;
  }
}

void SetTitle(PlatWindowObject* w) {
  if (!Win(w)) return;
  std::string title = PlatTextToUtf8(w->title.c_str());
  SDL_SetWindowTitle(Win(w), title.c_str());
}

void ApplyGeometry(PlatWindowObject* w, int topmost) {
  if (!Win(w)) return;
  bool full = IsFullScreenStyle(w->style);
  if (!full) {
    SDL_SetWindowFullscreen(Win(w), 0);
    SDL_SetWindowBordered(Win(w), SDL_TRUE);
    SDL_SetWindowSize(Win(w), w->width, w->height);
    SDL_SetWindowPosition(Win(w), w->x, w->y);
  } else {
    SDL_SetWindowSize(Win(w), w->width, w->height);
    SDL_SetWindowFullscreen(Win(w), SDL_WINDOW_FULLSCREEN);
  }
#if SDL_VERSION_ATLEAST(2, 0, 16)
  if (topmost != 0) SDL_SetWindowAlwaysOnTop(Win(w), topmost > 0 ? SDL_TRUE : SDL_FALSE);
#else
  (void)topmost;
#endif
}

void PumpEvents(PlatWindowObject* w) {
  if (!w) return;
  PlatWindow h = PlatWindowHandle(w);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        PlatPostMessage(h, PLAT_WM_CLOSE, 0, 0);
        break;
      case SDL_SYSWMEVENT:
        if (IsOwnWindowDestroyed(w, e.syswm.msg)) PlatPostMessage(h, PLAT_WM_CLOSE, 0, 0);
        break;
      case SDL_WINDOWEVENT:
        TranslateWindowEvent(w, h, e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        PostKey(h, e.key);
        break;
      case SDL_TEXTINPUT:
        SdlImeText(h, e.text.text);
        break;
      case SDL_TEXTEDITING:
        SdlImeEditing(h, e.edit.text, e.edit.start);
        break;
      case SDL_MOUSEMOTION:
        PlatPostMessage(h, PLAT_WM_MOUSEMOVE, 0, ClientPoint(w, e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        PostButton(w, h, e.button);
        break;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.y) PlatPostMessage(h, PLAT_WM_MOUSEWHEEL, static_cast<uintptr_t>((e.wheel.y * 120) & 0xFFFF) << 16, 0);
        if (e.wheel.x) PlatPostMessage(h, PLAT_WM_MOUSEHWHEEL, static_cast<uintptr_t>((e.wheel.x * 120) & 0xFFFF) << 16, 0);
        break;
      }
      default:
        break;
    }
  }
}

int ForeignWindowExists(const char* className) {
  if (!EnsureVideo()) return 0;   // the desktop is known once video runs
  return InstanceLockHeld(LockPath(className)) ? 1 : 0;
}

int GetDesktopMode(int* width, int* height, int* bits) {
  if (!EnsureVideo()) return 0;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
  if (width) *width = m.w;
  if (height) *height = m.h;
  // Colour bits are the storage size: a 24-bit-depth X screen keeps
  // 32 bits per pixel.
  int bytes = SDL_BYTESPERPIXEL(m.format);
  if (bits) *bits = bytes ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(m.format));
  return 1;
}

int EnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh) {
  if (!EnsureVideo() || index < 0) return 0;
  int n = SDL_GetNumDisplayModes(0);
  if (index >= n) return 0;
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(0, index, &m) != 0) return 0;
  *width = m.w;
  *height = m.h;
  int bytes = SDL_BYTESPERPIXEL(m.format);
  *bits = bytes ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(m.format));
  if (refresh) *refresh = m.refresh_rate;
  return 1;
}

int ChangeDisplayMode(PlatWindowObject* w, int width, int height, int bits, int refresh) {
  if (!w || !Win(w)) return -1;
  SDL_DisplayMode want = {0, width, height, refresh, nullptr};
  want.format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_DisplayMode got;
  if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != width || got.h != height) return -1;
  if (SDL_SetWindowDisplayMode(Win(w), &got) != 0) return -1;
  return SDL_SetWindowFullscreen(Win(w), SDL_WINDOW_FULLSCREEN) == 0 ? 0 : -1;
}

int RestoreDisplayMode(PlatWindowObject* w) {
  if (!w || !Win(w)) return 0;
  return SDL_SetWindowFullscreen(Win(w), 0) == 0 ? 0 : -1;
}

int RefreshRate() {
  if (!EnsureVideo()) return 60;
  SDL_DisplayMode m;
  if (SDL_GetCurrentDisplayMode(0, &m) != 0 || m.refresh_rate <= 0) return 60;
  return m.refresh_rate;
}

int GetCursorPos(int* x, int* y) {
  SDL_GetGlobalMouseState(x, y);
  return 1;
}

void ShowCursor(int show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

// SDL's text input stays on whatever the switch says: its text events carry
// what the keyboard's own layout and modifiers type (an AZERTY 'é', a
// dead-key accent), which key codes alone cannot tell. The switch decides
// whether compositions of an input method reach the engine.
void EnableTextInput(int enable) {
  SdlSetImeEnabled(enable);
  if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void Raise(PlatWindowObject* w) {
  if (Win(w)) SDL_RaiseWindow(Win(w));
}
}  // namespace

const PlatWindowService kSdlWindowService = {
    1,   // exposure and restores damage the window
    Create,          Created,          Destroy,           ForeignWindowExists, Show,
    SetTitle,        ApplyGeometry,    Raise,             PumpEvents,          GetCursorPos,
    ShowCursor,      EnableTextInput,  GetDesktopMode,    EnumDisplayModes,    ChangeDisplayMode,
    RestoreDisplayMode, RefreshRate,
};

SDL_Window* SdlWindowOf(PlatWindow window) {
  SdlWindowRecord* record = static_cast<SdlWindowRecord*>(PlatWindowNative(window));
  return record ? record->window : nullptr;
}

void SdlSetScreenSaverEnabled(int enabled) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (enabled) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}
