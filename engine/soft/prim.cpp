// Primitive rasterizers: pixels, clipped lines, boxes, circles, ellipses and
// solid triangles. Each call prepares its colour once, picks one plotter for
// its (format, blend mode) pair and runs a rasterizer specialised for it, so
// the per-pixel code carries no mode test.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/soft/blend_recipes.h"
#include "engine/soft/memimg.h"
#include "engine/soft/soft_internal.h"

using namespace soft;

namespace {

// The prepared colour of one call.
struct PrimColor {
  uint32_t C;   // after bright
  uint32_t S;   // C scaled by the parameter (add, subtract)
  int P;
  const int32_t* diff;  // BlendDiffTable[P] centred on column 255
};

// Blends one pixel of a primitive. Fmt 0: R5G6B5 word, 1: X8R8G8B8.
template <int Fmt, int Mode>
inline void BlendPrim(uint8_t* p, const PrimColor& c) {
  if constexpr (Fmt == 0) {
    uint32_t D = Load<uint16_t>(p), C = c.C, out;
    if constexpr (Mode == 0) {
      out = C;
    } else if constexpr (Mode == 1) {
      out = Pack16(R16(D) + c.diff[int(R16(C)) - int(R16(D))],
                   G16(D) + c.diff[int(G16(C)) - int(G16(D))],
                   B16(D) + c.diff[int(B16(C)) - int(B16(D))]);
    } else if constexpr (Mode == 2) {
      out = Add16(c.S, D);
    } else if constexpr (Mode == 3) {
      out = Sub16(c.S, D);
    } else if constexpr (Mode == 4) {
      out = (((C & 0xF800) * (D & 0xF800) >> 16) & 0xF800) |
            (((C & 0x7E0) * (D & 0x7E0) >> 11) & 0x7E0) | ((C & 0x1F) * (D & 0x1F) >> 5);
    } else if constexpr (Mode == 10) {
      uint32_t N = ~C & 0xFFFF;
      out = Pack16(R16(D) + c.diff[int(R16(N)) - int(R16(D))],
                   G16(D) + c.diff[int(G16(N)) - int(G16(D))],
                   B16(D) + c.diff[int(B16(N)) - int(B16(D))]);
    } else {
      uint32_t mr = R16(C) * R16(D) >> 5, mg = G16(C) * G16(D) >> 6, mb = B16(C) * B16(D) >> 5;
      out = Pack16(R16(D) + c.diff[int(mr) - int(R16(D))], G16(D) + c.diff[int(mg) - int(G16(D))],
                   B16(D) + c.diff[int(mb) - int(B16(D))]);
    }
    Store<uint16_t>(p, uint16_t(out));
  } else {
    uint32_t D = Load<uint32_t>(p), C = c.C, out;
    if constexpr (Mode == 0) {
      out = C;
    } else if constexpr (Mode == 2) {
      out = Add32(c.S, D);
    } else if constexpr (Mode == 3) {
      out = Sub32(c.S, D);
    } else {
      out = D & 0xFF000000;
      #pragma GCC unroll 3
      for (int sh = 0; sh < 24; sh += 8) {
        int cc = int(C >> sh & 0xFF), dd = int(D >> sh & 0xFF), v;
        if constexpr (Mode == 1) {
          v = ((cc - dd) * c.P + dd * 256) >> 8;
        } else if constexpr (Mode == 4) {
          v = cc * dd >> 8;
        } else if constexpr (Mode == 10) {
          v = ((255 - cc - dd) * c.P + dd * 256) >> 8;
        } else {
          int m = (cc * dd >> 8) & 0xFF;
          v = ((m - dd) * c.P + dd * 256) >> 8;
        }
        out |= uint32_t(v & 0xFF) << sh;
      }
    }
    Store<uint32_t>(p, out);
  }
}

// Everything a rasterizer needs: the target rows, the clip box (the draw
// area cut to the image) and the blend.
struct Target {
  uint8_t* pixels;
  int pitch;
  int stride;   // bytes from one pixel to the next
  int x1, y1, x2, y2;
};

template <int Fmt, int Mode>
struct Plotter {
  Target t;
  PrimColor c;
  void At(uint8_t* px) const { BlendPrim<Fmt, Mode>(px, c); }
  void Plot(int64_t x, int64_t y) const {
    if (x < t.x1 || x >= t.x2 || y < t.y1 || y >= t.y2) return;
    BlendPrim<Fmt, Mode>(t.pixels + size_t(y) * t.pitch + size_t(x) * t.stride, c);
  }
  // Pixels [x1, x2) of row y, already inside the clip box.
  void Span(int y, int x1, int x2) const {
    uint8_t* p = t.pixels + size_t(y) * t.pitch + size_t(x1) * t.stride;
    if constexpr (Mode == 0) {
      // Contiguous pixels: one word pattern stored wide.
      if (t.stride == (Fmt == 0 ? 2 : 4)) {
        FillWords<Fmt>(p, x2 - x1, c.C);
        return;
      }
    }
    // A local copy: stores through p could otherwise alias the colour.
    const PrimColor cc = c;
    const int stride = t.stride;
    for (int x = x1; x < x2; x++, p += stride) BlendPrim<Fmt, Mode>(p, cc);
  }
};

// Clip box of a target: the draw area cut to the image.
bool MakeTarget(MEMIMG* dst, Target* t) {
  if (!IsMemImgValid(dst)) return false;
  const MEMIMGBASE* b = dst->base;
  if (b->formatIndex != 0 && b->formatIndex != 1) return false;
  // One-byte palette pixels cannot hold a colour word.
  if (b->paletteFlag) return false;
  const int* a = SoftDrawState.area;
  t->pixels = dst->pixels;
  t->pitch = b->pitch;
  t->stride = GetMemImgPixelBytes(dst);
  t->x1 = std::max(a[0], 0);
  t->y1 = std::max(a[1], 0);
  t->x2 = std::min(a[2], dst->width);
  t->y2 = std::min(a[3], dst->height);
  return t->x1 < t->x2 && t->y1 < t->y2;
}

// Applies bright the way the pixel, line, box and circle routines do.
uint32_t BrightColor(int fmt, uint32_t C) {
  uint32_t br = SoftDrawState.bright;
  if ((br & 0xFFFFFF) == 0xFFFFFF) return C;
  uint32_t rb = br >> 16 & 0xFF, gb = br >> 8 & 0xFF, bb = br & 0xFF;
  if (fmt == 0)
    return Pack16((C >> 11 & 31) * rb >> 8, ((C & 0x7E0) >> 5) * gb >> 8, (C & 0x1F) * bb >> 8);
  return (C & 0xFF000000) | ((C >> 16 & 0xFF) * rb >> 8) << 16 | ((C >> 8 & 0xFF) * gb >> 8) << 8 |
         ((C & 0xFF) * bb >> 8);
}

// The triangle maps every channel through the multiplication table.
uint32_t BrightColorTable(int fmt, uint32_t C) {
  uint32_t br = SoftDrawState.bright;
  const int32_t* mr = BlendMulTable[br >> 16 & 0xFF];
  const int32_t* mg = BlendMulTable[br >> 8 & 0xFF];
  const int32_t* mb = BlendMulTable[br & 0xFF];
  if (fmt == 0) return Pack16(mr[R16(C)], mg[G16(C)], mb[B16(C)]);
  return (C & 0xFF000000) | uint32_t(mr[C >> 16 & 0xFF]) << 16 | uint32_t(mg[C >> 8 & 0xFF]) << 8 |
         uint32_t(mb[C & 0xFF]);
}

// The mode actually drawn after the parameter shortcuts, or -1 for nothing.
int EffectiveMode(int mode, int P) {
  switch (mode) {
    case 0: return 0;
    case 1: return P == 255 ? 0 : P == 0 ? -1 : 1;
    case 2:
    case 3: return P == 0 ? -1 : mode;
    case 4:
    case 10:
    case 11: return mode;
    default: return -1;
  }
}

PrimColor PrepareColor(int fmt, uint32_t prepared) {
  PrimColor c;
  int P = SoftDrawState.blendParam;
  P = P < 0 ? 0 : P > 255 ? 255 : P;
  c.P = P;
  c.C = prepared;
  c.diff = BlendDiffTable[P] + 255;
  const int32_t* M = BlendMulTable[P];
  if (fmt == 0)
    c.S = Pack16(M[R16(prepared)], M[G16(prepared)], M[B16(prepared)]);
  else
    c.S = uint32_t(M[prepared >> 16 & 0xFF]) << 16 | uint32_t(M[prepared >> 8 & 0xFF]) << 8 |
          uint32_t(M[prepared & 0xFF]);
  return c;
}

// Runs body(plotter) with the plotter type of the call's format and mode.
template <class Body>
void WithPlotter(const Target& t, int fmt, int mode, const PrimColor& c, Body&& body) {
#define QV_PLOT_CASE(F, M)   \
  case F * 16 + M: {         \
    Plotter<F, M> p{t, c};   \
    body(p);                 \
    return;                  \
  }
  switch (fmt * 16 + mode) {
    QV_PLOT_CASE(0, 0) QV_PLOT_CASE(0, 1) QV_PLOT_CASE(0, 2) QV_PLOT_CASE(0, 3)
    QV_PLOT_CASE(0, 4) QV_PLOT_CASE(0, 10) QV_PLOT_CASE(0, 11)
    QV_PLOT_CASE(1, 0) QV_PLOT_CASE(1, 1) QV_PLOT_CASE(1, 2) QV_PLOT_CASE(1, 3)
    QV_PLOT_CASE(1, 4) QV_PLOT_CASE(1, 10) QV_PLOT_CASE(1, 11)
    default: return;
  }
#undef QV_PLOT_CASE
}

// Sets up a primitive call: target, colour, mode. False: nothing to draw.
struct PrimSetup {
  Target t;
  int fmt, mode;
  PrimColor c;
};
bool SetupPrim(MEMIMG* dst, uint32_t color, bool plainOnly, bool tableBright, PrimSetup* s) {
  if (!MakeTarget(dst, &s->t)) return false;
  const MEMIMGBASE* b = dst->base;
  if (plainOnly && b->alphaFlag) return false;
  s->fmt = b->formatIndex;
  int P = SoftDrawState.blendParam;
  s->mode = EffectiveMode(SoftDrawState.blendMode, P < 0 ? 0 : P > 255 ? 255 : P);
  if (s->mode < 0) return false;
  uint32_t C = tableBright ? BrightColorTable(s->fmt, color) : BrightColor(s->fmt, color);
  s->c = PrepareColor(s->fmt, C);
  return true;
}

// --- lines -------------------------------------------------------------------

// Whether the segment stays a whole pixel away from the clip box [L, R) x
// [T, B). The edge-by-edge clipper below moves an end point onto each
// border in turn and clamps the rest, so a line that passes the box's
// corner without touching it would come out as a stray pixel inside it.
// Every pixel the stepping lights lies less than a pixel from the ideal
// line, so a line rejected here could not have lit one of the box.
bool MissesClipBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t L, int64_t T, int64_t R,
                   int64_t B) {
  const double dx = double(x2 - x1), dy = double(y2 - y1);
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {double(x1 - (L - 1)), double(R - x1), double(y1 - (T - 1)), double(B - y1)};
  double t0 = 0.0, t1 = 1.0;
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return true;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  return t0 > t1;
}

template <class P>
void RasterLine(const P& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const int64_t L = p.t.x1, T = p.t.y1, R = p.t.x2, B = p.t.y2;
  if (std::max(x1, x2) < L || std::max(y1, y2) < T || std::min(x1, x2) >= R ||
      std::min(y1, y2) >= B)
    return;
  if (MissesClipBox(x1, y1, x2, y2, L, T, R, B)) return;
  double kx = y1 == y2 ? 0.0 : double(x2 - x1) / double(y2 - y1);
  double ky = x1 == x2 ? 0.0 : double(y2 - y1) / double(x2 - x1);
  double bx = double(x1) - double(y1) * kx;
  double by = double(y1) - double(x1) * ky;
  auto yAt = [&](int64_t X) { return TruncDouble(double(X) * ky + by); };
  auto xAt = [&](int64_t Y) { return TruncDouble(double(Y) * kx + bx); };
  if (x1 < L) {
    x1 = L;
    y1 = yAt(L);
  } else if (x1 >= R) {
    x1 = R - 1;
    y1 = yAt(R - 1);
  }
  if (x2 < L) {
    x2 = L - 1;
    y2 = yAt(L - 1);
  } else if (x2 >= R) {
    x2 = R;
    y2 = yAt(R);
  }
  if (y1 < T) {
    y1 = T;
    x1 = xAt(T);
  } else if (y1 >= B) {
    y1 = B - 1;
    x1 = xAt(B - 1);
  }
  if (y2 < T) {
    y2 = T - 1;
    x2 = xAt(T - 1);
  } else if (y2 >= B) {
    y2 = B;
    x2 = xAt(B);
  }
  x1 = std::clamp(x1, L, R - 1);
  y1 = std::clamp(y1, T, B - 1);
  x2 = x2 < L ? L - 1 : x2 >= R ? R : x2;
  y2 = y2 < T ? T - 1 : y2 >= B ? B : y2;
  int64_t dx = x2 - x1, dy = y2 - y1;
  if (dx == 0 && dy == 0) return;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  uint8_t* px = p.t.pixels + size_t(y1) * p.t.pitch + size_t(x1) * p.t.stride;
  ptrdiff_t stepX = ptrdiff_t(sx) * p.t.stride, stepY = ptrdiff_t(sy) * p.t.pitch;
  int64_t e = 0;
  if (ax >= ay) {
    for (int64_t k = 0; k < ax; k++) {
      p.At(px);
      px += stepX;
      e += ay;
      if (e >= ax) {
        px += stepY;
        e -= ax;
      }
    }
  } else {
    for (int64_t k = 0; k < ay; k++) {
      p.At(px);
      px += stepY;
      e += ax;
      if (e >= ay) {
        px += stepX;
        e -= ay;
      }
    }
  }
}

// --- circles and ellipses ----------------------------------------------------

// Rows of a filled shape: the first span asked for a row is the one drawn.
struct RowGuard {
  uint8_t* done = nullptr;
  int y1 = 0, rows = 0, left = 0;
  bool Init(const Target& t) {
    y1 = t.y1;
    rows = left = t.y2 - t.y1;
    done = static_cast<uint8_t*>(QV_ALLOC_ZERO(size_t(rows)));
    return done != nullptr;
  }
  ~RowGuard() {
    if (done) QV_FREE(done);
  }
};

template <class P>
void SpanRequest(const P& p, RowGuard& g, int64_t cx, int64_t row, int64_t h) {
  if (row < p.t.y1 || row >= p.t.y2) return;
  int64_t a = std::max<int64_t>(cx - h, p.t.x1), b = std::min<int64_t>(cx + h, p.t.x2 - 1);
  if (a > b) return;
  uint8_t& d = g.done[row - g.y1];
  if (d) return;
  p.Span(int(row), int(a), int(b + 1));
  d = 1;
  g.left--;
}

// Furthest distance from (cx, cy) to any pixel of the clip box on either axis:
// once a shape's offsets pass it, nothing further can land inside.
int64_t FarReach(const Target& t, int64_t cx, int64_t cy) {
  int64_t m = std::max({std::abs(cx - t.x1), std::abs(cx - (t.x2 - 1)), std::abs(cy - t.y1),
                        std::abs(cy - (t.y2 - 1))});
  return m;
}

template <class P>
void RasterCircle(const P& p, int64_t cx, int64_t cy, int64_t r, bool fill) {
  int64_t x = 0, y = r, d = 3 - 2 * r;
  if (!fill) {
    // A circle wholly outside the clip box on one side touches nothing.
    int64_t ar = r < 0 ? -r : r;
    if (cx + ar < p.t.x1 || cx - ar >= p.t.x2 || cy + ar < p.t.y1 || cy - ar >= p.t.y2) return;
    int64_t reach = FarReach(p.t, cx, cy);
    p.Plot(cx - r, cy);
    p.Plot(cx + r, cy);
    p.Plot(cx, cy + r);
    p.Plot(cx, cy - r);
    for (;;) {
      if (d >= 0) {
        y--;
        d -= 4 * y;
      }
      x++;
      d += 4 * x + 2;
      if (y < x || x > reach) break;
      p.Plot(cx - y, cy + x);
      p.Plot(cx + y, cy + x);
      p.Plot(cx - y, cy - x);
      p.Plot(cx + y, cy - x);
      p.Plot(cx - x, cy + y);
      p.Plot(cx + x, cy + y);
      p.Plot(cx - x, cy - y);
      p.Plot(cx + x, cy - y);
    }
    return;
  }
  RowGuard g;
  if (!g.Init(p.t)) return;
  SpanRequest(p, g, cx, cy, r);
  SpanRequest(p, g, cx, cy + r, 0);
  SpanRequest(p, g, cx, cy - r, 0);
  if (d >= 0) {
    SpanRequest(p, g, cx, cy + y, 0);
    SpanRequest(p, g, cx, cy - y, 0);
    y--;
    d -= 4 * y;
  }
  x = 1;
  d += 6;
  int64_t reachY = std::max(std::abs(cy - p.t.y1), std::abs(cy - (p.t.y2 - 1)));
  while (y >= x && g.left > 0) {
    // From here on every row offset (x, and y >= x) only grows past the
    // box's far edge, so nothing more can be drawn.
    if (x > reachY) break;
    SpanRequest(p, g, cx, cy + x, y);
    SpanRequest(p, g, cx, cy - x, y);
    if (d >= 0) {
      SpanRequest(p, g, cx, cy + y, x);
      SpanRequest(p, g, cx, cy - y, x);
      y--;
      d -= 4 * y;
    }
    x++;
    d += 4 * x + 2;
  }
}

template <class P>
void RasterOval(const P& p, int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool fill) {
  if (rx == 0 || ry == 0) return;
  if (rx < 0) rx = -rx;
  if (ry < 0) ry = -ry;
  // X never grows past rx, but the stepping's row offset runs past ry for
  // tall ellipses (to about 1.42 ry for rx = 1): 2 ry + 2 bounds it safely.
  const int64_t reachR = 2 * ry + 2;
  if (cx + rx < p.t.x1 || cx - rx >= p.t.x2 || cy + reachR < p.t.y1 || cy - reachR >= p.t.y2) return;
  int64_t X = rx, R = 0, acc = 0, d1 = 3 - 2 * rx, d2 = 3 - 4 * rx;
  int64_t k = rx >= ry ? rx * rx / ry : ry * ry / rx;
  int64_t reachY = std::max(std::abs(cy - p.t.y1), std::abs(cy - (p.t.y2 - 1)));
  RowGuard g;
  if (fill) {
    if (!g.Init(p.t)) return;
    SpanRequest(p, g, cx, cy, rx);
  } else {
    p.Plot(cx - rx, cy);
    p.Plot(cx + rx, cy);
  }
  for (;;) {
    int64_t oldR = R, oldX = X;
    if (rx >= ry) {
      if (d1 < 0) {
        // A flat ellipse repeats this step about (rx / ry)^2 times between
        // row changes; the repeats that change neither R nor the branch
        // taken are applied at once, with the same end state.
        int64_t untilRow = (k - acc + ry - 1) / ry, untilTurn = (-d1 + 4 * R + 1) / (4 * R + 2);
        int64_t bulk = std::min(untilRow, untilTurn) - 1;
        if (bulk > 0) {
          acc += bulk * ry;
          d1 += bulk * (4 * R + 2);
          d2 += bulk * 4 * R;
        }
        acc += ry;
        if (acc >= k) {
          R++;
          acc -= k;
        }
        d1 += 4 * R + 2;
        d2 += 4 * R;
      } else if (d2 >= 0) {
        X--;
        d1 -= 4 * X;
        d2 -= 4 * X - 2;
      } else {
        X--;
        acc += ry;
        if (acc >= k) {
          R++;
          acc -= k;
        }
        d1 += 4 * R - 4 * X + 2;
        d2 += 4 * R - 4 * X + 2;
      }
    } else {
      if (d1 < 0) {
        R++;
        d1 += 4 * R + 2;
        d2 += 4 * R;
      } else if (d2 >= 0) {
        acc += rx;
        if (acc >= k) {
          X--;
          acc -= k;
        }
        d1 -= 4 * X;
        d2 -= 4 * X - 2;
      } else {
        acc += rx;
        if (acc >= k) {
          X--;
          acc -= k;
        }
        R++;
        d1 += 4 * R - 4 * X + 2;
        d2 += 4 * R - 4 * X + 2;
      }
    }
    if (X <= 0) break;
    if (fill) {
      if (R != oldR) {
        SpanRequest(p, g, cx, cy + R, X);
        SpanRequest(p, g, cx, cy - R, X);
      }
      if (g.left == 0) return;
    } else if (R != oldR || X != oldX) {
      p.Plot(cx - X, cy + R);
      p.Plot(cx + X, cy + R);
      p.Plot(cx - X, cy - R);
      p.Plot(cx + X, cy - R);
    }
    // R only grows: once every row it can reach lies outside, stop.
    if (R > reachY) return;
  }
  if (fill) {
    SpanRequest(p, g, cx, cy - R, X);
    SpanRequest(p, g, cx, cy + R, X);
  } else {
    p.Plot(cx + X, cy - R);
    p.Plot(cx - X, cy + R);
  }
}

}  // namespace

// --- entry points --------------------------------------------------------------

void DrawPixelMemImg(MEMIMG* dst, int x, int y, uint32_t color) {
  PrimSetup s;
  if (!SetupPrim(dst, color, true, false, &s)) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c, [&](const auto& p) { p.Plot(x, y); });
}

void DrawPixelSetMemImg(MEMIMG* dst, const MemImgPoint* points, int count) {
  Target t;
  if (!points || count <= 0 || !MakeTarget(dst, &t)) return;
  int fmt = dst->base->formatIndex;
  for (int i = 0; i < count; i++) {
    const MemImgPoint& pt = points[i];
    if (pt.x < t.x1 || pt.x >= t.x2 || pt.y < t.y1 || pt.y >= t.y2) continue;
    uint8_t* p = t.pixels + size_t(pt.y) * t.pitch + size_t(pt.x) * t.stride;
    if (fmt == 0)
      Store<uint16_t>(p, uint16_t(pt.color));
    else
      Store<uint32_t>(p, pt.color);
  }
}

void DrawLineMemImg(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t color) {
  PrimSetup s;
  if (!SetupPrim(dst, color, false, false, &s)) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c, [&](const auto& p) { RasterLine(p, x1, y1, x2, y2); });
}

void DrawLineSetMemImg(MEMIMG* dst, const MemImgLine* lines, int count) {
  if (!lines || count <= 0) return;
  for (int i = 0; i < count; i++) {
    const MemImgLine& l = lines[i];
    DrawLineMemImg(dst, l.x1, l.y1, l.x2, l.y2, l.color);
  }
}

void DrawFillBoxMemImg(MEMIMG* dst, const int rect[4], uint32_t color) {
  PrimSetup s;
  if (!SetupPrim(dst, color, true, false, &s)) return;
  int64_t x1 = 0, y1 = 0, x2 = dst->width, y2 = dst->height;
  if (rect) {
    x1 = std::min(rect[0], rect[2]);
    x2 = std::max(rect[0], rect[2]);
    y1 = std::min(rect[1], rect[3]);
    y2 = std::max(rect[1], rect[3]);
  }
  x1 = std::clamp<int64_t>(x1, s.t.x1, s.t.x2);
  x2 = std::clamp<int64_t>(x2, s.t.x1, s.t.x2);
  y1 = std::clamp<int64_t>(y1, s.t.y1, s.t.y2);
  y2 = std::clamp<int64_t>(y2, s.t.y1, s.t.y2);
  if (x1 >= x2 || y1 >= y2) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c, [&](const auto& p) {
    for (int64_t y = y1; y < y2; y++) p.Span(int(y), int(x1), int(x2));
  });
}

void DrawCircleMemImg(MEMIMG* dst, int cx, int cy, int r, uint32_t color, int fill) {
  PrimSetup s;
  if (!SetupPrim(dst, color, false, false, &s)) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c,
              [&](const auto& p) { RasterCircle(p, cx, cy, r, fill != 0); });
}

void DrawOvalMemImg(MEMIMG* dst, int cx, int cy, int rx, int ry, uint32_t color, int fill) {
  PrimSetup s;
  if (!SetupPrim(dst, color, false, false, &s)) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c,
              [&](const auto& p) { RasterOval(p, cx, cy, rx, ry, fill != 0); });
}

void DrawSolidTriangleMemImg(MEMIMG* dst, const MemImgVertex v[3], uint32_t color) {
  PrimSetup s;
  if (!SetupPrim(dst, color, true, true, &s)) return;
  TriangleSetup tri;
  if (!SetupTriangle(v, &tri)) return;
  WithPlotter(s.t, s.fmt, s.mode, s.c, [&](const auto& p) {
    ScanTriangle(tri, p.t.x1, p.t.y1, p.t.x2, p.t.y2,
                 [&](int y, int xl, int xr) { p.Span(y, xl, xr + 1); });
  });
}
