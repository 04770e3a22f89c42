// Graphics handles stored in device textures; see hwimage.h.
#include "engine/graphics/hwimage.h"

#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/image/baseimage.h"

namespace {

int CellCapacity(int width, int height, int userMax, const TextureLimits& limits) {
  // Enough for any cut: whole cells of the maximum size plus the smaller
  // tail cells, and room for a square-only split.
  int maxSize = limits.MaxTextureSize > 0 ? limits.MaxTextureSize : 256;
  if (userMax > 0 && userMax < maxSize) maxSize = userMax;
  int nx = width / maxSize + TEXCELL_MAX_AXIS / 4, ny = height / maxSize + TEXCELL_MAX_AXIS / 4;
  return nx * ny * 4;
}

TextureLimits CurrentLimits() {
  return TextureLimits{DeviceCaps.MaxTextureSize, DeviceCaps.NeedPow2, DeviceCaps.Pow2Conditional,
                       DeviceCaps.SquareOnly};
}

void ReleaseCell(HwTextureCell& c) {
  if (c.Depth) DeviceReleaseSurface(c.Depth);
  if (c.Texture) DeviceReleaseTexture(c.Texture);
  c.Depth = nullptr;
  c.Texture = nullptr;
  c.Surface = nullptr;
}

void ForEachGraph(void (*fn)(GraphHandle*)) {
  HandleListNode* head = GetHandleListHead(HTYPE_GRAPHIC);
  for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next)
    fn(reinterpret_cast<GraphHandle*>(n->record));
}

// The part of the block (dx, dy, w, h) of the master image that lies on a
// cell, in master-image coordinates. 0 when they do not meet.
int CellPart(const TextureCellLayout& l, int dx, int dy, int w, int h, int* x1, int* y1, int* x2,
             int* y2) {
  *x1 = dx > l.X ? dx : l.X;
  *y1 = dy > l.Y ? dy : l.Y;
  *x2 = dx + w < l.X + l.UsedWidth ? dx + w : l.X + l.UsedWidth;
  *y2 = dy + h < l.Y + l.UsedHeight ? dy + h : l.Y + l.UsedHeight;
  return *x1 < *x2 && *y1 < *y2;
}

// Runs fn(cell, x1, y1, x2, y2) for every cell with a texture that the
// block (dx, dy, w, h) of the master image meets, with the part it meets.
// -1 when any fn failed, else 0.
template <class Fn>
int ForEachCellPart(GraphMasterImage* m, int dx, int dy, int w, int h, Fn fn) {
  int result = 0;
  for (int i = 0; i < m->CellCount; ++i) {
    HwTextureCell& c = m->TexCells[i];
    int x1, y1, x2, y2;
    if (!c.Texture || !CellPart(c.Layout, dx, dy, w, h, &x1, &y1, &x2, &y2)) continue;
    if (fn(c, x1, y1, x2, y2) != 0) result = -1;
  }
  return result;
}

// A texture's size along one axis at a mip level (at least 1).
int LevelExtent(int size, int level) { return size >> level > 0 ? size >> level : 1; }

void LogLockFailure(int level) {
  LogWrite(level ? "ミップマップテクスチャのロックに失敗しました\n" : "テクスチャのロックに失敗しました\n");
}

// One conversion of a source block into the texture format.
struct ConvertJob {
  const BASEIMAGE* image;
  const BASEIMAGE* alpha;
  const PixelRect* src;
  const COLORFORMAT* format;
  int useTrans;
  uint32_t key;
};

void ConvertInto(const ConvertJob& j, void* dst, int pitch) {
  ConvertPixels(dst, pitch, j.format, j.image->pixels, j.image->pitch, &j.image->format,
                j.alpha ? j.alpha->pixels : nullptr, j.alpha ? j.alpha->pitch : 0,
                j.alpha ? &j.alpha->format : nullptr, 0, 0, j.src, 0, j.useTrans, j.key, 0, 0, 0,
                0, 0);
}

// ---- transfer: converted pixels with their mip chain ------------------------------

// Level 0 is the source converted into the texture format inside a buffer
// of the power-of-two size of the rectangle; each further level halves the
// one before (pair averages per channel), so every halving sees even sizes.
// Each level goes to the rectangle's own region of that level.
int TransferMipChain(GpuTexture* texture, const TextureCellLayout& l, const GpuRect& rect,
                     const ConvertJob& job) {
  const GpuDeviceService& gpu = PlatGpu();
  const int bpp = job.format->pixelBytes;
  int cw = PowerOfTwoAtLeast(rect.x2 - rect.x1), ch = PowerOfTwoAtLeast(rect.y2 - rect.y1);
  const size_t half = static_cast<size_t>(cw > 1 ? cw / 2 : 1) * (ch > 1 ? ch / 2 : 1) * bpp;
  auto* cur = static_cast<uint8_t*>(QV_ALLOC_ZERO(static_cast<size_t>(cw) * ch * bpp));
  auto* next = static_cast<uint8_t*>(QV_ALLOC_ZERO(half));
  if (!cur || !next) {
    LogWrite("テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
    QV_FREE(cur);
    QV_FREE(next);
    return -1;
  }
  ConvertInto(job, cur, cw * bpp);
  int result = 0;
  const int levels = gpu.getLevelCount(texture);
  for (int level = 0; level < levels; ++level) {
    if (level > 0) {
      const int nw = cw > 1 ? cw / 2 : 1, nh = ch > 1 ? ch / 2 : 1;
      HalveBaseImage(job.format, next, nw * bpp, cur, cw * bpp, 0, 0, 0, 0, cw, ch);
      std::swap(cur, next);
      cw = nw;
      ch = nh;
    }
    const int texW = LevelExtent(l.TexWidth, level);
    const int texH = LevelExtent(l.TexHeight, level);
    GpuRect r{rect.x1 >> level, rect.y1 >> level, rect.x2 >> level, rect.y2 >> level};
    if (r.x2 <= r.x1) r.x2 = r.x1 + 1;
    if (r.y2 <= r.y1) r.y2 = r.y1 + 1;
    if (r.x2 > texW) r.x2 = texW;
    if (r.y2 > texH) r.y2 = texH;
    if (r.x2 - r.x1 > cw) r.x2 = r.x1 + cw;
    if (r.y2 - r.y1 > ch) r.y2 = r.y1 + ch;
    if (r.x1 >= r.x2 || r.y1 >= r.y2) continue;
    GpuLockedRect locked;
    if (gpu.lockTexture(texture, level, &locked, &r, 0) != 0) {
      LogLockFailure(level);
      result = -1;
      break;
    }
    for (int y = 0; y < r.y2 - r.y1; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                  cur + static_cast<ptrdiff_t>(y) * cw * bpp,
                  static_cast<size_t>(r.x2 - r.x1) * bpp);
    gpu.unlockTexture(texture, level);
  }
  QV_FREE(cur);
  QV_FREE(next);
  return result;
}

// The device format of the master's textures: its kind's, or one byte per
// pixel for blend images (which have no kind; the blend shader reads them).
GpuFormat MasterTextureFormat(const GraphMasterImage* m) {
  if (m->BlendImage) return GPU_FMT_L8;
  return m->Kind >= 0 && m->Kind < TEXKIND_COUNT ? FormatTable[m->Kind] : GPU_FMT_UNKNOWN;
}

// ---- transfer: DXT blocks as they are ------------------------------------------

// The device format that holds DXTn blocks of a source's compression (1-5).
GpuFormat DxtFormatOf(int compression) {
  static const GpuFormat kDxt[5] = {GPU_FMT_DXT1, GPU_FMT_DXT2, GPU_FMT_DXT3, GPU_FMT_DXT4,
                                    GPU_FMT_DXT5};
  return compression >= 1 && compression <= 5 ? kDxt[compression - 1] : GPU_FMT_UNKNOWN;
}

// Where level `level` of a DXT image starts in its pixel block and how
// many bytes it has.
void DxtLevelSpan(const BASEIMAGE* image, int level, size_t* offset, size_t* bytes) {
  const int c = image->format.compression;
  size_t at = 0;
  for (int l = 0; l < level; ++l)
    at += static_cast<size_t>(DxtLevelBytes(c, image->width, image->height, l));
  *offset = at;
  *bytes = static_cast<size_t>(DxtLevelBytes(c, image->width, image->height, level));
}

// Copies the blocks of one level of the source that fall on the cell's
// part (x1, y1)-(x2, y2) of the master image into the level's lock.
// Blocks past the image's data stay as they were.
void CopyDxtLevel(const BASEIMAGE* image, int level, int srcX, int srcY, int x1, int y1, int x2,
                  int y2, const TextureCellLayout& l, const GpuLockedRect& locked) {
  const int block = image->format.compression == 1 ? 8 : 16;
  size_t offset, bytes;
  DxtLevelSpan(image, level, &offset, &bytes);
  const int dataSize = GetBaseImageDataSize(image);
  if (dataSize < 0 || offset >= static_cast<size_t>(dataSize)) return;
  const size_t total = static_cast<size_t>(dataSize);
  if (bytes > total - offset) bytes = total - offset;
  const int lw = LevelExtent(image->width, level);
  const int lh = LevelExtent(image->height, level);
  // The level's rows of blocks as DxtLevelBytes lays them out.
  const int srcCols = level == 0 ? lw / 4 : (lw + 3) / 4;
  const int srcRows = level == 0 ? lh / 4 : (lh + 3) / 4;
  const int texW = LevelExtent(l.TexWidth, level);
  const int texH = LevelExtent(l.TexHeight, level);
  const int dstCols = (texW + 3) / 4, dstRows = (texH + 3) / 4;
  // The region in blocks, at this level, in the source and in the cell.
  const int sbx = (srcX >> level) / 4, sby = (srcY >> level) / 4;
  const int dbx = ((x1 - l.X) >> level) / 4, dby = ((y1 - l.Y) >> level) / 4;
  const int pw = (x2 - x1) >> level, ph = (y2 - y1) >> level;
  const int cols = pw > 0 ? (pw + 3) / 4 : 1, rows = ph > 0 ? (ph + 3) / 4 : 1;
  const auto* src = static_cast<const uint8_t*>(image->pixels) + offset;
  auto* dst = static_cast<uint8_t*>(locked.bits);
  for (int r = 0; r < rows; ++r) {
    const int sr = sby + r, dr = dby + r;
    if (sr >= srcRows || dr >= dstRows) break;
    for (int c = 0; c < cols; ++c) {
      const int sc = sbx + c, dc = dbx + c;
      if (sc >= srcCols || dc >= dstCols) break;
      const size_t at = (static_cast<size_t>(sr) * srcCols + sc) * block;
      if (at >= bytes) return;
      const size_t n = bytes - at < static_cast<size_t>(block) ? bytes - at : block;
      std::memcpy(dst + static_cast<ptrdiff_t>(dr) * locked.pitch + dc * block, src + at, n);
    }
  }
}

// DXT data goes into a texture of its own format level by level, as it is.
int TransferDxt(GraphMasterImage* m, const BASEIMAGE* image, int srcX, int srcY, int w, int h,
                int dx, int dy) {
  const GpuDeviceService& gpu = PlatGpu();
  return ForEachCellPart(m, dx, dy, w, h, [&](HwTextureCell& c, int x1, int y1, int x2, int y2) {
    int levels = gpu.getLevelCount(c.Texture);
    int carried = image->mipCount > 1 ? image->mipCount : 1;
    if (levels > carried) levels = carried;
    for (int level = 0; level < levels; ++level) {
      GpuLockedRect locked;
      if (gpu.lockTexture(c.Texture, level, &locked, nullptr, 0) != 0) {
        LogLockFailure(level);
        return -1;
      }
      CopyDxtLevel(image, level, srcX + x1 - dx, srcY + y1 - dy, x1, y1, x2, y2, c.Layout, locked);
      gpu.unlockTexture(c.Texture, level);
    }
    return 0;
  });
}

}  // namespace

namespace {
// Channel formats of drawable images: the channels in memory order (red
// first), each of the given width.
struct ChannelLayout { GpuFormat format; int channels, bits, isFloat; };
constexpr ChannelLayout kChannelLayouts[] = {
    {GPU_FMT_L8, 1, 8, 0},           {GPU_FMT_A8L8, 2, 8, 0},
    {GPU_FMT_V8U8, 2, 8, 0},         {GPU_FMT_L16, 1, 16, 0},
    {GPU_FMT_G16R16, 2, 16, 0},      {GPU_FMT_A16B16G16R16, 4, 16, 0},
    {GPU_FMT_R16F, 1, 16, 1},        {GPU_FMT_G16R16F, 2, 16, 1},
    {GPU_FMT_A16B16G16R16F, 4, 16, 1}, {GPU_FMT_R32F, 1, 32, 1},
    {GPU_FMT_G32R32F, 2, 32, 1},     {GPU_FMT_A32B32G32R32F, 4, 32, 1},
};
}  // namespace

int GpuColorFormat(GpuFormat f, COLORFORMAT* out) {
  switch (f) {
    case GPU_FMT_A8R8G8B8: return MakeColorFormat(out, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
    case GPU_FMT_X8R8G8B8: return MakeColorFormat(out, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    case GPU_FMT_R5G6B5: return MakeColorFormat(out, 16, 0xF800, 0x07E0, 0x1F, 0, 0, 0, 0);
    case GPU_FMT_X1R5G5B5: return MakeColorFormat(out, 16, 0x7C00, 0x03E0, 0x1F, 0, 0, 0, 0);
    case GPU_FMT_A1R5G5B5: return MakeColorFormat(out, 16, 0x7C00, 0x03E0, 0x1F, 0x8000, 0, 0, 0);
    case GPU_FMT_A4R4G4B4: return MakeColorFormat(out, 16, 0x0F00, 0x00F0, 0x0F, 0xF000, 0, 0, 0);
    case GPU_FMT_A8B8G8R8: return MakeColorFormat(out, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0);
    default: break;
  }
  for (const ChannelLayout& c : kChannelLayouts)
    if (c.format == f) return MakeColorFormat(out, 0, 0, 0, 0, 0, c.channels, c.bits, c.isFloat);
  return -1;
}

int HwImageMipLevels(const BASEIMAGE* source, int requested) {
  // DXT blocks go up as the file has them, its levels with them.
  if (source && (source->format.compression != 0 || source->mipCount > 1))
    return source->mipCount > 1 ? source->mipCount : 1;
  return requested > 1 ? requested : 1;
}


int CreateHwTextures(GraphMasterImage* m) {
  const GpuFormat format = MasterTextureFormat(m);
  if (format == GPU_FMT_UNKNOWN) {
    LogWrite("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const GpuDeviceService& gpu = PlatGpu();
  int drawable = m->Request.Drawable;
  for (int i = 0; i < m->CellCount; ++i) {
    HwTextureCell& c = m->TexCells[i];
    if (c.Texture) continue;
    const TextureCellLayout& l = c.Layout;
    if (drawable && m->WantDepth) {
      c.Depth = gpu.createDepthStencilSurface(l.TexWidth, l.TexHeight, GPU_FMT_D16);
      if (!c.Depth) {
        LogWrite("書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
        return -1;
      }
    }
    c.Texture = gpu.createTexture(l.TexWidth, l.TexHeight, m->MipLevels,
                                  drawable ? GPU_USAGE_RENDERTARGET : GPU_USAGE_TEXTURE, format);
    if (!c.Texture) {
      LogWrite("テクスチャの作成に失敗しました\n");
      return -1;
    }
    c.Surface = gpu.getSurfaceLevel(c.Texture, 0);
    if (!c.Surface) {
      LogWrite("テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
    if (drawable) gpu.colorFill(c.Surface, nullptr, 0);
  }
  return 0;
}

int CreateHwMasterImage(GraphMasterImage* m, int width, int height) {
  TextureLimits limits = CurrentLimits();
  int userMax = DrawState.Create.MaxTextureSize;
  int capacity = CellCapacity(width, height, userMax, limits);
  auto* layout = static_cast<TextureCellLayout*>(QV_ALLOC(sizeof(TextureCellLayout) * capacity));
  if (!layout) return -1;
  int n = LayoutTextureCells(width, height, m->Request.Drawable, userMax, limits, layout,
                             capacity);
  if (n > 0) {
    m->TexCells = static_cast<HwTextureCell*>(QV_ALLOC_ZERO(sizeof(HwTextureCell) * n));
    if (m->TexCells) {
      for (int i = 0; i < n; ++i) m->TexCells[i].Layout = layout[i];
      m->CellCount = n;
    }
  }
  QV_FREE(layout);
  if (m->CellCount <= 0) {
    LogWrite("テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  return CreateHwTextures(m);
}

void ReleaseHwTextures(GraphMasterImage* m, int keepLayout) {
  if (!m->TexCells) return;
  FlushVertexBatch();
  for (int i = 0; i < m->CellCount; ++i) {
    // A texture still bound must not be drawn from after release.
    if (m->TexCells[i].Texture) DeviceSetTexture(m->BlendImage ? 1 : 0, nullptr);
    ReleaseCell(m->TexCells[i]);
  }
  if (keepLayout) return;
  QV_FREE(m->TexCells);
  m->TexCells = nullptr;
  m->CellCount = 0;
}

int BuildHwDrawCells(GraphHandle* g) {
  FreeHwDrawCells(g);
  GraphMasterImage* m = g->Master;
  TextureCellLayout stack[16];
  TextureCellLayout* layouts = m->CellCount <= 16
                                   ? stack
                                   : static_cast<TextureCellLayout*>(
                                         QV_ALLOC(sizeof(TextureCellLayout) * m->CellCount));
  if (!layouts) return -1;
  for (int i = 0; i < m->CellCount; ++i) layouts[i] = m->TexCells[i].Layout;
  g->DrawCells = static_cast<DrawCellLayout*>(QV_ALLOC(sizeof(DrawCellLayout) * m->CellCount));
  int n = g->DrawCells ? BuildDrawCells(layouts, m->CellCount, g->SrcX, g->SrcY, g->Width,
                                        g->Height, g->DrawCells, m->CellCount)
                       : -1;
  if (layouts != stack) QV_FREE(layouts);
  if (n <= 0) {
    LogWrite(n < 0 ? "画像描画情報格納用メモリの確保に失敗しました\n"
                   : "テクスチャ描画情報の作成に失敗しました\n");
    FreeHwDrawCells(g);
    return -1;
  }
  g->DrawCellCount = n;
  return 0;
}

void FreeHwDrawCells(GraphHandle* g) {
  if (g->DrawCells) QV_FREE(g->DrawCells);
  g->DrawCells = nullptr;
  g->DrawCellCount = 0;
}

int HwKeepsCompressed(const GraphMasterImage* m, const BASEIMAGE* image) {
  if (!m->Request.Hardware) return 0;
  const GpuFormat f = DxtFormatOf(image->format.compression);
  return f != GPU_FMT_UNKNOWN && MasterTextureFormat(m) == f;
}

int TransferToHwImage(GraphMasterImage* m, const BASEIMAGE* image, const BASEIMAGE* alpha,
                      int srcX, int srcY, int w, int h, int dx, int dy, int useTrans) {
  const int compressed = image->format.compression != 0;
  if (compressed && !HwKeepsCompressed(m, image)) return -1;
  COLORFORMAT dstFormat;
  const GpuFormat format = MasterTextureFormat(m);
  // Pictures convert into colour formats only: not into DXT blocks, nor
  // into the data channels of drawable kinds 14-24.
  if (!compressed && (GpuColorFormat(format, &dstFormat) != 0 || dstFormat.channelCount != 0)) {
    LogWrite("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
    return -1;
  }
  FlushBatchBeforeTextureWrite();
  if (compressed) return TransferDxt(m, image, srcX, srcY, w, h, dx, dy);
  const GpuDeviceService& gpu = PlatGpu();
  return ForEachCellPart(m, dx, dy, w, h, [&](HwTextureCell& c, int x1, int y1, int x2, int y2) {
    const TextureCellLayout& l = c.Layout;
    GpuRect rect{x1 - l.X, y1 - l.Y, x2 - l.X, y2 - l.Y};
    PixelRect src{srcX + x1 - dx, srcY + y1 - dy, srcX + x2 - dx, srcY + y2 - dy};
    ConvertJob job{image, alpha, &src, &dstFormat, useTrans, m->TransColor};
    if (gpu.getLevelCount(c.Texture) > 1) return TransferMipChain(c.Texture, l, rect, job);
    GpuLockedRect locked;
    if (gpu.lockTexture(c.Texture, 0, &locked, &rect, 0) != 0) {
      LogWrite("テクスチャのロックに失敗しました\n");
      return -1;
    }
    ConvertInto(job, locked.bits, locked.pitch);
    gpu.unlockTexture(c.Texture, 0);
    return 0;
  });
}

void ClearHwImage(GraphMasterImage* m) {
  FlushVertexBatch();
  const GpuDeviceService& gpu = PlatGpu();
  for (int i = 0; i < m->CellCount; ++i) {
    HwTextureCell& c = m->TexCells[i];
    if (!c.Texture) continue;
    if (m->Request.Drawable && c.Surface) {
      gpu.colorFill(c.Surface, nullptr, 0);
      continue;
    }
    // Every level, a row of pixels or of 4x4 blocks at a time.
    const int compressed = GpuFormatIsCompressed(MasterTextureFormat(m));
    for (int level = 0; level < gpu.getLevelCount(c.Texture); ++level) {
      GpuLockedRect locked;
      if (gpu.lockTexture(c.Texture, level, &locked, nullptr, 0) != 0) continue;
      int rows = LevelExtent(c.Layout.TexHeight, level);
      if (compressed) rows = (rows + 3) / 4;
      for (int y = 0; y < rows; ++y)
        std::memset(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                    0, static_cast<size_t>(locked.pitch));
      gpu.unlockTexture(c.Texture, level);
    }
  }
}

void ReleaseAllHwImages() {
  ForEachGraph([](GraphHandle* g) {
    if (g->Master && g->Master->Request.Hardware) ReleaseHwTextures(g->Master, 1);
  });
}

void RecreateAllHwImages() {
  ForEachGraph([](GraphHandle* g) {
    GraphMasterImage* m = g->Master;
    if (!m || !m->Request.Hardware || !m->TexCells || m->TexCells[0].Texture) return;
    if (CreateHwTextures(m) == 0) ClearHwImage(m);
  });
}
