// The mouse as a program reads it: the pointer where the last mouse message
// put it, the buttons from the key-state refresh, the wheel accumulators and
// the click log of the main window record. Positions are kept in client
// coordinates and turned into draw-surface coordinates when read, so a
// 320 x 240 screen shown on a 640 x 480 client, or a screen stretched onto
// a client of another size, reads in its own pixels.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/messages.h"
#include "platform/window.h"
#include "qvlib/graphics.h"
#include "qvlib/input.h"

MouseRecord Mouse;

namespace {

constexpr int kWheelDelta = 120;   // one notch, as the wheel messages count it

int SignedLow(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int SignedHigh(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// Client pixels to draw-surface pixels: the whole client shows the whole
// screen. Rounds towards minus infinity, so -1 stays outside.
void ClientToSurface(int cx, int cy, int* x, int* y) {
  int sw = 0, sh = 0, cw = 0, ch = 0;
  GetScreenState(&sw, &sh, nullptr);
  GetMainClientSize(&cw, &ch);
  auto scale = [](int v, int to, int from) {
    if (from <= 0 || to == from) return v;
    const long long n = static_cast<long long>(v) * to;
    return static_cast<int>(n >= 0 ? n / from : -((-n + from - 1) / from));
  };
  *x = scale(cx, sw, cw);
  *y = scale(cy, sh, ch);
}

int NeedsEngine(const char* call) {
  return LogFormat("%s はエンジンの起動後に呼んでください", call);
}

}  // namespace

void MouseInputOnMessage(unsigned message, intptr_t lParam) {
  switch (message) {
    case QV_WM_MOUSEMOVE:
    case QV_WM_LBUTTONDOWN:
    case QV_WM_LBUTTONUP:
    case QV_WM_RBUTTONDOWN:
    case QV_WM_RBUTTONUP:
    case QV_WM_MBUTTONDOWN:
    case QV_WM_MBUTTONUP:
      Mouse.x = SignedLow(lParam);
      Mouse.y = SignedHigh(lParam);
      Mouse.known = 1;
      break;
    default:
      break;
  }
}

void ResetMouseInput() { std::memset(&Mouse, 0, sizeof Mouse); }

extern "C" int GetMousePosition(int* x, int* y) {
  if (!EngineStarted || !GetMainWindowHandle()) {
    if (x) *x = 0;
    if (y) *y = 0;
    return NeedsEngine("GetMousePosition");
  }
  int cx = Mouse.x, cy = Mouse.y;
  // Before the first mouse message the system's pointer is asked once.
  if (!Mouse.known && GetCursorClientPos(&cx, &cy) != 0) cx = cy = 0;
  int sx, sy;
  ClientToSurface(cx, cy, &sx, &sy);
  if (x) *x = sx;
  if (y) *y = sy;
  return 0;
}

extern "C" int GetMouseButtons(void) {
  if (!IsInputStarted()) return 0;
  return (Input.mouseButtons[0] ? MOUSE_INPUT_LEFT : 0) | (Input.mouseButtons[1] ? MOUSE_INPUT_RIGHT : 0) |
         (Input.mouseButtons[2] ? MOUSE_INPUT_MIDDLE : 0);
}

extern "C" int TakeMouseWheel(int* vertical, int* horizontal) {
  // Whole notches only: a smooth wheel's part notch waits for the rest.
  const int v = MainWindow.wheel / kWheelDelta, h = MainWindow.hwheel / kWheelDelta;
  MainWindow.wheel -= v * kWheelDelta;
  MainWindow.hwheel -= h * kWheelDelta;
  if (vertical) *vertical = v;
  if (horizontal) *horizontal = h;
  return 0;
}

extern "C" int TakeMouseClick(int* button, int* x, int* y) {
  MainWindowRecord& W = MainWindow;
  if (W.clickCount <= 0) return 0;
  const auto click = W.clicks[0];
  std::memmove(&W.clicks[0], &W.clicks[1], sizeof W.clicks[0] * size_t(W.clickCount - 1));
  W.clickCount--;
  int sx, sy;
  ClientToSurface(click.x, click.y, &sx, &sy);
  if (button) *button = click.button;
  if (x) *x = sx;
  if (y) *y = sy;
  return 1;
}

extern "C" int SetMouseCursorVisible(int visible) {
  if (!GetMainWindowHandle()) return NeedsEngine("SetMouseCursorVisible");
  MainWindow.cursorVisible = visible ? 1 : 0;
  ApplyCursorVisibility();
  return 0;
}
