// String drawing from the glyph cache on the software renderer.
//
// A string is split into characters, its missing glyphs are rasterized in one
// batch, and each glyph is written pixel by pixel from its cache cell. Plain
// and edged fonts under an opaque blend write straight into the target;
// anti-aliased fonts and other blend modes draw into a screen-sized work
// image first and blend that onto the target in one transfer.
#include "engine/font/text.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/file/charset.h"
#include "engine/font/font.h"
#include "engine/font/text_hw.h"
#include "engine/graphics/drawstate.h"
#include "engine/soft/memimg.h"
#include "platform/text.h"
#include "qvlib.h"

namespace {

constexpr int SHARED_LIST_BYTES = 256;
CharacterListItem g_sharedList[SHARED_LIST_BYTES + 1];
uint16_t g_sharedBatch[SHARED_LIST_BYTES + 1];
uint8_t g_inBatch[65536];   // per-code mark while a batch is collected

struct Rgb {
  int r, g, b;
};

// Splits a screen-format colour value into 8-bit channels.
Rgb SplitScreenColor(uint32_t c, bool is16) {
  if (is16) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
  }
  return {static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255),
          static_cast<int>(c & 255)};
}

Rgb ScaleByBright(Rgb c, uint32_t bright) {
  return {c.r * static_cast<int>((bright >> 16) & 255) / 255,
          c.g * static_cast<int>((bright >> 8) & 255) / 255,
          c.b * static_cast<int>(bright & 255) / 255};
}

// Where glyph pixels go: the target's format decides how a colour and an
// alpha are stored.
struct PixelWriter {
  uint8_t* pixels;
  int pitch;
  int formatIndex;   // 0: R5G6B5, 1: X8R8G8B8
  int alpha;         // the image carries an alpha channel

  void Put(int x, int y, Rgb c, int a) const {
    uint8_t* row = pixels + static_cast<long>(y) * pitch;
    if (formatIndex == MEMIMG_FORMAT_R5G6B5) {
      uint16_t v = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
      if (alpha) {
        uint8_t* p = row + x * 4;
        std::memcpy(p, &v, 2);
        p[2] = static_cast<uint8_t>(a);
      } else {
        std::memcpy(row + x * 2, &v, 2);
      }
    } else {
      uint32_t v = (static_cast<uint32_t>(c.r) << 16) | (c.g << 8) | c.b;
      if (alpha) v |= static_cast<uint32_t>(a) << 24;
      std::memcpy(row + x * 4, &v, 4);
    }
  }
};

int ClipMin(int a, int b) { return a > b ? a : b; }
int ClipMax(int a, int b) { return a < b ? a : b; }

// One cached glyph cell into the writer, clipped to clip; (dx, dy) is the
// cell's top-left corner on the target.
void WriteGlyph(const FontRecord* f, const GlyphCacheEntry* e, const PixelWriter& w, int dx,
                int dy, const int clip[4], Rgb text, Rgb edge) {
  int x1 = ClipMin(dx, clip[0]), y1 = ClipMin(dy, clip[1]);
  int x2 = ClipMax(dx + e->width, clip[2]), y2 = ClipMax(dy + e->height, clip[3]);
  if (x1 >= x2 || y1 >= y2) return;
  const uint8_t* cell =
      f->cacheBits + static_cast<size_t>(e->slot) * f->cellWidth * f->cachePitch;
  for (int y = y1; y < y2; ++y) {
    const uint8_t* src = cell + (y - dy) * f->cachePitch;
    for (int x = x1; x < x2; ++x) {
      int sx = x - dx;
      switch (f->type) {
        case 0:
          if ((src[sx >> 3] >> (7 - (sx & 7))) & 1) w.Put(x, y, text, 255);
          break;
        case 1:
          if (src[sx] == 1) w.Put(x, y, text, 255);
          else if (src[sx] == 2) w.Put(x, y, edge, 255);
          break;
        case 2:
          if (src[sx]) w.Put(x, y, text, src[sx] * 16);
          break;
        case 3: {
          int g = src[sx] & 15, ed = src[sx] >> 4;
          if (g == 15) {
            w.Put(x, y, text, 255);
          } else if (g > 0) {
            int a = ed * (15 - g) + g * 16;
            int fac = g * 4096 / a;
            // Arithmetic shift: rounds toward minus infinity for darker text.
            Rgb c{edge.r + (((text.r - edge.r) * fac) >> 8),
                  edge.g + (((text.g - edge.g) * fac) >> 8),
                  edge.b + (((text.b - edge.b) * fac) >> 8)};
            w.Put(x, y, c, a);
          } else if (ed > 0) {
            w.Put(x, y, edge, ed * 16);
          }
          break;
        }
      }
    }
  }
}

// The next character of str at i (length bytes): its glyph code and bytes.
// CP932 and the other double-byte sets: a lead byte takes its trail even
// past the length limit, so a cut character is drawn whole, never past the
// terminator. UTF-8: the code point; a sequence begun inside the limit is
// read whole; bytes that start no valid sequence, and characters beyond
// 0xFFFF, show as U+FFFD.
int NextCharacter(const FontRecord* f, const char* str, int i, int length, uint16_t* code) {
  auto b = static_cast<unsigned char>(str[i]);
  if (f->cacheEncoding == PLAT_TEXT_UTF8) {
    if (b < 0x80) {
      *code = b;
      return 1;
    }
    char32_t cp = 0;
    int n = PlatDecodeUtf8(str + i, std::strlen(str + i), &cp);
    (void)length;
    if (n == 0) {
      *code = 0xFFFD;
      return 1;
    }
    *code = static_cast<uint16_t>(cp > 0xFFFF ? 0xFFFD : cp);
    return n;
  }
  if (IsLeadByte(b, f->charset) && str[i + 1] != 0) {
    *code = static_cast<uint16_t>(b | (static_cast<unsigned char>(str[i + 1]) << 8));
    return 2;
  }
  *code = b;
  return 1;
}

void ReleaseLists(CharacterListItem* list, uint16_t* batch) {
  if (list != g_sharedList) TaggedFree(list);
  (void)batch;   // allocated in the same block as the list
}

}  // namespace

int PrepareStringGlyphs(FontRecord* f, const char* str, int limit, CharacterListItem* list,
                        uint16_t* batch) {
  if (!f || !str) return -1;
  int length = static_cast<int>(std::strlen(str));
  if (limit >= 0 && limit < length) length = limit;
  // Codes mean different characters in another encoding: a font whose
  // cache was filled before the setting changed starts again.
  if (f->cacheEncoding != PlatTextEncoding()) ResetGlyphCache(f);
  int count = 0, batched = 0;
  for (int i = 0; i < length;) {
    uint16_t code;
    i += NextCharacter(f, str, i, length, &code);
    list[count].code = code;
    list[count].flags = 0;
    ++count;
    if (!f->index[code].cached && !g_inBatch[code] && batched < f->capacity) {
      g_inBatch[code] = 1;
      batch[batched++] = code;
    }
  }
  for (int i = 0; i < batched; ++i) g_inBatch[batch[i]] = 0;
  if (batched > 0) RasterizeGlyphs(f, batch, batched);
  return count;
}

int DrawStringCore(int mode, int x, int y, const char* str, int length, uint32_t color,
                   MEMIMG* dst, const int clip[4], FontRecord* f, uint32_t edgeColor,
                   int* sizeOut, GlyphSink sink, void* sinkContext) {
  if (!f || !str) return -1;
  y -= f->verticalAdjust / 2;
  size_t bytes = std::strlen(str);
  if (length >= 0 && static_cast<size_t>(length) < bytes) bytes = length;
  if (bytes == 0) {
    if (sizeOut) sizeOut[0] = 0, sizeOut[1] = f->cellHeight;
    return 0;
  }
  // Short strings use the shared lists; longer ones one block for both.
  CharacterListItem* list = g_sharedList;
  uint16_t* batch = g_sharedBatch;
  if (bytes > SHARED_LIST_BYTES) {
    auto* block = static_cast<uint8_t*>(
        QV_ALLOC((bytes + 2) * (sizeof(CharacterListItem) + sizeof(uint16_t))));
    if (!block) return -1;
    list = reinterpret_cast<CharacterListItem*>(block);
    batch = reinterpret_cast<uint16_t*>(block + (bytes + 2) * sizeof(CharacterListItem));
  }
  int count = PrepareStringGlyphs(f, str, length, list, batch);
  if (count < 0) {
    ReleaseLists(list, batch);
    return -1;
  }
  PixelWriter writer{};
  Rgb text{}, edge{};
  if (mode == 1 && dst) {
    bool is16 = dst->base->formatIndex == MEMIMG_FORMAT_R5G6B5;
    writer = {dst->pixels, dst->base->pitch, dst->base->formatIndex, dst->base->alphaFlag};
    bool screen16 = ScreenSettings.ColorBits == 16 || (ScreenSettings.ColorBits == 0 && is16);
    text = ScaleByBright(SplitScreenColor(color, screen16), DrawState.Bright);
    edge = ScaleByBright(SplitScreenColor(edgeColor, screen16), DrawState.Bright);
  }
  double pen = 0;
  for (int i = 0; i < count; ++i) {
    uint16_t code = list[i].code;
    CharacterIndexEntry* ix = &f->index[code];
    if (!ix->cached) {   // evicted by a batch larger than the cache
      RasterizeGlyphs(f, &code, 1);
      if (!ix->cached) {
        LogWrite("テキストキャッシュの作成に失敗しました");
        ReleaseLists(list, batch);
        return -1;
      }
    }
    const GlyphCacheEntry* e = ix->entry;
    if (mode == 1 && !IsSpaceGlyphCode(code, f->cacheEncoding) && (e->width || e->height)) {
      int gx = x + static_cast<int>(pen) + e->originX, gy = y + e->topOffset;
      if (dst) WriteGlyph(f, e, writer, gx, gy, clip, text, edge);
      else if (sink) sink(sinkContext, e, gx, gy);
    }
    pen += e->advance + f->spacing;
  }
  ReleaseLists(list, batch);
  if (sizeOut) sizeOut[0] = static_cast<int>(pen), sizeOut[1] = f->cellHeight;
  return static_cast<int>(pen);
}

uint32_t ScaledTextColor(uint32_t screenColor) {
  Rgb c = ScaleByBright(SplitScreenColor(screenColor, ScreenSettings.ColorBits == 16),
                        DrawState.Bright);
  return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 |
         static_cast<uint32_t>(c.b);
}

namespace {

// The target's draw area intersected with its bounds.
void TargetClip(const MEMIMG* dst, int clip[4]) {
  clip[0] = ClipMax(ClipMin(DrawState.DrawArea[0], 0), dst->width);
  clip[1] = ClipMax(ClipMin(DrawState.DrawArea[1], 0), dst->height);
  clip[2] = ClipMax(ClipMin(DrawState.DrawArea[2], 0), dst->width);
  clip[3] = ClipMax(ClipMin(DrawState.DrawArea[3], 0), dst->height);
}

// Transparent colour for the opaque work image: one that neither the text
// nor the edge colour can be.
uint32_t PickTransparentColor(const MEMIMG* work, uint32_t text, uint32_t edge) {
  uint32_t t = work->base->transColor;
  uint32_t mask = work->base->formatIndex == MEMIMG_FORMAT_R5G6B5 ? 0xFFFF : 0xFFFFFF;
  while ((t & mask) == (text & mask) || (t & mask) == (edge & mask)) t = (t + 1) & mask;
  return t;
}

uint32_t PackForImage(const MEMIMG* img, uint32_t screenColor) {
  uint32_t c = ScaledTextColor(screenColor);
  if (img->base->formatIndex == MEMIMG_FORMAT_R5G6B5)
    return ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31);
  return c;
}

int DrawStringSoftware(int x, int y, const char* str, uint32_t color, FontRecord* f,
                       uint32_t edgeColor) {
  MEMIMG* dst = GetSoftDrawTarget();
  if (!dst) return -1;
  int size[2] = {0, 0};
  int clip[4];
  TargetClip(dst, clip);
  bool antialias = (f->type & FONT_TYPE_ANTIALIAS) != 0;
  bool viaWork = antialias || (DrawState.BlendMode != 0 &&
                               !(DrawState.BlendMode == 1 && DrawState.BlendParam == 255));
  if (!viaWork)
    return DrawStringCore(1, x, y, str, -1, color, dst, clip, f, edgeColor, nullptr);

  DrawStringCore(0, x, y, str, -1, color, nullptr, clip, f, edgeColor, size);
  MEMIMG* work = GetTextWorkImage(antialias ? 1 : 0);
  if (!work) return -1;
  int w = ClipMax(size[0], work->width), h = ClipMax(size[1], work->height);
  if (w <= 0 || h <= 0) return size[0];
  uint32_t savedBright = DrawState.Bright;
  uint32_t trans = 0;
  if (!antialias) {
    trans = PickTransparentColor(work, PackForImage(work, color), PackForImage(work, edgeColor));
    work->base->transColor = trans;
  }
  int area[4] = {0, 0, w, h};
  FillMemImg(work, area, trans);
  // The work image holds the string at its top-left corner, already coloured.
  int workClip[4] = {0, 0, w, h};
  int drawn = DrawStringCore(1, 0, f->verticalAdjust / 2, str, -1, color, work, workClip, f,
                             edgeColor, nullptr);
  // Blend it onto the target with the current blend settings, clipped to the
  // draw area, in white.
  int ty = y - f->verticalAdjust / 2;
  int blendArea[4] = {ClipMin(x, clip[0]), ClipMin(ty, clip[1]), ClipMax(x + w, clip[2]),
                      ClipMax(ty + h, clip[3])};
  if (blendArea[0] < blendArea[2] && blendArea[1] < blendArea[3]) {
    MEMIMG view{};
    CreateMemImgView(&view, work, 0, 0, w, h);
    if (IsMemImgValid(&view)) {
      view.premultiplied = nullptr;   // glyph pixels are straight alpha
      SetMemImgDrawArea(blendArea);
      SetMemImgDrawBright(0xFFFFFF);
      DrawMemImg(dst, &view, x, ty, 1, nullptr);
      SetMemImgDrawBright(savedBright);
      SetMemImgDrawArea(DrawState.DrawArea);
      ReleaseMemImg(&view);
    }
  }
  return drawn;
}

}  // namespace

extern "C" int DrawStringWithFont(int x, int y, const char* str, unsigned int color, int font,
                                  unsigned int edgeColor, int vertical) {
  if (!str || !*str) return 0;
  // Vertical layout is not drawn: refuse it rather than draw something else.
  if (vertical) {
    LogWrite("縦書きの文字列描画には対応していません\n");
    return -1;
  }
  bool hardware = RendererState.UseHardware != 0;
  if (!hardware && !GetSoftDrawTarget()) return 0;   // drawing suspended
  FontRecord* f = GetFontRecord(font);
  if (!f) {
    LogWrite("フォントハンドル値が異常です\n");
    return -1;
  }
  WaitWhileInactive();
  // Glyphs are never weighed by a blend image, even when they are drawn as images.
  const int savedBlendGraph = DrawState.BlendGraph;
  DrawState.BlendGraph = -1;
  int result = hardware ? DrawStringHardware(x, y, str, color, f, edgeColor)
                        : DrawStringSoftware(x, y, str, color, f, edgeColor);
  DrawState.BlendGraph = savedBlendGraph;
  return result;
}

extern "C" int PrintText(int x, int y, const char* str, unsigned int color,
                         unsigned int edgeColor) {
  if (!str || !*str) return 0;
  RebuildDefaultFont();
  return DrawStringWithFont(x, y, str, color, GetDefaultFontHandle(), edgeColor, 0);
}

extern "C" int GetTextWidth(const char* str, int font) {
  FontRecord* f = font < 0 ? (RebuildDefaultFont(), GetFontRecord(GetDefaultFontHandle()))
                           : GetFontRecord(font);
  if (!f) return -1;
  if (!str) return 0;
  int clip[4] = {0, 0, 0, 0};
  return DrawStringCore(0, 0, 0, str, -1, 0, nullptr, clip, f, 0, nullptr);
}
