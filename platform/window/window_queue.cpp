// Window classes, windows, per-thread message queues, sent messages, window
// timers and the key-state array: the part of the window service every
// backend shares. What a backend adds (a real window, its events, the
// display) it does through its window table.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/window/window_internal.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace {
// Each thread that touches the queue gets one of these, made on first use by `queues[thread]`.
// Posted messages wait for Peek. Sent messages are delivered ahead of them. The quit request is a
// flag rather than an entry, so repeated quit posts collapse into one, carrying the last exit
// code.
struct ThreadQueue {
  std::deque<PlatMsg> posted;
  std::deque<PlatMsg> sent;
  int quitPosted = 0;
  int quitCode = 0;
};
// A timer keyed by window and id. `due` is a value of `PlatMilliseconds` at which the next
// `PLAT_WM_TIMER` becomes available. `queued` is set to 0 when a posted timer message for it is
// removed.
struct TimerEntry {
  PlatWindow window;
  uintptr_t id;
  int period;
  int due;
  int queued;
};
// All shared window state, behind one recursive mutex. Being recursive, it lets a locked function
// call another that locks again, such as `PlatDefWindowProc` into `PlatDestroyWindow`, or
// `PlatEndPaint` into `PlatIsWindow`.
struct WindowState {
  std::recursive_mutex lock;
  std::map<std::string, PlatWndProc> classes;
  std::vector<PlatWindowObject*> windows;
  std::map<int, ThreadQueue> queues;
  std::vector<TimerEntry> timers;
  int cursorCount = 0;
};
WindowState& State() {
  static WindowState* s = new WindowState;   // outlives static destructors
  return *s;
}
// Key state by virtual-key code, 0x80 while held. It is atomic and outside the mutex, so backends
// can update it from their event code without taking the lock.
std::atomic<unsigned char> g_keys[256];
// Every change of every key, counted as it happens: a tap that goes down
// and up between two reads of g_keys still counts once each way.
std::atomic<uint32_t> g_presses[256], g_releases[256];

// A handle is accepted only if it matches a live window's address, so a handle that is destroyed
// or made up returns null instead of being dereferenced. The search is linear and needs the caller
// to hold the lock.
PlatWindowObject* Obj(PlatWindow w) {
  for (PlatWindowObject* o : State().windows)
    if (reinterpret_cast<PlatWindow>(o) == w) return o;
  return nullptr;
}

const PlatWindowService& Backend() { return *PlatGetServices().window; }

// What a display that answers nothing is taken to be.
constexpr int kFallbackDesktopWidth = 1024, kFallbackDesktopHeight = 768, kFallbackDesktopBits = 32;

// Example: with filter -1, a message for a window is skipped and a thread message (window 0)
// matches. With filter 0, both match.
bool Matches(const PlatMsg& m, PlatWindow filter) {
  if (filter == 0) return true;
  if (filter == -1) return m.window == 0;
  return m.window == filter;
}

// Posted message, quit, paint, timer: the order Windows hands them out.
bool TakeGenerated(int thread, PlatMsg* out, PlatWindow filter, int remove) {
  // `operator[]` creates an empty queue for a thread that has never posted, so the lookup cannot
  // fail.
  WindowState& s = State();
  ThreadQueue& q = s.queues[thread];
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter)) continue;
    *out = *it;
    if (remove) {
      // A removed timer message clears its timer's `queued` mark, matched by window and id
      // (`wParam`).
      if (it->message == PLAT_WM_TIMER)
        for (TimerEntry& t : s.timers)
          if (t.window == it->window && t.id == it->wParam) t.queued = 0;
      q.posted.erase(it);
    }
    return true;
  }
  // The quit flag answers only filters 0 and -1, because a window filter is always positive here.
  if (q.quitPosted && filter <= 0) {
    *out = {0, PLAT_WM_QUIT, static_cast<uintptr_t>(q.quitCode), 0, static_cast<uint32_t>(PlatMilliseconds())};
    if (remove) q.quitPosted = 0;
    return true;
  }
  for (PlatWindowObject* o : s.windows) {
    PlatWindow h = reinterpret_cast<PlatWindow>(o);
    // Paint is offered only to the owner thread, and never to a thread-only filter.
    if (o->ownerThread != thread || !o->invalid || (filter > 0 && filter != h) || filter == -1) continue;
    *out = {h, PLAT_WM_PAINT, 0, 0, static_cast<uint32_t>(PlatMilliseconds())};
    // The paint is not removed even when `remove` is set. A procedure that never calls
    // `PlatBeginPaint` (directly or through `PlatDefWindowProc`) gets the same `PLAT_WM_PAINT` on
    // every Peek.
    return true;   // PLAT_WM_PAINT stays until BeginPaint validates
  }
  int now = PlatMilliseconds();
  for (TimerEntry& t : s.timers) {
    PlatWindowObject* o = Obj(t.window);
    if (!o || o->ownerThread != thread || (filter > 0 && filter != t.window) || filter == -1) continue;
    // Example: period 16 set at 1000 gives due 1016. A Peek at 1010 skips the timer. One at 1020
    // delivers it and moves due to 1036, which counts from now rather than from 1016, so late
    // ticks are not made up.
    if (now - t.due < 0) continue;
    *out = {t.window, PLAT_WM_TIMER, t.id, 0, static_cast<uint32_t>(now)};
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

// The first window the thread owns is found under the lock. The backend pump then runs without the
// lock, and its events re-enter through the locked post and queue calls. `first` is null for a
// thread with no window.
void PumpBackend(int thread) {
  PlatWindowObject* first = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    for (PlatWindowObject* o : State().windows)
      if (o->ownerThread == thread) {
        first = o;
        break;
      }
  }
  Backend().pumpEvents(first);
}

// This is the oldest live window of any thread. The display-mode calls hand it to the backend.
PlatWindowObject* FirstWindow() {
  return State().windows.empty() ? nullptr : State().windows.front();
}
}  // namespace

// ---- classes and windows --------------------------------------------------
int PlatRegisterClass(const char* className, PlatWndProc proc) {
  if (!className || !proc) return 0;
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  // `emplace` leaves an existing entry alone, so a second registration of the same name returns 0
  // and keeps the first procedure.
  return State().classes.emplace(className, proc).second ? 1 : 0;
}

int PlatUnregisterClass(const char* className) {
  if (!className) return 0;
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  for (PlatWindowObject* o : State().windows)
    if (o->className == className) return 0;   // still in use, as on Windows
  return State().classes.erase(className) ? 1 : 0;
}

PlatWindow PlatCreateWindow(const char* className, const char* title, uint32_t style, uint32_t exStyle, int x,
                            int y, int width, int height) {
  if (!className) return 0;
  PlatWindowObject* o;
  {
    // The class's procedure is copied into the window at creation. Unregistering the class later
    // cannot leave the window without one, and unregistering is refused while such windows exist
    // anyway.
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    auto cls = State().classes.find(className);
    if (cls == State().classes.end()) return 0;
    o = new PlatWindowObject;
    o->className = className;
    o->title = title ? title : "";
    o->proc = cls->second;
    o->ownerThread = PlatThreadId();
    o->style = style;
    o->exStyle = exStyle;
    o->x = x;
    o->y = y;
    // Sizes below 1 become 1, so a window is never zero or negative in either direction.
    o->width = width < 1 ? 1 : width;
    o->height = height < 1 ? 1 : height;
  }
  // The backend sees the record before it is listed. If creation fails, the record is freed and no
  // handle ever existed.
  if (!Backend().create(o)) {
    delete o;
    return 0;
  }
  PlatWindow h = reinterpret_cast<PlatWindow>(o);
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    // The window is listed before `PLAT_WM_CREATE` so that calls from inside the procedure find it
    // through `Obj`.
    State().windows.push_back(o);
  }
  // `PLAT_WM_CREATE` and the backend's `created` hook run without the lock, so the procedure may
  // call back into the queue.
  o->proc(h, PLAT_WM_CREATE, 0, 0);
  Backend().created(o);
  return h;
}

int PlatDestroyWindow(PlatWindow window) {
  PlatWindowObject* o;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    o = Obj(window);
    if (!o) return 0;
  }
  // `PLAT_WM_DESTROY` runs while the window is still listed, so the procedure can still use its
  // handle.
  o->proc(window, PLAT_WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    WindowState& s = State();
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), o), s.windows.end());
    // The window's timers and every queued posted or sent message addressed to it are dropped from
    // all threads' queues. Nothing is left that would later name the freed record.
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [window](const TimerEntry& t) { return t.window == window; }),
                   s.timers.end());
    for (auto& [thread, q] : s.queues) {
      (void)thread;
      q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                    [window](const PlatMsg& m) { return m.window == window; }),
                     q.posted.end());
      q.sent.erase(std::remove_if(q.sent.begin(), q.sent.end(),
                                  [window](const PlatMsg& m) { return m.window == window; }),
                   q.sent.end());
    }
  }
  // The backend's destroy runs after the record is unlisted and before it is freed.
  Backend().destroy(o);
  delete o;
  return 1;
}

int PlatIsWindow(PlatWindow window) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return Obj(window) ? 1 : 0;
}

PlatWindow PlatFindWindow(const char* className) {
  if (!className) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    for (PlatWindowObject* o : State().windows)
      if (o->className == className) return reinterpret_cast<PlatWindow>(o);
  }
  // The local windows are checked first. Only when none has the class is the backend asked about
  // another process.
  if (Backend().foreignWindowExists(className)) return PLAT_FOREIGN_WINDOW;
  return 0;
}

int PlatShowWindow(PlatWindow window, int command) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  // The return is the visibility before the call. Minimize leaves `visible` unchanged, so it
  // returns the current visibility.
  int wasVisible = o->visible;
  if (command == PLAT_SW_HIDE) {
    o->visible = 0;
  } else if (command == PLAT_SW_MINIMIZE) {
    o->minimized = 1;
  } else {
    o->visible = 1;
    if (command == PLAT_SW_RESTORE) o->minimized = 0;
    // A window that is never damaged never asks for a paint: every
    // presentation it sees is one the program made.
    if (Backend().tracksDamage) {
      // The whole client area is marked for repainting on each show, so a backend that tracks
      // damage gets a `PLAT_WM_PAINT` after it.
      o->invalid = 1;
      o->invalidRect = {0, 0, o->width, o->height};
    }
    o->shownOnce = 1;
  }
  Backend().show(o, command);
  return wasVisible;
}

int PlatSetWindowText(PlatWindow window, const char* cp932Title) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  o->title = cp932Title ? cp932Title : "";
  Backend().setTitle(o);
  return 1;
}

int PlatSetWindowStyle(PlatWindow window, uint32_t style, uint32_t exStyle) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  o->style = style;
  o->exStyle = exStyle;
  // Changing the style does not change the stored size. The backend applies it with `insertAfter`
  // 0, which keeps the z-order.
  Backend().applyGeometry(o, 0);
  return 1;
}

// The backends draw no frame, so the rectangle comes back as it went in.
void PlatAdjustWindowRect(PlatRect*, uint32_t, uint32_t) {}

int PlatGetClientRect(PlatWindow window, PlatRect* rect) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o || !rect) return 0;
  *rect = {0, 0, o->width, o->height};
  return 1;
}

int PlatGetWindowRect(PlatWindow window, PlatRect* rect) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o || !rect) return 0;
  *rect = {o->x, o->y, o->x + o->width, o->y + o->height};
  return 1;
}

// The client origin equals the window origin because no frame is added. Example: window at (100,
// 50), client point (10, 10) becomes (110, 60).
int PlatClientToScreen(PlatWindow window, int* x, int* y) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o || !x || !y) return 0;
  *x += o->x;
  *y += o->y;
  return 1;
}

int PlatSetWindowPos(PlatWindow window, int insertAfter, int x, int y, int width, int height, int move, int size) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  if (move) {
    o->x = x;
    o->y = y;
  }
  // A resize needs both sizes positive. Otherwise the old size stays even when `size` is set.
  if (size && width > 0 && height > 0) {
    o->width = width;
    o->height = height;
  }
  // `insertAfter` 1 sets the top-most bit and -1 clears it. Any other value keeps the bit.
  if (insertAfter == 1) o->exStyle |= PLAT_WS_EX_TOPMOST;
  if (insertAfter == -1) o->exStyle &= ~PLAT_WS_EX_TOPMOST;
  Backend().applyGeometry(o, insertAfter);
  return 1;
}

int PlatBringToForeground(PlatWindow window) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  Backend().raise(o);
  return 1;
}

int PlatInvalidateRect(PlatWindow window, const PlatRect* rect) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  // A backend that does not track damage never gets paint requests, though the call still reports
  // success.
  if (!Backend().tracksDamage) return 1;
  PlatRect r = rect ? *rect : PlatRect{0, 0, o->width, o->height};
  // A second area while one is pending widens to their bounding box. Example: (0,0,10,10) then
  // (5,5,20,20) gives (0,0,20,20).
  if (o->invalid) {
    o->invalidRect.left = std::min(o->invalidRect.left, r.left);
    o->invalidRect.top = std::min(o->invalidRect.top, r.top);
    o->invalidRect.right = std::max(o->invalidRect.right, r.right);
    o->invalidRect.bottom = std::max(o->invalidRect.bottom, r.bottom);
  } else {
    o->invalidRect = r;
  }
  o->invalid = 1;
  return 1;
}

int PlatBeginPaint(PlatWindow window, PlatRect* update) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  // With nothing pending, the update area is empty, and BeginPaint clears the pending paint.
  o->paintRect = o->invalid ? o->invalidRect : PlatRect{0, 0, 0, 0};
  o->invalid = 0;
  if (update) *update = o->paintRect;
  return 1;
}

// Validation already happened in `PlatBeginPaint`, so this only reports whether the window is
// live.
int PlatEndPaint(PlatWindow window) { return PlatIsWindow(window); }

// ---- the message queue ----------------------------------------------------
int PlatPeekMessage(PlatMsg* msg, PlatWindow filter, int remove) {
  // Backend events are pumped first, so input they post can be returned by this same Peek.
  int thread = PlatThreadId();
  PumpBackend(thread);
  // Sent messages first, straight to their procedures, outside the lock.
  for (;;) {
    PlatMsg sent;
    PlatWindowObject* target;
    {
      std::lock_guard<std::recursive_mutex> lock(State().lock);
      ThreadQueue& q = State().queues[thread];
      // Sent messages are taken one at a time under the lock and delivered outside it. A procedure
      // that sends further messages to this thread has them delivered in the same loop.
      if (q.sent.empty()) break;
      sent = q.sent.front();
      q.sent.pop_front();
      target = Obj(sent.window);
    }
    // A sent message whose window has gone is dropped.
    if (target) target->proc(sent.window, sent.message, sent.wParam, sent.lParam);
  }
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatMsg found;
  // `msg` may be null, which lets the call test for a message without copying it.
  if (!TakeGenerated(thread, &found, filter, remove)) return 0;
  if (msg) *msg = found;
  return 1;
}

int PlatPostMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  int thread = PlatThreadId();
  // Window 0 posts a thread message to the caller's own queue. A window's message goes to its
  // owner's queue, and an unknown handle is refused.
  if (window != 0) {
    PlatWindowObject* o = Obj(window);
    if (!o) return 0;
    thread = o->ownerThread;
  }
  std::deque<PlatMsg>& posted = State().queues[thread].posted;
  // A pointer that moves again before its last move was taken moves once,
  // to the newer place, as on Windows: a fast mouse never floods the queue.
  if (message == PLAT_WM_MOUSEMOVE && !posted.empty() && posted.back().message == PLAT_WM_MOUSEMOVE &&
      posted.back().window == window) {
    // Example: moves to (10,10) then (30,40) before a Peek leave one `PLAT_WM_MOUSEMOVE` carrying
    // (30,40). It keeps the time of the first post.
    posted.back().wParam = wParam;
    posted.back().lParam = lParam;
    return 1;
  }
  posted.push_back({window, message, wParam, lParam, static_cast<uint32_t>(PlatMilliseconds())});
  return 1;
}

void PlatPostQuitMessage(int exitCode) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  ThreadQueue& q = State().queues[PlatThreadId()];
  q.quitPosted = 1;
  q.quitCode = exitCode;
}

intptr_t PlatSendMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  PlatWindowObject* o;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    o = Obj(window);
    if (!o) return 0;
    // From another thread, the message is queued for the owner without waiting for a result. It
    // has time 0, and the caller always gets 0.
    if (o->ownerThread != PlatThreadId()) {
      State().queues[o->ownerThread].sent.push_back({window, message, wParam, lParam, 0});
      return 0;
    }
  }
  // On the owner thread, the procedure runs directly without the lock, and its result is returned.
  return o->proc(window, message, wParam, lParam);
}

int PlatQueueSentMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  if (!o) return 0;
  State().queues[o->ownerThread].sent.push_back(
      {window, message, wParam, lParam, static_cast<uint32_t>(PlatMilliseconds())});
  return 1;
}

// Nothing is posted; the result only says whether the message was a key-down.
int PlatTranslateMessage(const PlatMsg* msg) {
  // Characters arrive as PLAT_WM_CHAR from the backends' text input already.
  return msg && (msg->message == PLAT_WM_KEYDOWN || msg->message == PLAT_WM_SYSKEYDOWN) ? 1 : 0;
}

intptr_t PlatDispatchMessage(const PlatMsg* msg) {
  // Thread messages (window 0) have no procedure and are not dispatched.
  if (!msg || msg->window == 0) return 0;
  PlatWindowObject* o;
  {
    std::lock_guard<std::recursive_mutex> lock(State().lock);
    o = Obj(msg->window);
    if (!o) return 0;
  }
  return o->proc(msg->window, msg->message, msg->wParam, msg->lParam);
}

intptr_t PlatDefWindowProc(PlatWindow window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case PLAT_WM_CLOSE:
      PlatDestroyWindow(window);
      return 0;
    // Validating here ends the pending paint, so the next Peek does not return the same
    // `PLAT_WM_PAINT` again.
    case PLAT_WM_PAINT:
      PlatBeginPaint(window, nullptr);
      PlatEndPaint(window);
      return 0;
    default:
      return 0;
  }
}

int PlatSetTimer(PlatWindow window, uintptr_t id, int ms) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  if (!Obj(window)) return 0;
  // Periods below 1 ms become 1. Setting an existing window and id pair restarts it with the new
  // period instead of adding a second timer.
  if (ms < 1) ms = 1;
  int due = PlatMilliseconds() + ms;
  for (TimerEntry& t : State().timers) {
    if (t.window == window && t.id == id) {
      t.period = ms;
      t.due = due;
      return 1;
    }
  }
  State().timers.push_back({window, id, ms, due, 0});
  return 1;
}

int PlatKillTimer(PlatWindow window, uintptr_t id) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  WindowState& s = State();
  auto it = std::find_if(s.timers.begin(), s.timers.end(),
                         [&](const TimerEntry& t) { return t.window == window && t.id == id; });
  if (it == s.timers.end()) return 0;
  s.timers.erase(it);
  // Killing a timer also removes its `PLAT_WM_TIMER` messages still posted in any queue.
  for (auto& [thread, q] : s.queues) {
    (void)thread;
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                  [&](const PlatMsg& m) {
                                    return m.window == window && m.message == PLAT_WM_TIMER && m.wParam == id;
                                  }),
                   q.posted.end());
  }
  return 1;
}

int PlatPendingMessageCount() {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  // Only posted entries count. The quit flag, pending paints, due timers and sent messages are not
  // included.
  return static_cast<int>(State().queues[PlatThreadId()].posted.size());
}

// ---- input state ----------------------------------------------------------
int PlatGetKeyboardState(unsigned char keys[256]) {
  if (!keys) return -1;
  for (int i = 0; i < 256; i++) keys[i] = g_keys[i].load(std::memory_order_relaxed);
  return 0;
}

void PlatSetVirtualKeyState(int vk, int down) {
  // Codes outside 1..255 are ignored, which keeps the arrays in bounds.
  if (vk <= 0 || vk > 255) return;
  // `exchange` returns the previous state, so each change counts as exactly one press or release.
  const unsigned char was = g_keys[vk].exchange(down ? 0x80 : 0, std::memory_order_relaxed);
  // An auto-repeat reports a held key down again: no new press.
  if (down && !was) g_presses[vk].fetch_add(1, std::memory_order_relaxed);
  if (!down && was) g_releases[vk].fetch_add(1, std::memory_order_relaxed);
  // The generic shift, control and alt keys follow either side.
  static const int pairs[3][3] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};
  for (const auto& p : pairs) {
    if (vk != p[1] && vk != p[2]) continue;
    // Example: left shift down then right shift down, then left shift up, leaves 0x10 at 0x80
    // until right shift is also released.
    bool any = g_keys[p[1]].load() || g_keys[p[2]].load();
    g_keys[p[0]].store(any ? 0x80 : 0);
  }
}

int PlatGetKeyTransitionCounts(uint32_t presses[256], uint32_t releases[256]) {
  if (!presses || !releases) return -1;
  for (int i = 0; i < 256; i++) {
    presses[i] = g_presses[i].load(std::memory_order_relaxed);
    releases[i] = g_releases[i].load(std::memory_order_relaxed);
  }
  return 0;
}

int PlatGetCursorPos(int* x, int* y) {
  if (!x || !y) return 0;
  // Null outputs are refused here. Otherwise the backend supplies both the position and the
  // result.
  return Backend().getCursorPos(x, y);
}

int PlatShowCursor(int show) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  // The count starts at 0 and the cursor shows while it is 0 or more. Example: hide gives -1
  // (hidden), then show gives 0 (shown again).
  State().cursorCount += show ? 1 : -1;
  Backend().showCursor(State().cursorCount >= 0);
  return State().cursorCount;
}

void PlatEnableTextInput(int enable) {
  Backend().enableTextInput(enable);
}

void PlatPostTypedText(PlatWindow window, const char* utf8) {
  if (!utf8) return;
  // The text is converted to the API's encoding before splitting. A character that takes two bytes
  // there becomes two `PLAT_WM_CHAR` messages, posted through `PlatPostMessage`, which refuses an
  // unknown window.
  const std::string text = PlatUtf8ToText(utf8);
  for (unsigned char c : text) PlatPostMessage(window, PLAT_WM_CHAR, c, 1);
}

// ---- display --------------------------------------------------------------
int PlatGetDesktopMode(int* width, int* height, int* bits) {
  // The call always reports success. If the backend cannot answer, the fallback mode is written to
  // each non-null output.
  if (Backend().getDesktopMode(width, height, bits)) return 1;
  if (width) *width = kFallbackDesktopWidth;
  if (height) *height = kFallbackDesktopHeight;
  if (bits) *bits = kFallbackDesktopBits;
  return 1;
}

int PlatEnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh) {
  return Backend().enumDisplayModes(index, width, height, bits, refresh);
}

int PlatChangeDisplayMode(int width, int height, int bits, int refresh) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  // The lock is held across the backend call, so the window passed cannot be destroyed during it.
  // The pointer is null when no window exists.
  return Backend().changeDisplayMode(FirstWindow(), width, height, bits, refresh);
}

int PlatRestoreDisplayMode() {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  return Backend().restoreDisplayMode(FirstWindow());
}

int PlatGetRefreshRate() { return Backend().refreshRate(); }

void* PlatWindowNative(PlatWindow window) {
  std::lock_guard<std::recursive_mutex> lock(State().lock);
  PlatWindowObject* o = Obj(window);
  // A null result covers both an unknown window and a backend that keeps no record.
  return o ? o->native : nullptr;
}
