// Graphics handles stored in device textures; see hwimage.h.
#include "engine/graphics/hwimage.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/image/baseimage.h"

namespace {

// The COLORFORMAT of a device format, for converting pixels into locks.
int GpuColorFormat(GpuFormat f, COLORFORMAT* out) {
  switch (f) {
    case GPU_FMT_A8R8G8B8: return MakeColorFormat(out, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
    case GPU_FMT_X8R8G8B8: return MakeColorFormat(out, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
    case GPU_FMT_R5G6B5: return MakeColorFormat(out, 16, 0xF800, 0x07E0, 0x1F, 0, 0, 0, 0);
    case GPU_FMT_X1R5G5B5: return MakeColorFormat(out, 16, 0x7C00, 0x03E0, 0x1F, 0, 0, 0, 0);
    case GPU_FMT_A1R5G5B5: return MakeColorFormat(out, 16, 0x7C00, 0x03E0, 0x1F, 0x8000, 0, 0, 0);
    case GPU_FMT_A4R4G4B4: return MakeColorFormat(out, 16, 0x0F00, 0x00F0, 0x0F, 0xF000, 0, 0, 0);
    case GPU_FMT_A8B8G8R8: return MakeColorFormat(out, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0);
    default: return -1;
  }
}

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
  if (c.Depth) PlatGpu().releaseSurface(c.Depth);
  if (c.Texture) PlatGpu().releaseTexture(c.Texture);
  c.Depth = nullptr;
  c.Texture = nullptr;
  c.Surface = nullptr;
}

void ForEachGraph(void (*fn)(GraphHandle*)) {
  HandleListNode* head = GetHandleListHead(HTYPE_GRAPHIC);
  for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next)
    fn(reinterpret_cast<GraphHandle*>(n->record));
}

}  // namespace

int CreateHwTextures(GraphMasterImage* m) {
  GpuFormat format = m->Kind >= 0 && m->Kind < TEXKIND_COUNT ? FormatTable[m->Kind] : GPU_FMT_UNKNOWN;
  if (m->BlendImage) format = GPU_FMT_L8;   // one byte per pixel, read by the blend shader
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

int TransferToHwImage(GraphMasterImage* m, const BASEIMAGE* image, const BASEIMAGE* alpha,
                      int srcX, int srcY, int w, int h, int dx, int dy, int useTrans) {
  COLORFORMAT dstFormat;
  GpuFormat format = m->Kind >= 0 && m->Kind < TEXKIND_COUNT ? FormatTable[m->Kind] : GPU_FMT_UNKNOWN;
  if (GpuColorFormat(format, &dstFormat) != 0) {
    LogWrite("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
    return -1;
  }
  // A bound texture is bound again after the upload, with its new pixels.
  FlushVertexBatch();
  DeviceSetTexture(0, nullptr);
  MarkDeviceStateDirty();
  const GpuDeviceService& gpu = PlatGpu();
  int result = 0;
  for (int i = 0; i < m->CellCount; ++i) {
    HwTextureCell& c = m->TexCells[i];
    const TextureCellLayout& l = c.Layout;
    int x1 = dx > l.X ? dx : l.X, y1 = dy > l.Y ? dy : l.Y;
    int x2 = dx + w < l.X + l.UsedWidth ? dx + w : l.X + l.UsedWidth;
    int y2 = dy + h < l.Y + l.UsedHeight ? dy + h : l.Y + l.UsedHeight;
    if (x1 >= x2 || y1 >= y2 || !c.Texture) continue;
    GpuRect rect{x1 - l.X, y1 - l.Y, x2 - l.X, y2 - l.Y};
    GpuLockedRect locked;
    if (gpu.lockTexture(c.Texture, 0, &locked, &rect, 0) != 0) {
      LogWrite("テクスチャのロックに失敗しました\n");
      result = -1;
      continue;
    }
    PixelRect src{srcX + x1 - dx, srcY + y1 - dy, srcX + x2 - dx, srcY + y2 - dy};
    ConvertPixels(locked.bits, locked.pitch, &dstFormat, image->pixels, image->pitch,
                  &image->format, alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                  alpha ? &alpha->format : nullptr, 0, 0, &src, 0, useTrans, m->TransColor, 0, 0,
                  0, 0, 0);
    gpu.unlockTexture(c.Texture, 0);
  }
  return result;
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
    GpuLockedRect locked;
    if (gpu.lockTexture(c.Texture, 0, &locked, nullptr, 0) != 0) continue;
    int bytes = GpuFormatBytes(FormatTable[m->Kind]);
    for (int y = 0; y < c.Layout.TexHeight; ++y)
      std::memset(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch,
                  0, static_cast<size_t>(c.Layout.TexWidth) * bytes);
    gpu.unlockTexture(c.Texture, 0);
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
