// Font handles, the default font and the glyph cache.
//
// Glyphs are rasterized by the platform glyph service into a ring of cells:
// the next slot always takes the next new glyph, evicting whatever it held,
// so a cache that is full costs no search.
#include "engine/font/font.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/window.h"
#include "engine/font/glyph_texture.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/hwscreen.h"
#include "platform/fontsvc.h"
#include "platform/text.h"
#include "qvlib.h"

DefaultFontSettingsRecord DefaultFontSettings;

namespace {

int g_defaultFont = -1;        // cleared to -1 through the lost flag on deletion
int g_fontsStarted = 0;

constexpr const char* DEFAULT_FACE = "ＭＳ ゴシック";   // converted to the engine's encoding

const int CHARSET_CODES[5] = {PLAT_DEFAULT_CHARSET, PLAT_SHIFTJIS_CHARSET,
                              PLAT_HANGUL_CHARSET, PLAT_CHINESEBIG5_CHARSET,
                              PLAT_GB2312_CHARSET};

void ResetDefaultSettings() {
  std::memset(&DefaultFontSettings, 0, sizeof DefaultFontSettings);
  DefaultFontSettings.size = 16;
  DefaultFontSettings.thickness = 6;
  DefaultFontSettings.type = 0;
  DefaultFontSettings.charset = GetDefaultCharsetIndex();
  DefaultFontSettings.edgeSize = 1;
}

// What makes two fonts identical: equal keys give the same platform font,
// the same metrics and the same glyph bitmaps.
struct FontKey {
  char face[256];
  int size, thickness, type, charset, edgeSize, italic, charsetDefaulted, capacity;
  int textureMode;   // where the glyphs live: a memory cache or a device sheet
  bool operator==(const FontKey& o) const {
    return std::strcmp(face, o.face) == 0 && size == o.size && thickness == o.thickness &&
           type == o.type && charset == o.charset && edgeSize == o.edgeSize &&
           italic == o.italic && charsetDefaulted == o.charsetDefaulted &&
           capacity == o.capacity && textureMode == o.textureMode;
  }
};

// A deleted font's platform face and glyph ring, kept so that a program
// re-creating the same font (the title scene switches the default size
// twice a frame) gets them back instead of opening and rasterizing again.
// On the device the glyph sheet is kept as well: making one clears and
// uploads a whole texture.
struct RetiredFont {
  FontKey key;
  PlatFont* font;
  int verticalAdjust, cellWidth, cellHeight, ascent, cacheEncoding;
  GlyphCacheEntry* entries;
  CharacterIndexEntry* index;
  int nextSlot, capacity;
  uint8_t* cacheBits;
  int cachePitch, cacheBpp;
  GpuTexture* cacheTexture;
  int cacheFormat, textureWidth, textureHeight, cellsPerColumn;
};
constexpr int RETIRED_FONT_MAX = 4;
RetiredFont g_retired[RETIRED_FONT_MAX];
int g_retiredCount = 0;
long g_reuseCount = 0;

FontKey KeyOf(const FontRecord* f, bool charsetDefaulted) {
  FontKey k{};
  std::memcpy(k.face, f->face, sizeof k.face);
  k.size = f->size; k.thickness = f->thickness; k.type = f->type; k.charset = f->charset;
  k.edgeSize = f->edgeSize; k.italic = f->italic; k.charsetDefaulted = charsetDefaulted;
  k.capacity = f->requestedCapacity;
  k.textureMode = f->textureMode;
  return k;
}

void FreeGlyphStore(PlatFont* font, GlyphCacheEntry* entries, uint8_t* cacheBits) {
  if (font) PlatDeleteFont(font);
  if (entries) TaggedFree(entries);   // the index lives in the same block
  if (cacheBits) TaggedFree(cacheBits);
}

void FreeRetired(RetiredFont* r) {
  FreeGlyphStore(r->font, r->entries, r->cacheBits);
  ReleaseGlyphSheet(r->cacheTexture);
  r->cacheTexture = nullptr;
}

// A font's store can be kept when it is whole: the memory cache, or on the
// device the sheet its glyphs were written into.
bool CanRetire(const FontRecord* f) {
  if (!f->font || !f->entries) return false;
  return f->textureMode ? f->cacheTexture != nullptr && !f->textureNeedsCreate
                        : f->cacheBits != nullptr;
}

// Moves a finished memory-cache font's store into the retired list (the
// oldest entry makes room); the record keeps nothing of it.
void RetireFont(FontRecord* f) {
  if (g_retiredCount == RETIRED_FONT_MAX) {
    FreeRetired(&g_retired[0]);
    std::memmove(g_retired, g_retired + 1, sizeof(RetiredFont) * (RETIRED_FONT_MAX - 1));
    --g_retiredCount;
  }
  RetiredFont& r = g_retired[g_retiredCount++];
  r.key = KeyOf(f, f->charsetDefaulted != 0);
  r.font = f->font;
  r.verticalAdjust = f->verticalAdjust; r.cellWidth = f->cellWidth;
  r.cellHeight = f->cellHeight; r.ascent = f->ascent; r.cacheEncoding = f->cacheEncoding;
  r.entries = f->entries; r.index = f->index; r.nextSlot = f->nextSlot;
  r.capacity = f->capacity; r.cacheBits = f->cacheBits;
  r.cachePitch = f->cachePitch; r.cacheBpp = f->cacheBpp;
  r.cacheTexture = f->cacheTexture; r.cacheFormat = f->cacheFormat;
  r.textureWidth = f->textureWidth; r.textureHeight = f->textureHeight;
  r.cellsPerColumn = f->cellsPerColumn;
  f->font = nullptr;
  f->entries = nullptr;
  f->index = nullptr;
  f->cacheBits = nullptr;
  f->cacheTexture = nullptr;
}

// Takes over a retired store with the record's key; false when none matches.
bool AdoptRetiredFont(FontRecord* f, bool charsetDefaulted) {
  FontKey key = KeyOf(f, charsetDefaulted);
  for (int i = g_retiredCount - 1; i >= 0; --i) {
    RetiredFont& r = g_retired[i];
    if (!(r.key == key)) continue;
    f->font = r.font;
    f->verticalAdjust = r.verticalAdjust; f->cellWidth = r.cellWidth;
    f->cellHeight = r.cellHeight; f->ascent = r.ascent; f->cacheEncoding = r.cacheEncoding;
    f->entries = r.entries; f->index = r.index; f->nextSlot = r.nextSlot;
    f->capacity = r.capacity; f->cacheBits = r.cacheBits;
    f->cachePitch = r.cachePitch; f->cacheBpp = r.cacheBpp;
    f->cacheTexture = r.cacheTexture; f->cacheFormat = r.cacheFormat;
    f->textureWidth = r.textureWidth; f->textureHeight = r.textureHeight;
    f->cellsPerColumn = r.cellsPerColumn;
    f->textureNeedsCreate = f->textureMode && !f->cacheTexture;
    std::memmove(&g_retired[i], &g_retired[i + 1], sizeof(RetiredFont) * (g_retiredCount - 1 - i));
    --g_retiredCount;
    ++g_reuseCount;
    return true;
  }
  return false;
}

int TerminateFont(HandleHeader* header) {
  auto* f = reinterpret_cast<FontRecord*>(header);
  if (CanRetire(f)) RetireFont(f);
  FreeGlyphStore(f->font, f->entries, f->cacheBits);
  f->font = nullptr;
  f->entries = nullptr;
  f->index = nullptr;
  f->cacheBits = nullptr;
  if (f->textureMode) ReleaseGlyphCacheTexture(f);
  f->glyphGraph = f->edgeGraph = -1;
  if (f->staging) TaggedFree(f->staging);
  f->staging = nullptr;
  if (f->lostFlag) *f->lostFlag = 1;
  return 0;
}

bool FaceExists(const char* face, int charsetIndex) {
  struct Search { const char* face; bool found; } s{face, false};
  PlatEnumFontFaces(face, FontCharsetCode(charsetIndex), [](const char* name, void* u) {
    auto* s = static_cast<Search*>(u);
    if (std::strcmp(name, s->face) == 0) { s->found = true; return 0; }
    return 1;
  }, &s);
  return s.found;
}

// Selects the platform font for the record at a given height, following the
// fallbacks from the requested face to the engine default face to none.
PlatFont* SelectPlatformFont(FontRecord* f, int height, bool charsetDefaulted) {
  int weight = f->thickness * 100;
  std::string defaultFace = PlatUtf8ToText(DEFAULT_FACE);
  if (f->face[0]) {
    int set = f->charset;
    if (charsetDefaulted && !FaceExists(f->face, set)) set = 0;
    PlatFont* pf = PlatCreateFont(f->face, height, weight, f->italic, FontCharsetCode(set));
    if (!pf) pf = PlatCreateFont(f->face, height, weight, f->italic, PLAT_DEFAULT_CHARSET);
    if (!pf) pf = PlatCreateFont(f->face, height, weight, f->italic, PLAT_SHIFTJIS_CHARSET);
    if (!pf) LogWrite("指定のフォントの作成に失敗しました\n");
    return pf;
  }
  PlatFont* pf = PlatCreateFont(defaultFace.c_str(), height, weight, f->italic,
                                FontCharsetCode(f->charset));
  if (!pf) pf = PlatCreateFont(defaultFace.c_str(), height, weight, 0, PLAT_DEFAULT_CHARSET);
  if (!pf) pf = PlatCreateFont(nullptr, height, weight, 0, PLAT_DEFAULT_CHARSET);
  if (!pf) LogWrite("フォントの作成に失敗しました\n");
  return pf;
}

// Cell size from the text metrics: the height is the glyph cell's (with the
// edge, made even); cells are squares of at least the width.
void SetCellSize(FontRecord* f, const PlatTextMetrics& tm) {
  int edged = (f->type & FONT_TYPE_EDGE) ? 2 * f->edgeSize : 0;
  int width = (tm.maxCharWidth + 2 + edged + 7) / 8 * 8;
  int height = tm.height + edged;
  if (height & 1) ++height;
  f->cellHeight = height;
  f->cellWidth = width < height ? height : width;
}

// Opens the platform font at the requested size and calibrates it: fonts
// whose cell includes leading are re-made taller by the leading's share, so
// the visible glyph height matches the size. Sets the metrics; 0 or -1.
int OpenPlatformFont(FontRecord* f, bool charsetDefaulted) {
  PlatFont* pf = SelectPlatformFont(f, f->size, charsetDefaulted);
  if (!pf) return -1;
  PlatTextMetrics tm{};
  PlatGetTextMetrics(pf, &tm);
  f->verticalAdjust = 0;
  int leading = tm.internalLeading + tm.externalLeading;
  if (leading > 0 && tm.height > 0) {
    float quotient = static_cast<float>(f->size) /
                     (1.0f - static_cast<float>(leading) / static_cast<float>(tm.height));
    int extra = static_cast<int>(quotient) - f->size;
    PlatFont* taller = SelectPlatformFont(f, f->size + extra, charsetDefaulted);
    if (taller) {
      PlatTextMetrics tm2{};
      PlatGetTextMetrics(taller, &tm2);
      f->verticalAdjust = tm2.height - tm.height;
      PlatDeleteFont(pf);
      pf = taller;
      tm = tm2;
    }
  }
  SetCellSize(f, tm);
  f->ascent = tm.ascent;
  f->font = pf;
  return 0;
}

// The ring's entries and the character index, in one block. 0 or -1.
int AllocateGlyphIndex(FontRecord* f) {
  size_t entryBytes = sizeof(GlyphCacheEntry) * (FONT_CACHE_MAX + 1);
  // Zeroed as allocated: most of the index is never touched, so most of
  // its pages are never made.
  auto* block = static_cast<uint8_t*>(
      QV_ALLOC_ZERO(entryBytes + sizeof(CharacterIndexEntry) * 65536));
  if (!block) return -1;
  f->entries = reinterpret_cast<GlyphCacheEntry*>(block);
  f->index = reinterpret_cast<CharacterIndexEntry*>(block + entryBytes);
  NumberGlyphSlots(f);
  return 0;
}

// The memory cache: the ring's entries and index, and the bitmap of
// stacked cells. 0 or -1.
int AllocateMemoryCache(FontRecord* f) {
  const int side = f->cellWidth;
  f->cacheBpp = f->type == 0 ? 1 : 8;
  int capacity = f->requestedCapacity > 0 ? f->requestedCapacity : 327680 / (side * side);
  if (capacity < 20 && f->requestedCapacity <= 0) capacity = 20;
  if (capacity > FONT_CACHE_MAX) capacity = FONT_CACHE_MAX;
  f->capacity = capacity;
  f->cachePitch = (f->cacheBpp * side + 7) / 8;
  f->cacheBits = static_cast<uint8_t*>(
      QV_ALLOC_ZERO(static_cast<size_t>(f->cachePitch) * side * capacity));
  const bool fresh = !f->entries;
  if (!f->cacheBits || (fresh && AllocateGlyphIndex(f) < 0)) {
    LogWrite("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
    return -1;
  }
  if (!fresh) ResetGlyphCache(f);
  return 0;
}

// The texture cache: the sheet's layout, the ring and index, and the
// sheet itself. -1 leaves the font ready for the memory cache.
int SetupTextureCache(FontRecord* f) {
  LayoutGlyphTexture(f);
  f->textureNeedsCreate = 1;
  if (AllocateGlyphIndex(f) == 0 && CreateGlyphCacheTexture(f) == 0) return 0;
  ReleaseGlyphCacheTexture(f);
  return -1;
}

// The body of font creation on a fresh or re-created record; 0 or -1.
int BuildFont(FontRecord* f, bool charsetDefaulted) {
  if (ScreenSettings.ColorBits == 8) f->type &= ~FONT_TYPE_ANTIALIAS;
  f->charsetDefaulted = charsetDefaulted ? 1 : 0;
  f->lostFlag = nullptr;
  // Glyphs live in textures only with a hardware renderer.
  f->textureMode = RendererState.UseHardware && !f->noTextureCache ? 1 : 0;
  if (AdoptRetiredFont(f, charsetDefaulted)) return 0;

  if (OpenPlatformFont(f, charsetDefaulted) < 0) return -1;
  if (f->textureMode) {
    if (SetupTextureCache(f) == 0) return 0;
    LogWrite("テクスチャ文字キャッシュの作成に失敗しました\n");
    f->textureMode = 0;
  }
  return AllocateMemoryCache(f);
}

int CreateFontInternalBody(const char* face, int size, int thickness, int type, int charset,
                           int edgeSize, int italic, int recreate, int noTextureCache,
                           int capacity) {
  // Fonts belong to the main window's life: none after it is gone.
  if (MainWindow.destroyed) return -1;
  bool charsetDefaulted = charset < 0;
  if (size < 0) size = 16;
  if (thickness < 0) thickness = 6;
  if (type < 0) type = 0;
  if (charset < 0 || charset > 4) charset = GetDefaultCharsetIndex();
  if (edgeSize < 0) edgeSize = 1;
  if (edgeSize > 1) type |= FONT_TYPE_EDGE;

  int handle = CreateHandle(HTYPE_FONT, recreate);
  if (handle < 0) return -1;
  auto* f = reinterpret_cast<FontRecord*>(GetHandleRecord(handle));
  f->glyphGraph = f->edgeGraph = -1;
  f->size = size;
  f->thickness = thickness;
  f->type = type;
  f->charset = charset;
  f->edgeSize = edgeSize;
  f->italic = italic ? 1 : 0;
  f->noTextureCache = noTextureCache ? 1 : 0;
  f->requestedCapacity = capacity > 0 ? capacity : 0;
  f->cacheEncoding = PlatTextEncoding();
  std::strncpy(f->face, face ? face : "", sizeof f->face - 1);
  if (BuildFont(f, charsetDefaulted) < 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

// Writes one rasterized glyph into its memory-cache cell at (ox, oy).
void WriteGlyphToCell(FontRecord* f, uint8_t* cell, const uint8_t* bits, int w, int h) {
  const int side = f->cellWidth;
  const int e = (f->type & FONT_TYPE_EDGE) ? f->edgeSize : 0;
  const int pitch = f->cachePitch;
  if (f->type == 0) {
    int rowBytes = ((w + 31) / 32) * 4;
    int copy = (w + 7) / 8 < pitch ? (w + 7) / 8 : pitch;
    for (int y = 0; y < h && y < side; ++y)
      std::memcpy(cell + y * pitch, bits + y * rowBytes, copy);
    return;
  }
  auto level = [&](int x, int y) { return RasterGlyphLevel(f, bits, w, h, x, y); };
  for (int y = 0; y < h + 2 * e && y < side; ++y) {
    uint8_t* row = cell + y * pitch;
    for (int x = 0; x < w + 2 * e && x < side; ++x) {
      int gx = x - e, gy = y - e;
      int l = level(gx, gy);
      int v = 0;
      switch (f->type) {
        case 1: {
          // Edge pixels sit on the four direct neighbours of set pixels.
          if (l) v = 1;
          else if (level(gx - 1, gy) || level(gx + 1, gy) || level(gx, gy - 1) || level(gx, gy + 1))
            v = 2;
          break;
        }
        case 2: v = l > 0 ? l - 1 : 0; break;
        case 3: {
          int g = l > 0 ? l - 1 : 0;
          int n = 0;
          const int nx[4] = {-1, 1, 0, 0}, ny[4] = {0, 0, -1, 1};
          for (int k = 0; k < 4; ++k) {
            int nl = level(gx + nx[k], gy + ny[k]);
            if (nl > 0 && nl - 1 > n) n = nl - 1;
          }
          v = g | (n << 4);
          break;
        }
      }
      row[x] = static_cast<uint8_t>(v);
    }
  }
}

}  // namespace

int CreateFontInternal(const char* face, int size, int thickness, int type, int charset,
                       int edgeSize, int italic, int recreate, int noTextureCache, int capacity) {
  return CreateFontInternalBody(face, size, thickness, type, charset, edgeSize, italic, recreate,
                                noTextureCache, capacity);
}

void FlushRetiredFonts() {
  for (int i = 0; i < g_retiredCount; ++i) FreeRetired(&g_retired[i]);
  g_retiredCount = 0;
}

void FlushRetiredGlyphSheets() {
  int kept = 0;
  for (int i = 0; i < g_retiredCount; ++i) {
    if (g_retired[i].key.textureMode)
      FreeRetired(&g_retired[i]);
    else
      g_retired[kept++] = g_retired[i];
  }
  g_retiredCount = kept;
}

long RetiredFontReuseCount() { return g_reuseCount; }

unsigned GlyphCodeToPlatform(uint16_t code, int encoding) {
  if (encoding == PLAT_TEXT_UTF8) return PLAT_GLYPH_UNICODE | code;
  return code > 0xFF ? ((code & 0xFF) << 8) | (code >> 8) : code;
}

bool IsSpaceGlyphCode(uint16_t code, int encoding) {
  if (code == 0x20) return true;
  return encoding == PLAT_TEXT_UTF8 ? code == 0x3000 : code == 0x4081;
}

int GetDefaultCharsetIndex() {
  switch (PlatOemCodePage()) {
    case 932: return 1;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    default: return 1;
  }
}

int FontCharsetCode(int index) {
  return index >= 0 && index < 5 ? CHARSET_CODES[index] : PLAT_DEFAULT_CHARSET;
}

FontRecord* GetFontRecord(int handle) {
  return CheckHandleAs<FontRecord>(handle, HTYPE_FONT);
}

int ResetGlyphCache(FontRecord* f) {
  f->cacheEncoding = PlatTextEncoding();
  if (!f->index || !f->entries) return -1;
  std::memset(f->index, 0, sizeof(CharacterIndexEntry) * 65536);
  std::memset(f->entries, 0, sizeof(GlyphCacheEntry) * (FONT_CACHE_MAX + 1));
  NumberGlyphSlots(f);
  return 0;
}

void NumberGlyphSlots(FontRecord* f) {
  f->cacheEncoding = PlatTextEncoding();
  for (int i = 0; i <= FONT_CACHE_MAX; ++i) f->entries[i].slot = i < f->capacity ? i : -1;
  f->nextSlot = 0;
}

int RasterGlyphLevel(const FontRecord* f, const uint8_t* bits, int w, int h, int x, int y) {
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  if (f->type & FONT_TYPE_ANTIALIAS) return bits[y * ((w + 3) & ~3) + x];
  return (bits[y * (((w + 31) / 32) * 4) + (x >> 3)] >> (7 - (x & 7))) & 1 ? 16 : 0;
}

int RasterizeGlyphs(FontRecord* f, const uint16_t* codes, int count) {
  const int side = f->cellWidth;
  const bool gray = (f->type & FONT_TYPE_ANTIALIAS) != 0;
  const int e = (f->type & FONT_TYPE_EDGE) ? f->edgeSize : 0;
  for (int i = 0; i < count; ++i) {
    uint16_t code = codes[i];
    GlyphCacheEntry* entry = &f->entries[f->nextSlot];
    if (entry->inUse) {   // the ring has come round: evict the oldest glyph
      entry->index->cached = 0;
      entry->index->entry = nullptr;
      entry->inUse = 0;
    }
    uint8_t* cell = nullptr;
    if (!f->textureMode) {
      cell = f->cacheBits + static_cast<size_t>(entry->slot) * side * f->cachePitch;
      std::memset(cell, 0, static_cast<size_t>(side) * f->cachePitch);
    }

    unsigned platCode = GlyphCodeToPlatform(code, f->cacheEncoding);
    PlatGlyphMetrics m{};
    if (IsSpaceGlyphCode(code, f->cacheEncoding)) {   // spaces: metrics only
      if (PlatGetGlyphOutline(f->font, platCode, PLAT_GGO_METRICS, &m, 0, nullptr) < 0) {
        LogWrite("GetGlyphOutline 関数が失敗しました\n");
        continue;
      }
      entry->originX = 0;
      entry->topOffset = 0;
      entry->advance = static_cast<int16_t>(m.cellIncX);
      entry->width = entry->height = 0;
    } else {
      int format = gray ? PLAT_GGO_GRAY4 : PLAT_GGO_BITMAP;
      int size = PlatGetGlyphOutline(f->font, platCode, format, &m, 0, nullptr);
      if (size < 0) {
        LogWrite("GetGlyphOutline 関数が失敗しました\n");
        continue;
      }
      uint8_t* bits = nullptr;
      if (size > 0) {
        bits = static_cast<uint8_t*>(QV_ALLOC(size));
        if (!bits) AbortEngine("アンチエイリアス文字取得用バッファの確保に失敗しました");
        if (PlatGetGlyphOutline(f->font, platCode, format, &m, size, bits) < 0) {
          TaggedFree(bits);
          LogWrite("GetGlyphOutline 関数が失敗しました\n");
          continue;
        }
        // A glyph larger than its cell is cut to the cell.
        if (f->textureMode)
          WriteGlyphToTexture(f, entry->slot, bits, static_cast<int>(m.blackBoxX),
                              static_cast<int>(m.blackBoxY));
        else
          WriteGlyphToCell(f, cell, bits, static_cast<int>(m.blackBoxX),
                           static_cast<int>(m.blackBoxY));
        TaggedFree(bits);
      }
      entry->originX = static_cast<int16_t>(m.originX);
      entry->topOffset = static_cast<int16_t>(f->ascent - m.originY);
      entry->advance = static_cast<int16_t>(m.cellIncX);
      entry->width = static_cast<int16_t>(size > 0 ? m.blackBoxX : 0);
      entry->height = static_cast<int16_t>(size > 0 ? m.blackBoxY : 0);
    }
    entry->advance = static_cast<int16_t>(entry->advance + 2 * e);
    if (entry->width || entry->height) {
      entry->width = static_cast<int16_t>(entry->width + 2 * e);
      entry->height = static_cast<int16_t>(entry->height + 2 * e);
    }
    // Texture cells keep a transparent margin on every side.
    const int most = f->textureMode ? side - 2 : side;
    if (entry->width > most) entry->width = static_cast<int16_t>(most);
    if (entry->height > most) entry->height = static_cast<int16_t>(most);
    CharacterIndexEntry* ix = &f->index[code];
    ix->cached = 1;
    ix->entry = entry;
    entry->index = ix;
    entry->inUse = 1;
    if (++f->nextSlot >= f->capacity) f->nextSlot = 0;
  }
  return 0;
}

namespace {

// The device fell back to the software renderer: glyph sheets are gone for
// good, so every font is made again with a memory cache.
void RebuildFontsForSoftware() { RecreateAllFonts(); }

}  // namespace

int StartFonts() {
  if (g_fontsStarted) return 0;
  if (RegisterHandleType(HTYPE_FONT, sizeof(FontRecord), FONT_MAX_HANDLES, nullptr,
                         TerminateFont, "フォント") < 0)
    return -1;
  ResetDefaultSettings();
  SetForeignDeviceObjectRelease(ReleaseAllGlyphCacheTextures);
  SetForeignSoftwareFallback(RebuildFontsForSoftware);
  g_fontsStarted = 1;
  RestartFonts(0);
  return 0;
}

int EndFonts() {
  if (!g_fontsStarted) return 0;
  RestartFonts(1);
  if (g_defaultFont >= 0) DeleteHandle(g_defaultFont);
  g_defaultFont = -1;
  UnregisterHandleType(HTYPE_FONT);
  SetForeignDeviceObjectRelease(nullptr);
  SetForeignSoftwareFallback(nullptr);
  FlushRetiredFonts();
  PlatShutdownFontService();
  g_fontsStarted = 0;
  return 0;
}

int RestartFonts(int ending) {
  LogWrite("フォントの初期化を行います\n");
  LogIndentIn();
  DefaultFontSettingsRecord remembered = DefaultFontSettings;
  if (FontRecord* live = GetFontRecord(g_defaultFont)) {
    std::memcpy(remembered.face, live->face, sizeof remembered.face);
    remembered.size = live->size;
    remembered.thickness = live->thickness;
    remembered.type = live->type;
    remembered.charset = live->charset;
    remembered.edgeSize = live->edgeSize;
    remembered.italic = live->italic;
    remembered.spacing = live->spacing;
  }
  DeleteAllHandles(HTYPE_FONT, nullptr);
  g_defaultFont = -1;
  if (!ending) {
    g_defaultFont = CreateFontInternal(remembered.face, remembered.size, remembered.thickness,
                                       remembered.type, remembered.charset, remembered.edgeSize,
                                       remembered.italic, -1);
    if (FontRecord* f = GetFontRecord(g_defaultFont)) f->spacing = remembered.spacing;
    SetHandleLostFlag(g_defaultFont, &g_defaultFont);
  }
  LogIndentOut();
  LogWrite("フォントの初期化は正常に終了しました\n");
  return 0;
}

int RecreateAllFonts() {
  // Collect first: re-creating relinks the live list.
  int handles[FONT_MAX_HANDLES];
  int n = 0;
  HandleListNode* head = GetHandleListHead(HTYPE_FONT);   // an empty head node
  for (HandleListNode* node = head ? head->next : nullptr; node && node->record; node = node->next)
    if (n < FONT_MAX_HANDLES) handles[n++] = node->handle;
  for (int i = 0; i < n; ++i) {
    FontRecord* f = GetFontRecord(handles[i]);
    if (!f) continue;
    DefaultFontSettingsRecord copy;   // the font's own parameters
    std::memcpy(copy.face, f->face, sizeof copy.face);
    copy.size = f->size; copy.thickness = f->thickness; copy.type = f->type;
    copy.charset = f->charset; copy.edgeSize = f->edgeSize; copy.italic = f->italic;
    copy.spacing = f->spacing;
    int* lost = f->header.lostFlag;
    int noTexture = f->noTextureCache, capacity = f->requestedCapacity;
    int charset = f->charsetDefaulted ? -1 : f->charset;
    DeleteHandle(handles[i]);
    int h = CreateFontInternal(copy.face, copy.size, copy.thickness, copy.type, charset,
                               copy.edgeSize, copy.italic, handles[i], noTexture, capacity);
    if (FontRecord* nf = GetFontRecord(h)) nf->spacing = copy.spacing;
    if (h >= 0 && lost) {
      *lost = h;
      SetHandleLostFlag(h, lost);
    }
  }
  return 0;
}

int RebuildDefaultFont() {
  if (!g_fontsStarted) return -1;
  const DefaultFontSettingsRecord& d = DefaultFontSettings;
  FontRecord* live = GetFontRecord(g_defaultFont);
  int type = d.type;
  if (d.edgeSize > 1) type |= FONT_TYPE_EDGE;
  if (ScreenSettings.ColorBits == 8) type &= ~FONT_TYPE_ANTIALIAS;
  if (live && std::strcmp(live->face, d.face) == 0 && live->type == type &&
      live->size == d.size && live->thickness == d.thickness && live->charset == d.charset &&
      live->edgeSize == d.edgeSize && live->italic == d.italic) {
    live->spacing = d.spacing;
    return 0;
  }
  if (g_defaultFont >= 0) DeleteHandle(g_defaultFont);
  g_defaultFont = CreateFontInternal(d.face, d.size, d.thickness, d.type, d.charset, d.edgeSize,
                                     d.italic, -1);
  if (g_defaultFont < 0) return -1;
  GetFontRecord(g_defaultFont)->spacing = d.spacing;
  SetHandleLostFlag(g_defaultFont, &g_defaultFont);
  return 0;
}

// ---------------------------------------------------------------------------
// Public calls.

// Creation always completes inside the call: asynchronous is accepted and
// treated as 0, since a font is needed by the very next draw.
extern "C" int CreateFontToHandle(int noTextureCache, int cacheCapacity, const char* face,
                                  int size, int thickness, int fontType, int charSet,
                                  int edgeSize, int italic, int handle, int asynchronous) {
  (void)asynchronous;
  if (!g_fontsStarted) return -1;
  return CreateFontInternal(face, size, thickness, fontType, charSet, edgeSize, italic, handle,
                            noTextureCache, cacheCapacity);
}

extern "C" int DeleteFontHandle(int handle) {
  if (!GetFontRecord(handle)) return -1;
  return DeleteHandle(handle);
}

extern "C" int SetFontSpacing(int pixels, int handle) {
  FontRecord* f = GetFontRecord(handle);
  if (!f) return -1;
  f->spacing = pixels;
  if (handle == g_defaultFont) DefaultFontSettings.spacing = pixels;
  return 0;
}

extern "C" int GetFontSize(int handle) {
  FontRecord* f = GetFontRecord(handle);
  return f ? f->size : -1;
}

extern "C" int GetFontInfo(int handle, char* face, int faceBytes, int* size, int* thickness) {
  FontRecord* f = GetFontRecord(handle);
  if (!f) return -1;
  if (face && faceBytes > 0) {
    std::strncpy(face, f->face, faceBytes - 1);
    face[faceBytes - 1] = 0;
  }
  if (size) *size = f->size;
  if (thickness) *thickness = f->thickness;
  return 0;
}

extern "C" int IsFontHandleValid(int handle) { return GetFontRecord(handle) ? 1 : 0; }

extern "C" int GetDefaultFontHandle(void) {
  RebuildDefaultFont();
  return g_defaultFont;
}

extern "C" int SetDefaultFontSize(int size) {
  DefaultFontSettings.size = size < 0 ? 16 : size;
  RebuildDefaultFont();
  return 0;
}

extern "C" int SetDefaultFontType(int type) {
  DefaultFontSettings.type = type < 0 ? 0 : type;
  RebuildDefaultFont();
  return 0;
}

extern "C" int SetDefaultFontFace(const char* face, int size, int thickness) {
  std::memset(DefaultFontSettings.face, 0, sizeof DefaultFontSettings.face);
  if (face) std::strncpy(DefaultFontSettings.face, face, sizeof DefaultFontSettings.face - 1);
  DefaultFontSettings.size = size < 0 ? 16 : size;
  DefaultFontSettings.thickness = thickness < 0 ? 6 : thickness;
  RebuildDefaultFont();
  return 0;
}

extern "C" int EnumerateFontFaces(char* buffer, int capacity, const char* face, int charSet) {
  struct Collect { char* buf; int cap; int n; std::set<std::string> seen; } c{buffer, capacity, 0, {}};
  if (charSet < 0 || charSet > 4) charSet = GetDefaultCharsetIndex();
  PlatEnumFontFaces(face, FontCharsetCode(charSet), [](const char* name, void* u) {
    auto* c = static_cast<Collect*>(u);
    if (c->n >= c->cap) return 0;
    if (name[0] == '@') return 1;    // vertical faces
    // Names are compared as stored (cut to 63 bytes), with or without a buffer.
    if (!c->seen.insert(std::string(name).substr(0, 63)).second) return 1;
    if (c->buf) {
      std::strncpy(c->buf + c->n * 64, name, 63);
      c->buf[c->n * 64 + 63] = 0;
    }
    ++c->n;
    return c->n < c->cap ? 1 : 0;
  }, &c);
  return c.n;
}
