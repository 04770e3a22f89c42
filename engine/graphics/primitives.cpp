// The four shapes the public API draws, composed from the software
// renderer's rasterizers on the current target image.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwdraw.h"
#include "engine/soft/memimg.h"

namespace {

// Shared opening of every primitive: the target image to draw on, or null
// when nothing may be drawn (*result tells the caller what to return).
// On the hardware renderer *hw is set and a null target means "draw".
MEMIMG* Prologue(const char* call, int* result, bool* hw) {
  *result = 0;
  *hw = false;
  // Before the screen is set up, the value from LogNotStarted is returned.
  if (!ScreenSettings.Ready) {
    *result = LogNotStarted(call);
    return nullptr;
  }
  // On hardware, a closed device gives -1, and an empty draw area gives 0 with nothing drawn.
  if (RendererState.UseHardware) {
    if (!DeviceObjects.Open) {
      *result = -1;
      return nullptr;
    }
    if (DrawState.DrawAreaEmpty) return nullptr;
    WaitWhileInactive();
    *hw = RendererState.UseHardware && DeviceObjects.Open;
    return nullptr;
  }
  MEMIMG* target = GetSoftDrawTarget();
  if (!target) {
    *result = -1;
    return nullptr;
  }
  if (DrawState.DrawAreaEmpty) return nullptr;
  WaitWhileInactive();
  // Waiting pumps messages; a mode change there may have replaced the target.
  return GetSoftDrawTarget();
}

// The hardware draws, each inside the subtractive emulation over its box.
struct HwShape {
  int kind;                  // 0 line, 1 thick line, 2 rect, 3 circle, 4 triangle
  // Coordinates in call order: two corners for lines and rects, centre and radius for circles,
  // three vertices for triangles.
  int v[6];
  unsigned int color;
  int extra;                 // thickness or fill
};

int DrawHwShape(void* ctx) {
  auto* s = static_cast<HwShape*>(ctx);
  const int* v = s->v;
  switch (s->kind) {
    case 0: return HwDrawLine(v[0], v[1], v[2], v[3], s->color);
    case 1: return HwDrawThickLine(v[0], v[1], v[2], v[3], s->color, s->extra);
    case 2: return HwDrawRect(v[0], v[1], v[2], v[3], s->color, s->extra);
    case 3: return HwDrawCircle(v[0], v[1], v[2], s->color, s->extra);
    default: return HwDrawTriangle(v[0], v[1], v[2], v[3], v[4], v[5], s->color, s->extra);
  }
}

int Min3(int a, int b, int c) { return std::min(a, std::min(b, c)); }
int Max3(int a, int b, int c) { return std::max(a, std::max(b, c)); }

// The box bounds the subtractive emulation. The shape is copied into this frame, so the pointer
// stays valid for the whole call.
int RunHwShape(HwShape s, int x1, int y1, int x2, int y2) {
  return WithSubtractEmulation(x1, y1, x2, y2, DrawHwShape, &s);
}

int RoundToInt(double v) { return static_cast<int>(std::lround(v)); }

int ThickLine(int x1, int y1, int x2, int y2, unsigned int color, int t) {
  // An odd thickness on an axis-aligned line becomes a filled rect centred on the line. For
  // example, x1 = x2 = 10 with t = 3 covers x 9..11. An even thickness cannot centre on a pixel,
  // so it takes the general path.
  if (t & 1) {
    if (x1 == x2) return DrawRect(x1 - t / 2, y1, x1 - t / 2 + t, y2, color, 1);
    if (y1 == y2) return DrawRect(x1, y1 - t / 2, x2, y1 - t / 2 + t, color, 1);
  }
  int result;
  bool hw;
  MEMIMG* target = Prologue("DrawLineSeg", &result, &hw);
  if (hw) {
    HwShape s{1, {x1, y1, x2, y2, 0, 0}, color, t};
    // The box is widened by t + 1 on each side so the whole width fits inside it.
    return RunHwShape(s, std::min(x1, x2) - t - 1, std::min(y1, y2) - t - 1,
                      std::max(x1, x2) + t + 1, std::max(y1, y2) + t + 1);
  }
  if (!target) return result;
  // (dx, dy) is perpendicular to the line. For (0,0)-(10,0) with t = 4: dx = 0, dy = -10, len =
  // 10, giving nx = 0 and ny = -2. The corners are then (0,-2), (10,-2), (0,2) and (10,2).
  double dx = static_cast<double>(y2) - y1, dy = -(static_cast<double>(x2) - x1);
  double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return 0;   // a point has no direction to widen along
  double nx = dx / len * (t / 2.0), ny = dy / len * (t / 2.0);
  MemImgVertex c1{RoundToInt(x1 + nx), RoundToInt(y1 + ny), 0, 0};
  MemImgVertex c2{RoundToInt(x2 + nx), RoundToInt(y2 + ny), 0, 0};
  MemImgVertex c3{RoundToInt(x1 - nx), RoundToInt(y1 - ny), 0, 0};
  MemImgVertex c4{RoundToInt(x2 - nx), RoundToInt(y2 - ny), 0, 0};
  // The two triangles split the quad along the c2-c4 diagonal, and together they cover all of it.
  MemImgVertex a[3] = {c1, c2, c4};
  MemImgVertex b[3] = {c3, c4, c2};
  DrawTriangleMemImg(target, nullptr, a, 0, nullptr, color);
  DrawTriangleMemImg(target, nullptr, b, 0, nullptr, color);
  return 0;
}

}  // namespace

extern "C" int DrawLineSeg(int x1, int y1, int x2, int y2, unsigned int color, int thickness) {
  // A thickness of 1 or less draws a thin line.
  if (thickness > 1) return ThickLine(x1, y1, x2, y2, color, thickness);
  int result;
  bool hw;
  MEMIMG* target = Prologue("DrawLineSeg", &result, &hw);
  if (hw)
    return RunHwShape(HwShape{0, {x1, y1, x2, y2, 0, 0}, color, 0}, std::min(x1, x2),
                      std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
  if (!target) return result;
  DrawLineMemImg(target, x1, y1, x2, y2, color);
  return 0;
}

extern "C" int DrawRect(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  int result;
  bool hw;
  MEMIMG* target = Prologue("DrawRect", &result, &hw);
  if (hw)
    return RunHwShape(HwShape{2, {x1, y1, x2, y2, 0, 0}, color, fill}, std::min(x1, x2),
                      std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  if (!target) return result;
  if (fill) {
    int rect[4] = {x1, y1, x2, y2};
    DrawFillBoxMemImg(target, rect, color);
    return 0;
  }
  int32_t param = DrawState.BlendParam;
  // x2 and y2 are exclusive, so the outline runs along x2-1 and y2-1. For example, (0, 0, 4, 3)
  // gives edges at x 0 and 3 and at y 0 and 2.
  MemImgLine lines[4] = {
      {x1, y1, x2 - 1, y1, color, param},
      {x2 - 1, y1, x2 - 1, y2 - 1, color, param},
      {x2 - 1, y2 - 1, x1, y2 - 1, color, param},
      {x1, y2 - 1, x1, y1, color, param},
  };
  DrawLineSetMemImg(target, lines, 4);
  return 0;
}

extern "C" int DrawCircleShape(int x, int y, int r, unsigned int color, int fill) {
  int result;
  bool hw;
  MEMIMG* target = Prologue("DrawCircleShape", &result, &hw);
  if (hw) {
    // A negative radius draws nothing and returns 0. The check comes after the prologue, so a
    // not-started error is still reported.
    if (r < 0) return 0;
    return RunHwShape(HwShape{3, {x, y, r, 0, 0, 0}, color, fill ? 1 : 0}, x - r - 1, y - r - 1,
                      x + r + 1, y + r + 1);
  }
  if (!target) return result;
  if (r < 0) return 0;
  DrawCircleMemImg(target, x, y, r, color, fill ? 1 : 0);
  return 0;
}

extern "C" int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3,
                                 unsigned int color, int fill) {
  int result;
  bool hw;
  MEMIMG* target = Prologue("DrawTriangleShape", &result, &hw);
  if (hw)
    return RunHwShape(HwShape{4, {x1, y1, x2, y2, x3, y3}, color, fill == 1 ? 1 : 0},
                      Min3(x1, x2, x3), Min3(y1, y2, y3), Max3(x1, x2, x3), Max3(y1, y2, y3));
  if (!target) return result;
  if (fill == 1) {
    MemImgVertex v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
    DrawTriangleMemImg(target, nullptr, v, 0, nullptr, color);
    return 0;
  }
  int32_t param = DrawState.BlendParam;
  MemImgLine lines[3] = {
      {x1, y1, x2, y2, color, param},
      {x2, y2, x3, y3, color, param},
      {x3, y3, x1, y1, color, param},
  };
  DrawLineSetMemImg(target, lines, 3);
  return 0;
}
