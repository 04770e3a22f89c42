// The texture glyph cache; see glyph_texture.h.
//
// Cells keep a one-pixel margin on their top and left (and the glyph never
// reaches the cell's last row or column), so a filtered draw never picks
// up a neighbouring glyph. The device keeps a system-memory copy of every
// texture, which serves as the staging image: a glyph is written into the
// locked cell and only that rectangle is uploaded.
#include "engine/font/glyph_texture.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/core/handle.h"
#include "engine/font/font.h"
#include "engine/graphics/device.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/texcells.h"

namespace {

// The sheet's format: 4-bit alpha for the 16 coverage levels of
// anti-aliased fonts, 1-bit alpha otherwise.
GpuFormat CacheFormat(const FontRecord* f) {
  return FormatTable[(f->type & FONT_TYPE_ANTIALIAS) ? TEXKIND_ALPHA16 : TEXKIND_ALPHATEST16];
}

// White with an 8-bit alpha, in the sheet's pixel layout; 0 bytes when the
// format is not one a glyph sheet can use.
int PackWhite(GpuFormat format, int alpha, uint32_t* out) {
  switch (format) {
    case GPU_FMT_A4R4G4B4: *out = 0x0FFFu | static_cast<uint32_t>(alpha >> 4) << 12; return 2;
    case GPU_FMT_A1R5G5B5: *out = 0x7FFFu | (alpha >= 128 ? 0x8000u : 0u); return 2;
    case GPU_FMT_A8R8G8B8: *out = 0x00FFFFFFu | static_cast<uint32_t>(alpha) << 24; return 4;
    default: *out = 0; return 0;
  }
}

// Writes a w x h block of 8-bit alphas at (x, y) of the sheet as white
// pixels and uploads it.
void UploadAlphaBlock(FontRecord* f, int x, int y, int w, int h, const uint8_t* alpha) {
  const GpuDeviceService& gpu = PlatGpu();
  GpuRect rect{x, y, x + w, y + h};
  GpuLockedRect locked{};
  if (gpu.lockTexture(f->cacheTexture, 0, &locked, &rect, 0) != 0) return;
  uint32_t px;
  const int bytes = PackWhite(static_cast<GpuFormat>(f->cacheFormat), 0, &px);
  for (int row = 0; row < h; ++row) {
    uint8_t* dst = static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(row) * locked.pitch;
    for (int col = 0; col < w; ++col) {
      PackWhite(static_cast<GpuFormat>(f->cacheFormat), alpha[row * w + col], &px);
      std::memcpy(dst + col * bytes, &px, static_cast<size_t>(bytes));
    }
  }
  gpu.unlockTexture(f->cacheTexture, 0);
}

// 8-bit alpha of a 4-bit level as the sheet stores it (level 16 opaque,
// l in 1..15 gives l - 1).
int LevelAlpha(int level) {
  if (level >= 16) return 255;
  return level > 0 ? (level - 1) * 17 : 0;
}

}  // namespace

void LayoutGlyphTexture(FontRecord* f) {
  const int side = f->cellWidth;
  int w = 512, h = 512;
  while ((w / side) * (h / side) <= 9) {
    if (h < w) h *= 2;
    else w *= 2;
  }
  f->textureWidth = w;
  f->textureHeight = h;
  f->cellsPerColumn = h / side;
  int capacity = (w / side) * (h / side);
  if (capacity > FONT_CACHE_MAX) capacity = FONT_CACHE_MAX;
  if (f->requestedCapacity > 0 && f->requestedCapacity < capacity) capacity = f->requestedCapacity;
  f->capacity = capacity;
}

void GlyphCellOrigin(const FontRecord* f, int slot, int* u, int* v) {
  *u = (slot / f->cellsPerColumn) * f->cellWidth + 1;
  *v = (slot % f->cellsPerColumn) * f->cellWidth + 1;
}

int CreateGlyphCacheTexture(FontRecord* f) {
  if (!f->textureNeedsCreate) return 0;
  if (!DeviceObjects.Open) return -1;
  const int sheetWidth = f->textureWidth * ((f->type & FONT_TYPE_EDGE) ? 2 : 1);
  uint32_t white;
  const GpuFormat format = CacheFormat(f);
  f->cacheFormat = format;
  if (!PackWhite(format, 0, &white) || sheetWidth > DeviceCaps.MaxTextureSize ||
      f->textureHeight > DeviceCaps.MaxTextureSize)
    return -1;
  FlushBatchBeforeTextureWrite();
  f->cacheTexture =
      PlatGpu().createTexture(sheetWidth, f->textureHeight, 1, GPU_USAGE_TEXTURE, format);
  if (!f->cacheTexture) return -1;
  // White at alpha 0 everywhere: filtering at a glyph's border blends
  // towards transparent white, never towards black.
  std::vector<uint8_t> clear(static_cast<size_t>(sheetWidth) * f->textureHeight, 0);
  UploadAlphaBlock(f, 0, 0, sheetWidth, f->textureHeight, clear.data());
  f->textureNeedsCreate = 0;
  ResetGlyphCache(f);
  return 0;
}

void ReleaseGlyphSheet(GpuTexture* sheet) {
  if (!sheet) return;
  FlushVertexBatch();   // quads in the batch may still sample it
  DeviceSetTexture(0, nullptr);
  DeviceReleaseTexture(sheet);
}

void ReleaseGlyphCacheTexture(FontRecord* f) {
  ReleaseGlyphSheet(f->cacheTexture);
  f->cacheTexture = nullptr;
  f->textureNeedsCreate = 1;
}

void ReleaseAllGlyphCacheTextures() {
  FlushRetiredGlyphSheets();
  HandleListNode* head = GetHandleListHead(HTYPE_FONT);
  for (HandleListNode* node = head ? head->next : nullptr; node && node->record; node = node->next) {
    auto* f = reinterpret_cast<FontRecord*>(node->record);
    if (f->textureMode) ReleaseGlyphCacheTexture(f);
  }
}

void WriteGlyphToTexture(FontRecord* f, int slot, const uint8_t* bits, int w, int h) {
  if (!f->cacheTexture) return;
  const int side = f->cellWidth;
  const int inner = side - 1;   // the cell without its top and left margin
  const int e = (f->type & FONT_TYPE_EDGE) ? f->edgeSize : 0;
  int u, v;
  GlyphCellOrigin(f, slot, &u, &v);
  std::vector<uint8_t> glyph(static_cast<size_t>(inner) * inner, 0);
  std::vector<uint8_t> levels(static_cast<size_t>(inner) * inner, 0);
  // The glyph sits at (e, e) of the cell and stays off its last row and column.
  for (int y = 0; y < h && y + e < inner - 1; ++y)
    for (int x = 0; x < w && x + e < inner - 1; ++x) {
      int l = bits ? RasterGlyphLevel(f, bits, w, h, x, y) : 0;
      levels[(y + e) * inner + x + e] = static_cast<uint8_t>(l);
      glyph[(y + e) * inner + x + e] = static_cast<uint8_t>(LevelAlpha(l));
    }
  FlushBatchBeforeTextureWrite();   // quads may still sample the cell being replaced
  UploadAlphaBlock(f, u, v, inner, inner, glyph.data());
  if (e) {
    // Edges cover the eight neighbours of every glyph pixel, never the
    // glyph's own opaque pixels. Anti-aliased edges add up each neighbour's
    // coverage towards full.
    std::vector<uint8_t> edge(static_cast<size_t>(inner) * inner, 0);
    const bool gray = (f->type & FONT_TYPE_ANTIALIAS) != 0;
    for (int y = 0; y < inner; ++y)
      for (int x = 0; x < inner; ++x) {
        int l = levels[y * inner + x];
        if (!l) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if ((!dx && !dy) || nx < 0 || ny < 0 || nx >= inner || ny >= inner) continue;
            uint8_t& level = edge[ny * inner + nx];
            level = gray ? static_cast<uint8_t>(level + (((16 - level) * l) >> 4)) : 16;
          }
      }
    for (int i = 0; i < inner * inner; ++i) {
      int full = gray ? 16 : 1;
      edge[i] = levels[i] >= full ? 0 : static_cast<uint8_t>(gray ? LevelAlpha(edge[i]) : (edge[i] ? 255 : 0));
    }
    UploadAlphaBlock(f, u + f->textureWidth, v, inner, inner, edge.data());
  }
}
