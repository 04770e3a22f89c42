// The window and its message queue, in the shape of the Win32 calls the
// engine's window code is written against: a window class whose name is the
// window's identity, one top-level window, a per-thread queue of WM_
// messages with Peek/Translate/Dispatch, sent (non-queued) messages, window
// timers, FindWindow. The queue is shared code (platform/posix); each backend
// adds its window and events through its window table (platform/services.h).
#pragma once
#include <cstdint>

using PlatWindow = intptr_t;                 // 0: none
using PlatWndProc = intptr_t (*)(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct PlatMsg {
  PlatWindow window;                          // 0 for a thread message
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;                              // milliseconds clock at posting
};
struct PlatRect {
  int left, top, right, bottom;
};

// Messages (Win32 numbering).
constexpr uint32_t PLAT_WM_NULL = 0x0000, PLAT_WM_CREATE = 0x0001, PLAT_WM_DESTROY = 0x0002, PLAT_WM_MOVE = 0x0003,
                   PLAT_WM_SIZE = 0x0005, PLAT_WM_ACTIVATE = 0x0006, PLAT_WM_SETFOCUS = 0x0007, PLAT_WM_KILLFOCUS = 0x0008,
                   PLAT_WM_PAINT = 0x000F, PLAT_WM_CLOSE = 0x0010, PLAT_WM_QUIT = 0x0012, PLAT_WM_ERASEBKGND = 0x0014,
                   PLAT_WM_ACTIVATEAPP = 0x001C, PLAT_WM_SETCURSOR = 0x0020, PLAT_WM_DISPLAYCHANGE = 0x007E,
                   PLAT_WM_NCHITTEST = 0x0084, PLAT_WM_KEYDOWN = 0x0100, PLAT_WM_KEYUP = 0x0101, PLAT_WM_CHAR = 0x0102,
                   PLAT_WM_SYSKEYDOWN = 0x0104, PLAT_WM_SYSKEYUP = 0x0105, PLAT_WM_SYSCHAR = 0x0106,
                   PLAT_WM_IME_STARTCOMPOSITION = 0x010D, PLAT_WM_IME_ENDCOMPOSITION = 0x010E,
                   PLAT_WM_IME_COMPOSITION = 0x010F, PLAT_WM_SYSCOMMAND = 0x0112, PLAT_WM_TIMER = 0x0113,
                   PLAT_WM_MOUSEMOVE = 0x0200, PLAT_WM_LBUTTONDOWN = 0x0201, PLAT_WM_LBUTTONUP = 0x0202,
                   PLAT_WM_RBUTTONDOWN = 0x0204, PLAT_WM_RBUTTONUP = 0x0205, PLAT_WM_MBUTTONDOWN = 0x0207,
                   PLAT_WM_MBUTTONUP = 0x0208, PLAT_WM_MOUSEWHEEL = 0x020A, PLAT_WM_MOUSEHWHEEL = 0x020E,
                   PLAT_WM_MOVING = 0x0216, PLAT_WM_IME_SETCONTEXT = 0x0281, PLAT_WM_IME_NOTIFY = 0x0282,
                   PLAT_MM_MCINOTIFY = 0x03B9, PLAT_WM_USER = 0x0400;
constexpr uintptr_t PLAT_SIZE_RESTORED = 0, PLAT_SIZE_MINIMIZED = 1, PLAT_SIZE_MAXIMIZED = 2;
constexpr uintptr_t PLAT_WA_INACTIVE = 0, PLAT_WA_ACTIVE = 1, PLAT_WA_CLICKACTIVE = 2;
constexpr uintptr_t PLAT_SC_SCREENSAVE = 0xF140, PLAT_SC_MONITORPOWER = 0xF170;
constexpr intptr_t PLAT_HTMENU = 5;
constexpr int PLAT_SW_HIDE = 0, PLAT_SW_SHOW = 5, PLAT_SW_MINIMIZE = 6, PLAT_SW_RESTORE = 9;
// Window styles the engine passes; the backends read PLAT_WS_POPUP-only as
// full-screen and anything with a caption as a normal window.
constexpr uint32_t PLAT_WS_POPUP = 0x80000000u, PLAT_WS_VISIBLE = 0x10000000u, PLAT_WS_CAPTION = 0x00C00000u,
                   PLAT_WS_SYSMENU = 0x00080000u, PLAT_WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t PLAT_WS_EX_TOPMOST = 0x8, PLAT_WS_EX_WINDOWEDGE = 0x100, PLAT_WS_EX_CLIENTEDGE = 0x200;

// ---- classes and windows --------------------------------------------------
int PlatRegisterClass(const char* className, PlatWndProc proc);   // 1 / 0 (already registered)
int PlatUnregisterClass(const char* className);                   // 1 / 0
// Sizes are the outer size; the backends have no frame of their own, so
// outer size and client size agree. The window starts hidden. The calling
// thread owns it and receives its messages.
PlatWindow PlatCreateWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle,
                            int x, int y, int width, int height);
// Sends PLAT_WM_DESTROY to the window procedure, then the window is gone and
// FindWindow no longer finds it.
int PlatDestroyWindow(PlatWindow window);
int PlatIsWindow(PlatWindow window);
// A window of that class: this process's own, or (SDL backend) one held by
// another process, answered as PLAT_FOREIGN_WINDOW.
constexpr PlatWindow PLAT_FOREIGN_WINDOW = -2;
PlatWindow PlatFindWindow(const char* className);
int PlatShowWindow(PlatWindow window, int command);
int PlatSetWindowText(PlatWindow window, const char* cp932Title);
int PlatSetWindowStyle(PlatWindow window, uint32_t style, uint32_t exStyle);
// Frame of a style: what AdjustWindowRectEx adds around a client area.
void PlatAdjustWindowRect(PlatRect* rect, uint32_t style, uint32_t exStyle);
int PlatGetClientRect(PlatWindow window, PlatRect* rect);   // (0, 0, width, height)
int PlatGetWindowRect(PlatWindow window, PlatRect* rect);   // screen coordinates
int PlatClientToScreen(PlatWindow window, int* x, int* y);
// insertAfter: 0 keep the z-order, 1 top-most, -1 not top-most.
int PlatSetWindowPos(PlatWindow window, int insertAfter, int x, int y, int width, int height, int move, int size);
int PlatBringToForeground(PlatWindow window);
// Marks an area (null: all) for repainting; the queue then delivers PLAT_WM_PAINT.
int PlatInvalidateRect(PlatWindow window, const PlatRect* rect);
// PLAT_WM_PAINT's update area; EndPaint validates it.
int PlatBeginPaint(PlatWindow window, PlatRect* update);
int PlatEndPaint(PlatWindow window);

// ---- the message queue ----------------------------------------------------
// Sent messages pending for the thread are delivered to their window
// procedure first (inside the call); then a posted message is returned.
// filter 0: any message of the thread; -1: thread messages only; else that
// window's. Returns 1 when a message was found.
int PlatPeekMessage(PlatMsg* msg, PlatWindow filter, int remove);
int PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);   // 1 / 0
void PlatPostQuitMessage(int exitCode);
// On the owner thread the window procedure runs at once; from another
// thread the message is queued as a sent message and this returns 0.
intptr_t PlatSendMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a message that the owner thread's next Peek delivers straight to
// the window procedure, as Windows does with activation and size messages.
int PlatQueueSentMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int PlatTranslateMessage(const PlatMsg* msg);
intptr_t PlatDispatchMessage(const PlatMsg* msg);
intptr_t PlatDefWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// PLAT_WM_TIMER every ms milliseconds of the (virtual, headless) clock. 1 / 0.
int PlatSetTimer(PlatWindow window, uintptr_t id, int ms);
int PlatKillTimer(PlatWindow window, uintptr_t id);
int PlatPendingMessageCount();                // posted messages queued for this thread

// ---- input state ----------------------------------------------------------
// 256 bytes by Windows virtual-key code, 0x80 while held (mouse buttons at
// 1, 2 and 4; generic shift/control/alt at 0x10-0x12 follow either side).
// 0 on success, -1 without a buffer.
int PlatGetKeyboardState(unsigned char keys[256]);
// Both backends call this when a key or button changes.
void PlatSetVirtualKeyState(int vk, int down);
// Running totals by virtual key of the up-to-down and down-to-up changes
// since the process started (they wrap at 2^32; take differences).
int PlatGetKeyTransitionCounts(uint32_t presses[256], uint32_t releases[256]);
int PlatGetCursorPos(int* x, int* y);         // screen coordinates
int PlatShowCursor(int show);                 // the display count after the change
// The input method on or off; typed characters arrive as PLAT_WM_CHAR bytes
// either way.
void PlatEnableTextInput(int enable);
// Typed text (UTF-8) as PLAT_WM_CHAR messages, one per byte of the API's
// encoding: every backend types through this, so a character the code page
// lacks becomes '?' on every path.
void PlatPostTypedText(PlatWindow window, const char* utf8);

// ---- display --------------------------------------------------------------
int PlatGetDesktopMode(int* width, int* height, int* bits);
// The system settings that name the display a window opens on, for the
// report of a start that found none ("DISPLAY=:0, WAYLAND_DISPLAY=").
// The length written (cut to size - 1).
int PlatDescribeDisplay(char* out, int size);
// Modes of 16 bits or more, index from 0. 1 / 0 past the end.
int PlatEnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh);
// Full-screen mode change (0 / -1); PlatRestoreDisplayMode goes back.
int PlatChangeDisplayMode(int width, int height, int bits, int refresh);
int PlatRestoreDisplayMode();
int PlatGetRefreshRate();                     // Hz; 60 when unknown
