// Hardware drawing of primitives and images; see hwdraw.h and hwimage.h.
#include "engine/graphics/hwdraw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/blendimage.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwimage.h"
#include "engine/image/baseimage.h"
#include "engine/soft/memimg.h"

namespace {

// Positions a screen-space vertex at the draw state's depth; rhw 1 with the pre-transformed vertex
// format makes x and y screen pixels as given.
void SetVertex(GpuVertex2D* v, float x, float y, uint32_t color) {
  v->x = x;
  v->y = y;
  v->z = DrawState.DrawZ;
  v->rhw = 1.0f;
  v->diffuse = color;
}

// Untextured primitives: any texture is unbound and the colour state applied.
void BeginUntextured() {
  // The scene is begun before the state is applied. A null texture unbinds the first stage, so
  // untextured vertices take only the vertex colour.
  BeginSceneIfNeeded();
  ApplyDrawState(nullptr, DSF_VERTEX_COLOR);
}

// Six vertices of an axis-aligned box as two triangles, wound as a textured
// quad's are.
void AppendBox(float l, float t, float r, float b, uint32_t color) {
  // The two triangles share the top-right and bottom-left corners. For l=10, t=20, r=30, b=40 they
  // are (10,20),(30,20),(10,40) and (30,20),(30,40),(10,40). A null reservation means there is no
  // device, and nothing is written.
  auto* v = static_cast<GpuVertex2D*>(ReserveBatchVertices(BATCH_UNTEXTURED, GPU_PT_TRIANGLELIST, 6));
  if (!v) return;
  SetVertex(&v[0], l, t, color);
  SetVertex(&v[1], r, t, color);
  SetVertex(&v[2], l, b, color);
  SetVertex(&v[3], r, t, color);
  SetVertex(&v[4], r, b, color);
  SetVertex(&v[5], l, b, color);
}

// Draws the local vertex array at once (circles bypass the batch).
void DrawNow(GpuPrimitiveType type, const GpuVertex2D* v, int n) {
  // Only point and line lists come here: a point list draws one primitive per vertex, a line list
  // one per pair. An odd trailing vertex in a line list is dropped by n / 2.
  if (n <= 0) return;
  DeviceSetFVF(GPU_FVF_XYZRHW_DIFFUSE);
  int prims = type == GPU_PT_POINTLIST ? n : n / 2;
  PlatGpu().drawPrimitiveUP(type, prims, v, sizeof(GpuVertex2D));
}

struct BoxArgs { int x1, y1, x2, y2; };

// The box is a white untextured quad over the rectangle, appended through the batch. It takes the
// brightness and blend mode that the caller has just set, which is how it serves as the inverting
// pass.
int WhiteBox(void* ctx) {
  auto* b = static_cast<BoxArgs*>(ctx);
  BeginUntextured();
  AppendBox(static_cast<float>(b->x1), static_cast<float>(b->y1), static_cast<float>(b->x2),
            static_cast<float>(b->y2), BatchVertexColor(MakeColor(255, 255, 255)));
  return 0;
}

}  // namespace

// Worked values for the three passes: D=200 and C*P=50 invert to 55, add to 105 and invert back to
// 150, which is 200 - 50.
int WithSubtractEmulation(int x1, int y1, int x2, int y2, int (*draw)(void* ctx), void* ctx) {
  if (DrawState.BlendMode != 3 || DeviceCaps.HwSubtract) return draw(ctx);
  // Inverting the target, adding, and inverting back gives D - C*P.
  uint32_t bright = DrawState.Bright;
  int param = DrawState.BlendParam;
  BoxArgs box{x1, y1, x2, y2};
  auto invert = [&]() {
    SetDrawBright(255, 255, 255);
    SetBlendMode(3, 255);
    WhiteBox(&box);
  };
  auto restoreBright = [&]() {
    SetDrawBright((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
  };
  invert();
  // invert() leaves the brightness white, so the caller's brightness is put back before the
  // caller's own draw in mode 5 with its blend parameter.
  restoreBright();
  SetBlendMode(5, param);
  int result = draw(ctx);
  invert();
  restoreBright();
  // The state ends as it came in: blend mode 3 with the caller's parameter and the caller's
  // brightness.
  SetBlendMode(3, param);
  return result;
}

int HwDrawLine(int x1, int y1, int x2, int y2, unsigned int color) {
  // A zero-length line draws nothing and still reports success.
  if (x1 == x2 && y1 == y2) return 0;
  BeginUntextured();
  auto* v = static_cast<GpuVertex2D*>(ReserveBatchVertices(BATCH_UNTEXTURED, GPU_PT_LINELIST, 2));
  if (!v) return -1;
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  // The end pixel stays unlit, as in every line of this engine.
  if (x1 == x2) ey += y2 > y1 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x2 > x1 ? -0.1f : 0.1f;
  uint32_t c = BatchVertexColor(color);
  SetVertex(&v[0], static_cast<float>(x1), static_cast<float>(y1), c);
  SetVertex(&v[1], ex, ey, c);
  return 0;
}

int HwDrawThickLine(int x1, int y1, int x2, int y2, unsigned int color, int t) {
  // (dx, dy) is the line direction turned a quarter turn, which is the normal. For (0,0)-(10,0)
  // with t=4 the offset is (0,-2), and the strip corners are (0,-2), (10,-2), (0,2) and (10,2).
  double dx = static_cast<double>(y2) - y1, dy = -(static_cast<double>(x2) - x1);
  double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return 0;
  float nx = static_cast<float>(dx / len * (t / 2.0)), ny = static_cast<float>(dy / len * (t / 2.0));
  // The quad is drawn straight to the device, so collected vertices are drawn first to keep the
  // draw order.
  FlushVertexBatch();
  BeginSceneIfNeeded();
  ApplyDrawState(nullptr, DSF_VERTEX_COLOR | DSF_VERTEX_ALPHA | DSF_GOURAUD);
  uint32_t c = BatchVertexColor(color);
  float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
  GpuVertex2DTex v[4] = {
      {fx1 + nx, fy1 + ny, DrawState.DrawZ, 1.0f, c, 0, 0},
      {fx2 + nx, fy2 + ny, DrawState.DrawZ, 1.0f, c, 0, 0},
      {fx1 - nx, fy1 - ny, DrawState.DrawZ, 1.0f, c, 0, 0},
      {fx2 - nx, fy2 - ny, DrawState.DrawZ, 1.0f, c, 0, 0},
  };
  DeviceSetFVF(GPU_FVF_XYZRHW_DIFFUSE_TEX1);
  PlatGpu().drawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, v, sizeof(GpuVertex2DTex));
  return 0;
}

int HwDrawRect(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
  uint32_t c = BatchVertexColor(color);
  if (fill) {
    // The corners are ordered and then clipped to the draw area (left, top, right, bottom). A box
    // that is empty after clipping draws nothing.
    int l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    int t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    const int* a = DrawState.DrawArea;
    if (l < a[0]) l = a[0];
    if (t < a[1]) t = a[1];
    if (r > a[2]) r = a[2];
    if (b > a[3]) b = a[3];
    if (l >= r || t >= b) return 0;
    BeginUntextured();
    AppendBox(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r),
              static_cast<float>(b), c);
    return 0;
  }
  int L = x1, T = y1, R = x2, B = y2;
  if (!(x2 >= x1 && y2 >= y1)) {
    L = x2;
    T = y2;
    R = x1;
    B = y1;
  }
  BeginUntextured();
  auto f = [](int v) { return static_cast<float>(v); };
  // The four bands do not overlap: the bottom row runs only from L+1 to R-1 and the columns start
  // below the top row. Each outline pixel is therefore blended exactly once.
  AppendBox(f(L), f(T), f(R), f(T + 1), c);              // top row
  AppendBox(f(R - 1), f(T + 1), f(R), f(B), c);          // right column
  AppendBox(f(L), f(T + 1), f(L + 1), f(B), c);          // left column
  AppendBox(f(L + 1), f(B - 1), f(R - 1), f(B), c);      // bottom row
  return 0;
}

namespace {

// Steps the midpoint circle through one octant, from (0, r) until x passes
// y, handing each point to visit(cx, cy, leavesRowCy); leavesRowCy says cy
// drops after this point, so row cy is complete.
template <class Visit>
void WalkCircleOctant(int r, Visit visit) {
  // The midpoint walk is traced here for r=2: d=-1 visits (0,2) without leaving the row, then d=5
  // visits (1,2) and leaves row 2, then cx=2 passes cy=1 and the walk stops. For r=0 it visits
  // only (0,0).
  int cx = 0, cy = r, d = 3 - 2 * r;
  for (;;) {
    const bool leavesRowCy = d >= 0;
    visit(cx, cy, leavesRowCy);
    if (leavesRowCy) {
      d += 4 - 4 * cy;
      --cy;
    }
    ++cx;
    if (cy < cx) break;
    d += 4 * cx + 2;
  }
}

}  // namespace

int HwDrawCircle(int x, int y, int r, unsigned int color, int fill) {
  if (r < 0) return 0;
  // Circles are drawn straight from a local array of 40 vertices, so the batch is flushed first;
  // emit draws and restarts the array whenever it fills.
  FlushVertexBatch();
  BeginUntextured();
  uint32_t c = BatchVertexColor(color);
  const int* area = DrawState.DrawArea;
  GpuVertex2D v[40];
  int n = 0;
  auto emit = [&](GpuPrimitiveType type, float px, float py) {
    SetVertex(&v[n++], px, py, c);
    if (n == 40) {
      DrawNow(type, v, n);
      n = 0;
    }
  };
  if (!fill) {
    auto point = [&](int px, int py) {
      // Each mirrored point is tested against the draw area before it becomes a vertex.
      if (px >= 0 && px < area[2] && py >= area[1] && py < area[3])
        emit(GPU_PT_POINTLIST, static_cast<float>(px), static_cast<float>(py));
    };
    WalkCircleOctant(r, [&](int cx, int cy, bool) {
      if (cx == 0) {
        // The four axis points: their mirror images are themselves, and
        // each is blended once (r = 0 lists the centre four times).
        point(x, y + cy); point(x, y - cy); point(x + cy, y); point(x - cy, y);
        return;
      }
      point(x + cx, y + cy); point(x - cx, y + cy); point(x + cx, y - cy); point(x - cx, y - cy);
      point(x + cy, y + cx); point(x - cy, y + cx); point(x + cy, y - cx); point(x - cy, y - cx);
    });
    DrawNow(GPU_PT_POINTLIST, v, n);
    return 0;
  }
  // One flag per row up to area[3]. Without them the octant mirrors would draw the same row
  // several times and blend its pixels again.
  int rows = area[3] + 1;
  auto* done = static_cast<uint8_t*>(QV_ALLOC_ZERO(static_cast<size_t>(rows > 0 ? rows : 1)));
  if (!done) {
    LogWrite("メモリの確保に失敗しました in G_D3D_DrawCircle");
    return -1;
  }
  // First span per row wins; each span is a line pair ending one past its last pixel.
  auto span = [&](int row, int xs, int xe) {
    if (row < area[1] || row >= area[3] || done[row]) return;
    // Spans wholly outside the draw area leave the row unmarked. The ends are clamped to the area,
    // with xe inclusive.
    if (xe < area[0] || xs > area[2] - 1) return;
    done[row] = 1;
    if (xs < area[0]) xs = area[0];
    if (xe > area[2] - 1) xe = area[2] - 1;
    // Pairs go out together, so the chunk never splits a line.
    if (n == 38) {
      DrawNow(GPU_PT_LINELIST, v, n);
      n = 0;
    }
    SetVertex(&v[n++], static_cast<float>(xs), static_cast<float>(row), c);
    // A line list leaves its end pixel unlit, so a span covering pixels 5..9 becomes the line from
    // 5 to 10.
    SetVertex(&v[n++], static_cast<float>(xe + 1), static_cast<float>(row), c);
  };
  WalkCircleOctant(r, [&](int cx, int cy, bool leavesRowCy) {
    span(y + cx, x - cy, x + cy);
    span(y - cx, x - cy, x + cy);
    // Row y±cy is complete only when the walk leaves it, and at that point x±cx is its full
    // half-width.
    if (leavesRowCy) {
      span(y + cy, x - cx, x + cx);
      span(y - cy, x - cx, x + cx);
    }
  });
  DrawNow(GPU_PT_LINELIST, v, n);
  QV_FREE(done);
  return 0;
}

int HwDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int color, int fill) {
  BeginUntextured();
  uint32_t c = BatchVertexColor(color);
  auto f = [](int v) { return static_cast<float>(v); };
  if (fill) {
    auto* v = static_cast<GpuVertex2D*>(ReserveBatchVertices(BATCH_UNTEXTURED, GPU_PT_TRIANGLELIST, 3));
    if (!v) return -1;
    SetVertex(&v[0], f(x1), f(y1), c);
    SetVertex(&v[1], f(x2), f(y2), c);
    SetVertex(&v[2], f(x3), f(y3), c);
    return 0;
  }
  // The outline is three separate line pairs, so it joins the batch as a line list next to
  // HwDrawLine's lines.
  auto* v = static_cast<GpuVertex2D*>(ReserveBatchVertices(BATCH_UNTEXTURED, GPU_PT_LINELIST, 6));
  if (!v) return -1;
  SetVertex(&v[0], f(x1), f(y1), c);
  SetVertex(&v[1], f(x2), f(y2), c);
  SetVertex(&v[2], f(x2), f(y2), c);
  SetVertex(&v[3], f(x3), f(y3), c);
  SetVertex(&v[4], f(x3), f(y3), c);
  SetVertex(&v[5], f(x1), f(y1), c);
  return 0;
}

int DrawHwImage(GraphHandle* g, int x, int y, int trans, const GraphHandle* blend) {
  GraphMasterImage* m = g->Master;
  GpuTexture* blendTexture = blend ? blend->Master->TexCells[0].Texture : nullptr;
  // Nothing is drawn, with success returned, when the master has no texture cells, the handle has
  // no draw cells, or a blend image has lost its texture.
  if (!m->TexCells || g->DrawCellCount <= 0 || (blend && !blendTexture)) return 0;
  BeginSceneIfNeeded();
  int flags = (trans ? DSF_TRANS : 0) | DSF_IMAGE | (m->Request.Alpha ? DSF_ALPHA_CHANNEL : 0) |
              (m->Request.AlphaTest ? DSF_ALPHA_TEST : 0) | (blend ? DSF_BLEND_IMAGE : 0);
  // Pixel edges: a texel's centre lands on a pixel's centre.
  float ox = static_cast<float>(x) - 0.5f, oy = static_cast<float>(y) - 0.5f;
  float area[4] = {DrawState.DrawAreaF[0] - 0.5f, DrawState.DrawAreaF[1] - 0.5f,
                   DrawState.DrawAreaF[2] - 0.5f, DrawState.DrawAreaF[3] - 0.5f};
  // An image wholly inside the draw area skips ClipTexQuad. Otherwise each cell's quad is clipped,
  // and any cell clipped away is skipped.
  bool inside = ox >= area[0] && oy >= area[1] && ox + g->Width <= area[2] &&
                oy + g->Height <= area[3];
  uint32_t c = VertexBatch.Diffuse;
  for (int i = 0; i < g->DrawCellCount; ++i) {
    const DrawCellLayout& d = g->DrawCells[i];
    const HwTextureCell& cell = m->TexCells[d.Cell];
    if (!cell.Texture) continue;
    TexQuad q{ox + d.X[0], oy + d.Y[0], ox + d.X[1], oy + d.Y[1], d.U[0], d.V[0], d.U[1], d.V[1]};
    if (!inside && !ClipTexQuad(&q, area, cell.Layout.TexWidth, cell.Layout.TexHeight)) continue;
    // The state is applied per cell because cells hold different textures. The blend texture is
    // rebound on stage 1 after each apply.
    ApplyDrawState(cell.Texture, flags);
    if (blend) DeviceSetTexture(1, blendTexture);
    const int rc = blend ? AppendBlendImageQuad(q, ox, oy, blend, c) : AppendTexturedQuad(q, c);
    // A failed append returns at once, and cells already appended stay collected.
    if (rc != 0) return -1;
  }
  return 0;
}

namespace {

// A single scratch texture is shared by every DrawMemImgThroughTexture call. It only grows, and
// ReleaseScratchTexture frees it.
struct ScratchTextureRecord {
  GpuTexture* Texture;
  int Width, Height;
};
ScratchTextureRecord Scratch;

}  // namespace

void ReleaseScratchTexture() {
  if (Scratch.Texture) {
    FlushVertexBatch();
    // Collected quads may still sample the texture, so they are drawn and the stage unbound before
    // it is released. The record is then zeroed so the next draw recreates the texture.
    DeviceSetTexture(0, nullptr);
    DeviceReleaseTexture(Scratch.Texture);
  }
  Scratch = ScratchTextureRecord{};
}

int DrawMemImgThroughTexture(const MEMIMG* img, int w, int h, int x, int y, int keyed,
                             uint32_t keyPixel) {
  if (w <= 0 || h <= 0 || !img || !img->base) return 0;
  const GpuDeviceService& gpu = PlatGpu();
  // For example, w=100 and h=30 give 128 x 32. Against a 64 x 64 scratch the width grows, the
  // height keeps 64, and the new texture is 128 x 64.
  int tw = PowerOfTwoAtLeast(w), th = PowerOfTwoAtLeast(h);
  // Making the texture rebinds the first stage under collected vertices.
  FlushVertexBatch();
  if (!Scratch.Texture || tw > Scratch.Width || th > Scratch.Height) {
    // Grow only: the new texture keeps the old one's larger side.
    if (tw < Scratch.Width) tw = Scratch.Width;
    if (th < Scratch.Height) th = Scratch.Height;
    ReleaseScratchTexture();
    Scratch.Texture = gpu.createTexture(tw, th, 1, GPU_USAGE_TEXTURE, GPU_FMT_A8R8G8B8);
    // If creation fails the record is already empty, so the next call tries again.
    if (!Scratch.Texture) return -1;
    Scratch.Width = tw;
    Scratch.Height = th;
  }
  FlushBatchBeforeTextureWrite();
  GpuRect rect{0, 0, w, h};
  GpuLockedRect locked;
  // Only the w x h corner is locked, and it is cleared to zero before conversion.
  if (gpu.lockTexture(Scratch.Texture, 0, &locked, &rect, 0) != 0) return -1;
  COLORFORMAT argb;
  SetARGB8ColorFormat(&argb);
  for (int row = 0; row < h; ++row)
    std::memset(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(row) * locked.pitch, 0,
                static_cast<size_t>(w) * 4);
  PixelRect src{0, 0, w, h};
  // Keyed pixels are skipped and keep the cleared alpha 0.
  ConvertPixels(locked.bits, locked.pitch, &argb, img->pixels, img->base->pitch,
                img->base->format, nullptr, 0, nullptr, 0, 0, &src, 0, 0, keyPixel, 0, 0, 0,
                keyed ? 1 : 0, 0);
  gpu.unlockTexture(Scratch.Texture, 0);

  uint32_t bright = DrawState.Bright;
  // White brightness lets the converted pixels draw as final colours; the caller's brightness is
  // restored at the end.
  SetDrawBright(255, 255, 255);
  BeginSceneIfNeeded();
  ApplyDrawState(Scratch.Texture, DSF_TRANS | DSF_IMAGE | DSF_ALPHA_CHANNEL);
  float area[4] = {DrawState.DrawAreaF[0] - 0.5f, DrawState.DrawAreaF[1] - 0.5f,
                   DrawState.DrawAreaF[2] - 0.5f, DrawState.DrawAreaF[3] - 0.5f};
  // The texture coordinates cover only the used corner; 100 pixels in a 128-wide texture give u =
  // 0.78125.
  TexQuad q{static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f,
            static_cast<float>(x + w) - 0.5f, static_cast<float>(y + h) - 0.5f, 0.0f, 0.0f,
            static_cast<float>(w) / static_cast<float>(Scratch.Width),
            static_cast<float>(h) / static_cast<float>(Scratch.Height)};
  if (ClipTexQuad(&q, area, Scratch.Width, Scratch.Height))
    AppendTexturedQuad(q, VertexBatch.Diffuse);
  // The next string rewrites the texture: draw this one now.
  FlushVertexBatch();
  SetDrawBright((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
  return 0;
}
