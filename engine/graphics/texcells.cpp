// Texture kinds, the cut of images into texture cells and the clipping of
// textured quads. See texcells.h.
#include "engine/graphics/texcells.h"

#include "engine/graphics/graphhandle.h"

// Rules are tried in order: compressed types 1 to 5 map straight to kinds 6 to 10, then drawable
// requests are chosen by channel count, float flag and bits, and any other request picks alpha
// over alpha test over plain colour.
int SelectTextureKind(const ImageFormatRequest& q, const DrawableChannels& ch) {
  // Added to the first kind of a 16/32 pair: 0 for 16-bit colour and 1 for any other depth.
  int pair = q.ColorBits == 16 ? 0 : 1;   // first of each pair for 16 bits
  if (q.CompressedType >= 1 && q.CompressedType <= 5) return TEXKIND_DXT1 + q.CompressedType - 1;
  if (q.Drawable) {
    int bits = ch.BitsPerChannel;
    if (ch.Channels == 1) {
      if (ch.Float) return bits >= 32 ? TEXKIND_DRAW_1CH + 3 : TEXKIND_DRAW_1CH + 2;
      // With BitsPerChannel 0 the colour depth decides, so Channels 1, bits 0 and ColorBits 16
      // gives 16 > 15, which is kind 18.
      return (bits ? bits : q.ColorBits) > 15 ? TEXKIND_DRAW_1CH + 1 : TEXKIND_DRAW_1CH;
    }
    if (ch.Channels == 2) {
      if (ch.Float)
        return (bits >= 32 || q.ColorBits >= 64) ? TEXKIND_DRAW_2CH + 3 : TEXKIND_DRAW_2CH + 2;
      return (bits > 15 || q.ColorBits >= 32) ? TEXKIND_DRAW_2CH + 1 : TEXKIND_DRAW_2CH;
    }
    if (ch.Float)
      return (bits >= 32 || q.ColorBits >= 128) ? TEXKIND_DRAW_ABGR32F : TEXKIND_DRAW_ABGR16F;
    if (bits > 8) return TEXKIND_DRAW_ABGR16I;
    // Drawable images with alpha have only a 32-bit kind, so the pair offset is not used here.
    if (q.Alpha || q.AlphaTest) return TEXKIND_DRAWALPHA32;
    return TEXKIND_DRAW16 + pair;
  }
  if (q.Alpha) return TEXKIND_ALPHA16 + pair;
  if (q.AlphaTest) return TEXKIND_ALPHATEST16 + pair;
  return TEXKIND_RGB16 + pair;
}

// Doubles from 1, so 100 gives 128 and any v up to 1 gives 1.
int PowerOfTwoAtLeast(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}

int DivideTextureSize(int size, int* out, int maxOverride, int deviceMax, int needPow2) {
  int max = maxOverride > 0 ? maxOverride : deviceMax > 0 ? deviceMax : 256;
  if (size <= 0) return 0;
  // A drawable image that needs no power of two and fits the maximum keeps its exact size as one
  // cell.
  if (!needPow2 && size <= max) {
    out[0] = size;
    return 1;
  }
  // Halves the maximum until it is not above size, so 2 * e is always larger than size.
  int e = max;
  while (e > size) e /= 2;
  // With max 256 and size 100, e becomes 64, and since 128 <= 256 the result is one cell of 128.
  if (2 * e <= max) {
    out[0] = e == size ? e : 2 * e;
    return 1;
  }
  // Greedy split: a remainder above three quarters of the next cell takes a
  // cell twice as large rather than several small ones.
  int n = 0;
  for (;;) {
    if (n >= TEXCELL_MAX_AXIS) return -1;   // a maximum this small cannot hold the image
    out[n] = e;
    size -= e;
    ++n;
    if (size <= 0) break;
    // With max 256 and size 500, the cuts are 256 and then 128 for the remaining 244, but 116 is
    // left over and 116 > 96, so the 128 becomes 256 and the cells are 256 and 256.
    if (size > e * 3 / 4 && e < max) {
      out[n - 1] = 2 * e;
      break;
    }
    // The next cell is the largest halving not above what remains.
    if (size < e)
      while (e > size) e /= 2;
  }
  // Two equal trailing cells join into one cell of double size when that still fits the maximum.
  if (n >= 2 && out[n - 1] == out[n - 2] && 2 * out[n - 1] <= max) {
    out[n - 2] *= 2;
    --n;
  }
  return n;
}

int LayoutTextureCells(int width, int height, int drawable, int userMax,
                       const TextureLimits& limits, TextureCellLayout* out, int capacity) {
  // Only drawable images may skip powers of two, and only where the device allows it.
  int pow2 = !drawable || (limits.NeedPow2 && !limits.Pow2Conditional);
  int ws[TEXCELL_MAX_AXIS], hs[TEXCELL_MAX_AXIS];
  int nx = DivideTextureSize(width, ws, userMax, limits.MaxTextureSize, pow2);
  int ny = DivideTextureSize(height, hs, userMax, limits.MaxTextureSize, pow2);
  // Sizes of zero or below give 0 cells, and an axis that needs too many cells gives -1; both end
  // in -1.
  if (nx <= 0 || ny <= 0) return -1;
  int count = 0;
  for (int row = 0, y = 0; row < ny; y += hs[row], ++row) {
    for (int col = 0, x = 0; col < nx; x += ws[col], ++col) {
      if (count >= capacity) return -1;
      TextureCellLayout& c = out[count++];
      c.X = x;
      c.Y = y;
      c.TexWidth = ws[col];
      c.TexHeight = hs[row];
      // The last cells are clamped to the image edge, so 500 pixels cut as 256 and 256 leaves the
      // second cell holding 244 pixels.
      c.UsedWidth = ws[col] < width - x ? ws[col] : width - x;
      c.UsedHeight = hs[row] < height - y ? hs[row] : height - y;
    }
  }
  if (!limits.SquareOnly) return count;
  // A square-only device: the first square of each cell stays in place,
  // the rest of the cell follows as more squares at the end.
  int plain = count;
  // Only the first plain cells are visited, so squares appended at the end are never split again.
  for (int i = 0; i < plain; ++i) {
    TextureCellLayout base = out[i];
    if (base.TexWidth == base.TexHeight) continue;
    int side = base.TexWidth < base.TexHeight ? base.TexWidth : base.TexHeight;
    int across = base.TexWidth / side, down = base.TexHeight / side;
    // For a 256x64 cell the side is 64 with four squares across; square k = 0 replaces the cell in
    // place and squares 1 to 3 are appended.
    for (int k = 0; k < across * down; ++k) {
      int ox = (k % across) * side, oy = (k / across) * side;
      TextureCellLayout c = base;
      c.X = base.X + ox;
      c.Y = base.Y + oy;
      c.TexWidth = c.TexHeight = side;
      int uw = base.UsedWidth - ox, uh = base.UsedHeight - oy;
      c.UsedWidth = uw < side ? uw : side;
      c.UsedHeight = uh < side ? uh : side;
      if (k == 0) {
        out[i] = c;
      } else if (c.UsedWidth > 0 && c.UsedHeight > 0) {
        if (count >= capacity) return -1;
        out[count++] = c;
      }
    }
  }
  return count;
}

int BuildDrawCells(const TextureCellLayout* cells, int cellCount, int srcX, int srcY, int width,
                   int height, DrawCellLayout* out, int capacity) {
  int n = 0;
  for (int i = 0; i < cellCount; ++i) {
    const TextureCellLayout& c = cells[i];
    // Intersects the cell's used pixels with the handle's rectangle; for a cell at X 256 using
    // 244, srcX 200 and width 100 give x1 256 and x2 300.
    int x1 = c.X > srcX ? c.X : srcX, y1 = c.Y > srcY ? c.Y : srcY;
    int x2 = c.X + c.UsedWidth, y2 = c.Y + c.UsedHeight;
    if (x2 > srcX + width) x2 = srcX + width;
    if (y2 > srcY + height) y2 = srcY + height;
    if (x1 >= x2 || y1 >= y2) continue;
    if (n >= capacity) return -1;
    DrawCellLayout& d = out[n++];
    // In that example DestX is 56, SrcX is 0 and Width is 44.
    d.DestX = x1 - srcX;
    d.DestY = y1 - srcY;
    d.SrcX = x1 - c.X;
    d.SrcY = y1 - c.Y;
    d.Width = x2 - x1;
    d.Height = y2 - y1;
    d.X[0] = static_cast<float>(d.DestX);
    d.X[1] = static_cast<float>(d.DestX + d.Width);
    d.Y[0] = static_cast<float>(d.DestY);
    d.Y[1] = static_cast<float>(d.DestY + d.Height);
    // Texture coordinates are divided by the whole texture size, not by the used size, so that
    // example spans U from 0 to 44/256.
    d.U[0] = static_cast<float>(d.SrcX) / static_cast<float>(c.TexWidth);
    d.U[1] = static_cast<float>(d.SrcX + d.Width) / static_cast<float>(c.TexWidth);
    d.V[0] = static_cast<float>(d.SrcY) / static_cast<float>(c.TexHeight);
    d.V[1] = static_cast<float>(d.SrcY + d.Height) / static_cast<float>(c.TexHeight);
    d.Cell = i;
  }
  return n;
}

int ClipTexQuad(TexQuad* q, const float area[4], int texWidth, int texHeight) {
  // A quad that only touches the area's edge counts as outside and is left unchanged.
  if (q->X2 <= area[0] || q->X1 >= area[2] || q->Y2 <= area[1] || q->Y1 >= area[3]) return 0;
  // One texel per pixel is assumed, so a left edge at -10 clipped to 0 on a 256-wide texture
  // raises U1 by 10/256.
  float du = 1.0f / static_cast<float>(texWidth), dv = 1.0f / static_cast<float>(texHeight);
  if (q->X1 < area[0]) {
    q->U1 += (area[0] - q->X1) * du;
    q->X1 = area[0];
  }
  if (q->X2 > area[2]) {
    q->U2 -= (q->X2 - area[2]) * du;
    q->X2 = area[2];
  }
  if (q->Y1 < area[1]) {
    q->V1 += (area[1] - q->Y1) * dv;
    q->Y1 = area[1];
  }
  if (q->Y2 > area[3]) {
    q->V2 -= (q->Y2 - area[3]) * dv;
    q->Y2 = area[3];
  }
  return 1;
}
