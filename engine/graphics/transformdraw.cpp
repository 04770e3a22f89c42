// Scaled, rotated and mirrored image draws. Both renderers work from one
// description of the draw: an affine map from the source rectangle's pixel
// edges onto the target. The device draws each texture cell as a quad
// through that map, clipped by the viewport (the draw area); the software
// renderer hands the draw to its extend transfer when nothing turns and
// to its rotate transfer otherwise, at whole-pixel positions.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwdraw.h"
#include "engine/soft/memimg.h"

namespace {

// Target point = Origin + u * AxisU + v * AxisV for a point (u, v) of the
// source rectangle, in pixel-edge units (u from 0 to the source width).
struct AffineDraw {
  float OriginX, OriginY;
  float AxisUX, AxisUY;
  float AxisVX, AxisVY;
  void Map(float u, float v, float* x, float* y) const {
    *x = OriginX + u * AxisUX + v * AxisVX;
    *y = OriginY + u * AxisUY + v * AxisVY;
  }
};

struct SourceRect {
  int X, Y, Width, Height;   // inside the handle's image
};

// Whole pixels for the software renderer: the nearest edge.
int RoundEdge(float v) {
  double r = std::floor(static_cast<double>(v) + 0.5);
  if (r < -1e9) return -1000000000;
  if (r > 1e9) return 1000000000;
  return static_cast<int>(r);
}

// ---- device ----------------------------------------------------------------

struct HwAffineArgs {
  GraphHandle* g;
  SourceRect src;
  AffineDraw map;
  int trans;
};

int DrawHwAffine(void* ctx) {
  const auto* a = static_cast<const HwAffineArgs*>(ctx);
  GraphHandle* g = a->g;
  GraphMasterImage* m = g->Master;
  if (!m->TexCells || g->DrawCellCount <= 0) return 0;
  BeginSceneIfNeeded();
  int flags = (a->trans ? DSF_TRANS : 0) | DSF_IMAGE | (m->Request.Alpha ? DSF_ALPHA_CHANNEL : 0) |
              (m->Request.AlphaTest ? DSF_ALPHA_TEST : 0);
  const float sx1 = static_cast<float>(a->src.X), sy1 = static_cast<float>(a->src.Y);
  const float sx2 = sx1 + static_cast<float>(a->src.Width);
  const float sy2 = sy1 + static_cast<float>(a->src.Height);
  const uint32_t c = VertexBatch.Diffuse;
  const float z = DrawState.DrawZ;
  for (int i = 0; i < g->DrawCellCount; ++i) {
    const DrawCellLayout& d = g->DrawCells[i];
    const HwTextureCell& cell = m->TexCells[d.Cell];
    if (!cell.Texture) continue;
    // The part of this cell inside the source rectangle, with its texture
    // coordinates moved along in proportion.
    float x1 = d.X[0] > sx1 ? d.X[0] : sx1, x2 = d.X[1] < sx2 ? d.X[1] : sx2;
    float y1 = d.Y[0] > sy1 ? d.Y[0] : sy1, y2 = d.Y[1] < sy2 ? d.Y[1] : sy2;
    if (x1 >= x2 || y1 >= y2) continue;
    const float du = (d.U[1] - d.U[0]) / (d.X[1] - d.X[0]);
    const float dv = (d.V[1] - d.V[0]) / (d.Y[1] - d.Y[0]);
    const float u1 = d.U[0] + (x1 - d.X[0]) * du, u2 = d.U[0] + (x2 - d.X[0]) * du;
    const float v1 = d.V[0] + (y1 - d.Y[0]) * dv, v2 = d.V[0] + (y2 - d.Y[0]) * dv;
    // Corners on the target; the device puts pixel centres on whole numbers.
    float px[4], py[4];
    a->map.Map(x1 - sx1, y1 - sy1, &px[0], &py[0]);   // top-left
    a->map.Map(x2 - sx1, y1 - sy1, &px[1], &py[1]);   // top-right
    a->map.Map(x1 - sx1, y2 - sy1, &px[2], &py[2]);   // bottom-left
    a->map.Map(x2 - sx1, y2 - sy1, &px[3], &py[3]);   // bottom-right
    for (int k = 0; k < 4; ++k) {
      px[k] -= 0.5f;
      py[k] -= 0.5f;
    }
    ApplyDrawState(cell.Texture, flags);
    auto* v = static_cast<GpuVertex2DTex*>(
        ReserveBatchVertices(BATCH_TEXTURED, GPU_PT_TRIANGLELIST, 6));
    if (!v) return -1;
    v[0] = {px[0], py[0], z, 1.0f, c, u1, v1};
    v[1] = {px[1], py[1], z, 1.0f, c, u2, v1};
    v[2] = {px[2], py[2], z, 1.0f, c, u1, v2};
    v[3] = {px[1], py[1], z, 1.0f, c, u2, v1};
    v[4] = {px[3], py[3], z, 1.0f, c, u2, v2};
    v[5] = {px[2], py[2], z, 1.0f, c, u1, v2};
  }
  return 0;
}

int DrawAffineOnDevice(GraphHandle* g, const SourceRect& src, const AffineDraw& map, int trans) {
  if (!RendererState.UseHardware) return -1;
  // The box around the four corners bounds what the subtractive emulation inverts.
  float xs[4], ys[4];
  const float w = static_cast<float>(src.Width), h = static_cast<float>(src.Height);
  map.Map(0, 0, &xs[0], &ys[0]);
  map.Map(w, 0, &xs[1], &ys[1]);
  map.Map(0, h, &xs[2], &ys[2]);
  map.Map(w, h, &xs[3], &ys[3]);
  float l = xs[0], r = xs[0], t = ys[0], b = ys[0];
  for (int k = 1; k < 4; ++k) {
    l = std::fmin(l, xs[k]);
    r = std::fmax(r, xs[k]);
    t = std::fmin(t, ys[k]);
    b = std::fmax(b, ys[k]);
  }
  HwAffineArgs args{g, src, map, trans};
  return WithSubtractEmulation(RoundEdge(std::floor(l)), RoundEdge(std::floor(t)),
                               RoundEdge(std::ceil(r)), RoundEdge(std::ceil(b)), DrawHwAffine,
                               &args);
}

// ---- common checks ---------------------------------------------------------

// The handle when it can be drawn now (the engine started, a picture, not a
// blend image); null otherwise. *skip is set when the draw area is empty.
// The image `call` draws; null (logged) when there is none, or (skip set,
// nothing logged) when the empty draw area makes the draw a no-op.
GraphHandle* DrawableSource(const char* call, int handle, int* skip) {
  *skip = 0;
  if (!ScreenSettings.Ready) {
    LogNotStarted(call);
    return nullptr;
  }
  if (!GetGraphHandle(handle)) {
    LogUnusableHandle(handle);
    return nullptr;
  }
  if (DrawState.DrawAreaEmpty) {
    *skip = 1;
    return nullptr;
  }
  WaitWhileInactive();
  GraphHandle* g = GetGraphHandle(handle);
  if (!g) LogUnusableHandle(handle);
  else if (g->Master->BlendImage) LogFormat("%s: ブレンド画像は描画できません", call);
  return g && !g->Master->BlendImage ? g : nullptr;
}

int BadPlacement(const char* call) { return LogFormat("%s: 描画位置、範囲または反転の指定が正しくありません", call); }

bool Finite(float v) { return std::isfinite(v); }

// Draws the source rectangle of g stretched over (x1, y1)-(x2, y2); the
// corners in reverse order mirror it.
int DrawStretched(GraphHandle* g, const SourceRect& src, float x1, float y1, float x2, float y2,
                  int trans) {
  if (g->Master->Request.Hardware) {
    AffineDraw map{x1, y1, (x2 - x1) / static_cast<float>(src.Width), 0.0f, 0.0f,
                   (y2 - y1) / static_cast<float>(src.Height)};
    return DrawAffineOnDevice(g, src, map, trans);
  }
  MEMIMG* target = GetSoftDrawTarget();
  if (!target) return -1;
  MEMIMG part{};
  const MEMIMG* from = &g->Cells;
  if (src.X != 0 || src.Y != 0 || src.Width != g->Width || src.Height != g->Height) {
    CreateMemImgView(&part, &g->Cells, src.X, src.Y, src.Width, src.Height);
    if (!IsMemImgValid(&part)) return -1;
    from = &part;
  }
  int rect[4] = {RoundEdge(x1), RoundEdge(y1), RoundEdge(x2), RoundEdge(y2)};
  DrawExtendMemImg(target, from, rect, trans ? 1 : 0, nullptr);
  if (from == &part) ReleaseMemImg(&part);
  return 0;
}

}  // namespace

extern "C" int DrawImageStretched(float x1, float y1, float x2, float y2, int handle, int trans) {
  int skip;
  GraphHandle* g = DrawableSource("DrawImageStretched", handle, &skip);
  if (!g) return skip ? 0 : -1;
  if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2)) return BadPlacement("DrawImageStretched");
  return DrawStretched(g, SourceRect{0, 0, g->Width, g->Height}, x1, y1, x2, y2, trans);
}

extern "C" int DrawImageRectStretched(float x1, float y1, float x2, float y2, int srcX, int srcY,
                                      int width, int height, int handle, int trans) {
  int skip;
  GraphHandle* g = DrawableSource("DrawImageRectStretched", handle, &skip);
  if (!g) return skip ? 0 : -1;
  if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2) || width <= 0 || height <= 0 ||
      srcX < 0 || srcY < 0 || srcX > g->Width - width || srcY > g->Height - height)
    return BadPlacement("DrawImageRectStretched");
  return DrawStretched(g, SourceRect{srcX, srcY, width, height}, x1, y1, x2, y2, trans);
}

extern "C" int DrawImageRotated(float x, float y, float centerX, float centerY, float scale,
                                float angle, int handle, int trans, int flip) {
  int skip;
  GraphHandle* g = DrawableSource("DrawImageRotated", handle, &skip);
  if (!g) return skip ? 0 : -1;
  if (!Finite(x) || !Finite(y) || !Finite(centerX) || !Finite(centerY) || !Finite(scale) ||
      !Finite(angle) || (flip & ~(DRAW_FLIP_H | DRAW_FLIP_V)) != 0)
    return BadPlacement("DrawImageRotated");
  if (scale == 0.0f) return 0;
  const float w = static_cast<float>(g->Width), h = static_cast<float>(g->Height);
  const bool flipH = (flip & DRAW_FLIP_H) != 0, flipV = (flip & DRAW_FLIP_V) != 0;
  const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
  // A point q of the (mirrored) picture lands on (x, y) + R * scale * (q - centre),
  // R turning clockwise on the screen for a positive angle.
  auto place = [&](double qx, double qy, double* px, double* py) {
    const double dx = (qx - centerX) * scale, dy = (qy - centerY) * scale;
    *px = x + c * dx - s * dy;
    *py = y + s * dx + c * dy;
  };
  if (g->Master->Request.Hardware) {
    // Source point (u, v) shows at q = (flipH ? w - u : u, flipV ? h - v : v).
    double ox, oy, ux, uy, vx, vy;
    place(flipH ? w : 0, flipV ? h : 0, &ox, &oy);
    place(flipH ? w - 1 : 1, flipV ? h : 0, &ux, &uy);
    place(flipH ? w : 0, flipV ? h - 1 : 1, &vx, &vy);
    AffineDraw map{static_cast<float>(ox),      static_cast<float>(oy),
                   static_cast<float>(ux - ox), static_cast<float>(uy - oy),
                   static_cast<float>(vx - ox), static_cast<float>(vy - oy)};
    return DrawAffineOnDevice(g, SourceRect{0, 0, g->Width, g->Height}, map, trans);
  }
  MEMIMG* target = GetSoftDrawTarget();
  if (!target) return -1;
  if (angle == 0.0f) {
    // Nothing turns: the extend transfer scales and mirrors exactly.
    double lx, ty, rx, by;
    place(flipH ? w : 0, flipV ? h : 0, &lx, &ty);
    place(flipH ? 0 : w, flipV ? 0 : h, &rx, &by);
    int rect[4] = {RoundEdge(static_cast<float>(lx)), RoundEdge(static_cast<float>(ty)),
                   RoundEdge(static_cast<float>(rx)), RoundEdge(static_cast<float>(by))};
    DrawExtendMemImg(target, &g->Cells, rect, trans ? 1 : 0, nullptr);
    return 0;
  }
  // The rotate transfer turns about the picture's middle and mirrors only
  // left-right: a top-bottom mirror is that mirror turned half a circle.
  double mx, my;
  place(w / 2, h / 2, &mx, &my);
  // A negative scale is the positive one turned half a circle more.
  constexpr double kHalfTurn = 3.14159265358979323846;
  double turnAngle = angle;
  float size = scale;
  if (size < 0) {
    size = -size;
    turnAngle += kHalfTurn;
  }
  int turn = flipH ? 1 : 0;
  if (flipV) {
    turn ^= 1;
    turnAngle += kHalfTurn;
  }
  DrawRotateMemImg(target, &g->Cells, RoundEdge(static_cast<float>(mx)),
                   RoundEdge(static_cast<float>(my)), static_cast<float>(turnAngle), size,
                   trans ? 1 : 0, turn, nullptr);
  return 0;
}
