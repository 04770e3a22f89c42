// The image transfer family: one-to-one, scaled, rotated, quadrilateral and
// textured-triangle drawing of one memory image onto another. Each member
// works out its geometry, then hands rows of pixels to the one loop chosen
// for the call's combination of format, source kind, blend mode, blend
// image, bright colour and transparency.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/soft/memimg.h"
#include "engine/soft/soft_internal.h"
#include "engine/soft/transfer_fast.h"
#include "engine/soft/transfer_rule.h"

using namespace soft;

namespace {

// Scratch shared by all calls (the members are not reentrant): the palette
// copy, row start tables and the scaled member's column table.
struct TransferScratchRecord {
  uint32_t palette[256];
  const uint8_t* srcRows[MEMIMG_ROTATE_MAX_ROWS];
  const uint8_t* blendRows[MEMIMG_ROTATE_MAX_ROWS];
  int32_t columns[4096];
  int32_t rows[4096];
};
TransferScratchRecord TransferScratch;

// Affine sampling keeps u and v in 32-bit 18-bit fixed point, so
// width << 18 must fit an unsigned 32-bit value.
constexpr int AFFINE_MAX_SIZE = 16383;

struct Call {
  TransferCtx ctx;
  LoopKey key;
  const MEMIMG* src;
  const MEMIMG* blend;
  int srcBytes;       // bytes per source pixel
  int dstBytes;
  int ax1, ay1, ax2, ay2;  // draw area cut to the target
  bool fast;
  bool mmx;
};

int LoopIndexOf(const LoopKey& k) {
  return LoopIndex(k.fmt, k.kind, ModeIndex(k.mode), k.blend, k.bright, k.trans);
}

// Checks the preconditions shared by every member and prepares the call.
bool Prepare(MEMIMG* dst, const MEMIMG* src, int trans, const MEMIMG* blend, Call* c) {
  if (!IsMemImgValid(dst) || !IsMemImgValid(src)) return false;
  const MEMIMGBASE *db = dst->base, *sb = src->base;
  if (db->formatIndex != sb->formatIndex || db->paletteFlag || db->alphaFlag) return false;
  if (db->formatIndex != 0 && db->formatIndex != 1) return false;
  if (src->width <= 0 || src->height <= 0) return false;
  int mode = SoftDrawState.blendMode;
  int P = std::clamp(SoftDrawState.blendParam, 0, 255);
  if ((mode >= 5 && mode <= 9) || mode > 11 || mode < 0) return false;
  if ((mode == 1 || mode == 2 || mode == 3) && P == 0) return false;
  if (mode == 1 && P == 255) mode = 0;
  // The blend image is read at the source's coordinates: one that does not
  // cover the source (or is no single-channel image) is refused.
  if (blend) {
    if (!IsMemImgValid(blend) || blend->base->formatIndex != 2 || blend->width < src->width ||
        blend->height < src->height)
      return false;
  }
  c->ax1 = std::max(SoftDrawState.area[0], 0);
  c->ay1 = std::max(SoftDrawState.area[1], 0);
  c->ax2 = std::min(SoftDrawState.area[2], dst->width);
  c->ay2 = std::min(SoftDrawState.area[3], dst->height);
  if (c->ax1 >= c->ax2 || c->ay1 >= c->ay2) return false;

  LoopKey& k = c->key;
  k.fmt = db->formatIndex;
  k.kind = sb->paletteFlag ? SRC_PALETTE : sb->alphaFlag ? SRC_ALPHA : SRC_PLAIN;
  k.mode = mode;
  k.P = P;
  k.blend = blend != nullptr;
  k.bright = (SoftDrawState.bright & 0xFFFFFF) != 0xFFFFFF;
  k.trans = trans != 0;

  TransferCtx& x = c->ctx;
  x.P = P;
  x.key = sb->transColor;
  x.mulP = BlendMulTable[P];
  x.diffP = BlendDiffTable[P] + 255;
  uint32_t br = SoftDrawState.bright;
  x.mulR = BlendMulTable[br >> 16 & 0xFF];
  x.mulG = BlendMulTable[br >> 8 & 0xFF];
  x.mulB = BlendMulTable[br & 0xFF];
  x.threshold = SoftDrawState.blendThreshold;
  x.palette = TransferScratch.palette;
  x.plan = nullptr;
  if (sb->paletteFlag) {
    // All 256 entries: an index past the used ones then reads a defined value.
    std::memcpy(TransferScratch.palette, sb->palette, k.fmt == 0 ? 512 : 1024);
  }
  c->src = src;
  c->blend = blend;
  c->srcBytes = GetMemImgPixelBytes(src);
  c->dstBytes = k.fmt == 0 ? 2 : 4;
  c->fast = SoftRendererOptions.fastPaths != 0;
  c->mmx = CpuFeatures.mmx != 0;
  return true;
}

RowFn PickRow(const Call& c, const LoopKey& k) {
  if (c.fast) {
    if (const FastPath* path = FindFastPath(k, SHAPE_ROW, c.mmx)) return path->row;
  }
  return RowLoops[LoopIndexOf(k)];
}

const uint8_t* SrcAt(const Call& c, int64_t x, int64_t y) {
  return c.src->pixels + size_t(y) * c.src->base->pitch + size_t(x) * c.srcBytes;
}
const uint8_t* BlendAt(const Call& c, int64_t x, int64_t y) {
  return c.blend ? c.blend->pixels + size_t(y) * c.blend->base->pitch + size_t(x) : nullptr;
}

// Rows walked through the store's run table: transparent runs are skipped,
// opaque runs drawn with no key test or alpha weight, partly transparent
// runs weighted by their alpha.
void DrawByRuns(Call& c, MEMIMG* dst, int x, int y) {
  LoopKey opaque = c.key;
  opaque.trans = false;
  if (opaque.kind == SRC_ALPHA) opaque.kind = SRC_ALPHA_OPAQUE;
  RowFn opaqueFn = PickRow(c, opaque);
  // Partial runs hold alphas 1-254 only, which every alpha rule weighs,
  // with or without trans; the call's own loop serves.
  RowFn partialFn = PickRow(c, c.key);
  const MEMIMGBASE* sb = c.src->base;
  const uint8_t* code = sb->runTable;
  const uint8_t* codeEnd = sb->runTable + size_t(sb->width + 5) * sb->height;
  int pitch = dst->base->pitch;
  for (int j = 0; j < c.src->height; j++) {
    int i = 0;
    uint8_t* drow = dst->pixels + size_t(y + j) * pitch + size_t(x) * c.dstBytes;
    const uint8_t* srow = SrcAt(c, 0, j);
    const uint8_t* brow = BlendAt(c, 0, j);
    while (code < codeEnd && *code != RUN_END) {
      int kind = *code & 0xC0, n = (*code & 0x3F) + 1;
      code++;
      n = std::min(n, c.src->width - i);  // a damaged table never runs past the row
      if (n <= 0) continue;
      if (kind == RUN_OPAQUE || kind == RUN_PARTIAL) {
        RowFn f = kind == RUN_OPAQUE ? opaqueFn : partialFn;
        f(c.ctx, drow + size_t(i) * c.dstBytes, srow + size_t(i) * c.srcBytes,
          brow ? brow + i : nullptr, n);
      }
      i += n;
    }
    if (code < codeEnd) code++;
  }
}

// Row table of a source (or blend image) for the affine loops.
struct RowTables {
  const uint8_t** src = nullptr;
  const uint8_t** blend = nullptr;
  void* owned = nullptr;
  bool Build(const Call& c) {
    int h = c.src->height;
    if (h <= MEMIMG_ROTATE_MAX_ROWS) {
      src = TransferScratch.srcRows;
      blend = TransferScratch.blendRows;
    } else {
      owned = QV_ALLOC(sizeof(const uint8_t*) * 2 * size_t(h));
      if (!owned) return false;
      src = static_cast<const uint8_t**>(owned);
      blend = src + h;
    }
    for (int j = 0; j < h; j++) {
      src[j] = SrcAt(c, 0, j);
      blend[j] = BlendAt(c, 0, j);
    }
    if (!c.blend) blend = nullptr;
    return true;
  }
  ~RowTables() {
    if (owned) QV_FREE(owned);
  }
  // The span an affine loop walks over these rows, with steps along x in
  // 14.18 fixed point and the source size as its wrap limits.
  AffineSpan Span(const MEMIMG* source, int64_t du, int64_t dv) const {
    AffineSpan span{};
    span.srcRows = src;
    span.blendRows = blend;
    span.du = uint32_t(du);
    span.dv = uint32_t(dv);
    span.umax = uint32_t(source->width) << 18;
    span.vmax = uint32_t(source->height) << 18;
    return span;
  }
};

// Source columns (or rows) of a scaled draw for the clamped target range
// [c1, c1 + n) of the rectangle [r1, r2). Target offset k from r1 shows
// source index floor(k * 65536 / step), walked with an error term; a
// mirrored draw shows the same picture reversed, so offset k shows what
// offset (r2 - r1 - 1 - k) shows unmirrored.
struct IndexTable {
  int32_t* at = nullptr;
  void* owned = nullptr;
  bool Fill(int32_t* scratch, int64_t r1, int64_t r2, int64_t c1, int n, int64_t size,
            int64_t step, bool mirror) {
    at = scratch;
    if (n > 4096) {
      owned = QV_ALLOC(sizeof(int32_t) * size_t(n));
      if (!owned) return false;
      at = static_cast<int32_t*>(owned);
    }
    int64_t first = mirror ? (r2 - r1) - (c1 - r1) - n : c1 - r1;
    int64_t pos = (first * 65536) / step, e = step - (first * 65536) % step;
    for (int i = 0; i < n; i++) {
      at[mirror ? n - 1 - i : i] = int32_t(std::min(pos, size - 1));
      for (e -= 65536; e <= 0; e += step) pos++;
    }
    return true;
  }
  ~IndexTable() {
    if (owned) QV_FREE(owned);
  }
};

uint8_t* DstAt(MEMIMG* dst, const Call& c, int64_t x, int64_t y) {
  return dst->pixels + size_t(y) * dst->base->pitch + size_t(x) * c.dstBytes;
}

// Saturating float to integer conversion: far-away or degenerate geometry
// never reaches undefined conversions.
int64_t TruncFloat(double v) { return TruncDouble(v); }

void DrawTexturedTriangle(MEMIMG* dst, const MEMIMG* src, const MemImgVertex v[3], int trans,
                          const MEMIMG* blend) {
  Call c;
  if (!Prepare(dst, src, trans, blend, &c)) return;
  if (src->width > AFFINE_MAX_SIZE || src->height > AFFINE_MAX_SIZE) return;
  TriangleSetup t;
  if (!SetupTriangle(v, &t)) return;
  const MemImgVertex &A = v[t.byX[0]], &B = v[t.byX[1]], &C = v[t.byX[2]];
  int64_t xAB = int64_t(B.x) - A.x, yAB = int64_t(B.y) - A.y, xAC = int64_t(C.x) - A.x,
          yAC = int64_t(C.y) - A.y;
  int64_t uAB = int64_t(B.u) - A.u, vAB = int64_t(B.v) - A.v, uAC = int64_t(C.u) - A.u,
          vAC = int64_t(C.v) - A.v;
  double det = double(t.det);
  // Products in double: exact for any on-screen geometry, and far-away
  // vertices cannot overflow.
  auto cross = [](int64_t a, int64_t b, int64_t c, int64_t d) {
    return double(a) * double(b) - double(c) * double(d);
  };
  int64_t uStepX = TruncFloat(cross(uAC, yAB, uAB, yAC) * 262144.0 / det);
  int64_t uStepY = TruncFloat(cross(uAB, xAC, uAC, xAB) * 262144.0 / det);
  int64_t vStepX = TruncFloat(cross(vAC, yAB, vAB, yAC) * 262144.0 / det);
  int64_t vStepY = TruncFloat(cross(vAB, xAC, vAC, xAB) * 262144.0 / det);
  RowTables rows;
  if (!rows.Build(c)) return;
  AffineFn fn = AffineLoops[LoopIndexOf(c.key)];
  AffineSpan span = rows.Span(src, uStepX, vStepX);
  ScanTriangle(t, c.ax1, c.ay1, c.ax2, c.ay2, [&](int y, int xl, int xr) {
    // Fixed point wraps at 32 bits: computed modulo 2^64 and truncated.
    uint64_t dx = uint64_t(int64_t(xl) - A.x), dy = uint64_t(int64_t(y) - A.y);
    span.u = uint32_t(dx * uint64_t(uStepX) + dy * uint64_t(uStepY) + (uint64_t(int64_t(A.u)) << 18));
    span.v = uint32_t(dx * uint64_t(vStepX) + dy * uint64_t(vStepY) + (uint64_t(int64_t(A.v)) << 18));
    fn(c.ctx, DstAt(dst, c, xl, y), span, xr - xl + 1);
  });
}

}  // namespace

void DrawMemImg(MEMIMG* dst, const MEMIMG* src, int x, int y, int trans,
                const MEMIMG* blendImage) {
  Call c;
  if (!Prepare(dst, src, trans, blendImage, &c)) return;
  int64_t x1 = std::max<int64_t>(x, c.ax1), y1 = std::max<int64_t>(y, c.ay1);
  int64_t x2 = std::min<int64_t>(int64_t(x) + src->width, c.ax2);
  int64_t y2 = std::min<int64_t>(int64_t(y) + src->height, c.ay2);
  if (x2 <= x1 || y2 <= y1) return;
  const MEMIMGBASE* sb = src->base;
  bool whole = x1 == x && y1 == y && x2 - x1 == src->width && y2 - y1 == src->height;
  // The run table describes the whole store, so only a header covering the
  // whole store may walk it; BLEND_MUL darkens under alpha 0, which a
  // skipped transparent run would not, so it keeps the per-pixel rule.
  bool storeWide = src->pixels == sb->pixelBuffer && src->width == sb->width &&
                   src->height == sb->height;
  if (trans == 1 && sb->runTableValid && sb->runTable && whole && storeWide &&
      !(c.key.kind == SRC_ALPHA && c.key.mode == 4) && c.fast) {
    DrawByRuns(c, dst, x, y);
    return;
  }
  RowFn fn = PickRow(c, c.key);
  int n = int(x2 - x1);
  for (int64_t ty = y1; ty < y2; ty++) {
    fn(c.ctx, DstAt(dst, c, x1, ty), SrcAt(c, x1 - x, ty - y), BlendAt(c, x1 - x, ty - y), n);
  }
}

void DrawExtendMemImg(MEMIMG* dst, const MEMIMG* src, const int rect[4], int trans,
                      const MEMIMG* blendImage) {
  if (!rect) return;
  int64_t x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  bool mirrorX = false, mirrorY = false;
  if (x2 < x1) {
    std::swap(x1, x2);
    mirrorX = true;
  }
  if (y2 < y1) {
    std::swap(y1, y2);
    mirrorY = true;
  }
  int64_t dw = x2 - x1, dh = y2 - y1;
  if (dw == 0 || dh == 0) return;
  if (IsMemImgValid(src) && dw == src->width && dh == src->height && !mirrorX && !mirrorY) {
    DrawMemImg(dst, src, int(x1), int(y1), trans, blendImage);
    return;
  }
  Call c;
  if (!Prepare(dst, src, trans, blendImage, &c)) return;
  int64_t W = src->width, H = src->height;
  int64_t stepX = (dw * 65536) / W, stepY = (dh * 65536) / H;
  // A source more than 65536 times larger than its rectangle has no step.
  if (stepX == 0 || stepY == 0) return;
  int64_t cx1 = std::max<int64_t>(x1, c.ax1), cy1 = std::max<int64_t>(y1, c.ay1);
  int64_t cx2 = std::min<int64_t>(x2, c.ax2), cy2 = std::min<int64_t>(y2, c.ay2);
  if (cx2 <= cx1 || cy2 <= cy1) return;
  int n = int(cx2 - cx1), rowsN = int(cy2 - cy1);
  IndexTable cols, rows;
  if (!cols.Fill(TransferScratch.columns, x1, x2, cx1, n, W, stepX, mirrorX) ||
      !rows.Fill(TransferScratch.rows, y1, y2, cy1, rowsN, H, stepY, mirrorY))
    return;
  const FastPath* path = c.fast ? FindFastPath(c.key, SHAPE_COLUMN, c.mmx) : nullptr;
  ColumnFn fn = path ? path->column : ColumnLoops[LoopIndexOf(c.key)];
  // A straight copy between two stores draws a repeated source row as the
  // target row above it, and gathers its columns through the plan.
  bool copy = path && path->copy && src->base != dst->base;
  if (copy) c.ctx.plan = PlanColumns(cols.at, n, int(W), c.dstBytes);
  for (int j = 0; j < rowsN; j++) {
    int sy = rows.at[j];
    uint8_t* d = DstAt(dst, c, cx1, cy1 + j);
    if (copy && j > 0 && sy == rows.at[j - 1]) {
      std::memcpy(d, DstAt(dst, c, cx1, cy1 + j - 1), size_t(n) * size_t(c.dstBytes));
      continue;
    }
    fn(c.ctx, d, SrcAt(c, 0, sy), BlendAt(c, 0, sy), cols.at, n);
  }
}

void DrawQuadMemImg(MEMIMG* dst, const MEMIMG* src, const int points[8], int trans,
                    const MEMIMG* blendImage) {
  if (!points || !IsMemImgValid(dst) || !IsMemImgValid(src)) return;
  int64_t minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
  for (int i = 1; i < 4; i++) {
    minX = std::min<int64_t>(minX, points[2 * i]);
    maxX = std::max<int64_t>(maxX, points[2 * i]);
    minY = std::min<int64_t>(minY, points[2 * i + 1]);
    maxY = std::max<int64_t>(maxY, points[2 * i + 1]);
  }
  int64_t bx1 = std::max<int64_t>(minX - 2, std::max(SoftDrawState.area[0], 0));
  int64_t by1 = std::max<int64_t>(minY - 2, std::max(SoftDrawState.area[1], 0));
  int64_t bx2 = std::min<int64_t>(maxX + 4, std::min(SoftDrawState.area[2], dst->width));
  int64_t by2 = std::min<int64_t>(maxY + 4, std::min(SoftDrawState.area[3], dst->height));
  if (bx2 <= bx1 || by2 <= by1) return;
  int w = src->width, h = src->height;
  MemImgVertex t1[3] = {{points[0], points[1], 0, 0},
                        {points[2], points[3], w, 0},
                        {points[4], points[5], 0, h}};
  MemImgVertex t2[3] = {{points[2], points[3], w, 0},
                        {points[4], points[5], 0, h},
                        {points[6], points[7], w, h}};
  DrawTexturedTriangle(dst, src, t1, trans, blendImage);
  DrawTexturedTriangle(dst, src, t2, trans, blendImage);
}

void DrawRotateMemImg(MEMIMG* dst, const MEMIMG* src, int x, int y, float angle, float scale,
                      int trans, int turn, const MEMIMG* blendImage) {
  // No scale (0, negative or not a number) draws nothing rather than
  // dividing by it; sources beyond the row tables are refused.
  if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(angle)) return;
  if (!IsMemImgValid(src) || src->height > MEMIMG_ROTATE_MAX_ROWS ||
      src->width > AFFINE_MAX_SIZE)
    return;
  int64_t c = TruncFloat(std::cos(double(angle)) * 262144.0);
  int64_t s = TruncFloat(std::sin(double(angle)) * 262144.0);
  int64_t cn = TruncFloat(std::cos(-double(angle)) * 262144.0);
  int64_t sn = TruncFloat(std::sin(-double(angle)) * 262144.0);
  float hw = float(src->width) * scale * 0.5f, hh = float(src->height) * scale * 0.5f;
  float a = float(c) * hw, b = float(s) * hw, e = float(c) * hh, f = float(s) * hh;
  int64_t X0 = int64_t(x) << 18, Y0 = int64_t(y) << 18;
  int64_t cx[4] = {X0 + TruncFloat(double(f - a)), X0 + TruncFloat(double(-a - f)),
                   X0 + TruncFloat(double(a - f)), X0 + TruncFloat(double(a + f))};
  int64_t cy[4] = {Y0 + TruncFloat(double(-b - e)), Y0 + TruncFloat(double(e - b)),
                   Y0 + TruncFloat(double(b + e)), Y0 + TruncFloat(double(b - e))};
  // cx/cy: top-left, bottom-left, bottom-right, top-right.
  if (turn) {
    auto whole = [](int64_t v) {
      return int(std::clamp<int64_t>(Whole(v), -(int64_t(1) << 30), int64_t(1) << 30));
    };
    int pts[8] = {whole(cx[3]), whole(cy[3]), whole(cx[0]), whole(cy[0]),
                  whole(cx[2]), whole(cy[2]), whole(cx[1]), whole(cy[1])};
    DrawQuadMemImg(dst, src, pts, trans, blendImage);
    return;
  }
  Call call;
  if (!Prepare(dst, src, trans, blendImage, &call)) return;
  int64_t x1 = Whole(*std::min_element(cx, cx + 4)) - 2;
  int64_t y1 = Whole(*std::min_element(cy, cy + 4)) - 2;
  int64_t x2 = Whole(*std::max_element(cx, cx + 4)) + 4;
  int64_t y2 = Whole(*std::max_element(cy, cy + 4)) + 4;
  x1 = std::max<int64_t>(x1, call.ax1);
  y1 = std::max<int64_t>(y1, call.ay1);
  x2 = std::min<int64_t>(x2, call.ax2);
  y2 = std::min<int64_t>(y2, call.ay2);
  if (x2 <= x1 || y2 <= y1) return;
  int64_t uStepX = TruncFloat(double(float(c) / scale));
  int64_t vStepX = TruncFloat(double(float(sn) / scale));
  int64_t ox = x1 - x, oy = y1 - y, oy2 = y2 - y;
  int64_t halfW = int64_t(src->width >> 1) << 18, halfH = int64_t(src->height >> 1) << 18;
  int64_t uStart = TruncFloat(double(float(cn * ox - sn * oy) / scale)) + halfW;
  int64_t vStart = TruncFloat(double(float(sn * ox + cn * oy) / scale)) + halfH;
  int64_t uEnd = TruncFloat(double(float(cn * ox - sn * oy2) / scale)) + halfW;
  int64_t vEnd = TruncFloat(double(float(sn * ox + cn * oy2) / scale)) + halfH;
  int64_t uStepY = (uEnd - uStart) / (y2 - y1), vStepY = (vEnd - vStart) / (y2 - y1);
  RowTables rows;
  if (!rows.Build(call)) return;
  AffineFn fn = AffineLoops[LoopIndexOf(call.key)];
  AffineSpan span = rows.Span(src, uStepX, vStepX);
  int n = int(x2 - x1);
  uint64_t u = uint64_t(uStart), v = uint64_t(vStart);
  for (int64_t ty = y1; ty < y2; ty++, u += uint64_t(uStepY), v += uint64_t(vStepY)) {
    span.u = uint32_t(u);
    span.v = uint32_t(v);
    fn(call.ctx, DstAt(dst, call, x1, ty), span, n);
  }
}

void DrawTriangleMemImg(MEMIMG* dst, const MEMIMG* src, const MemImgVertex v[3], int trans,
                        const MEMIMG* blendImage, uint32_t color) {
  if (!v) return;
  if (!src) {
    DrawSolidTriangleMemImg(dst, v, color);
    return;
  }
  DrawTexturedTriangle(dst, src, v, trans, blendImage);
}
