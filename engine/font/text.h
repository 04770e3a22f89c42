// String layout and drawing from a font's glyph cache.
#pragma once
#include <cstdint>

struct FontRecord;
struct GlyphCacheEntry;
struct MEMIMG;

// Where drawn glyphs go when there is no memory image to write into (the
// hardware renderer): the glyph's cache entry and its top-left corner.
using GlyphSink = void (*)(void* context, const GlyphCacheEntry* entry, int x, int y);

struct CharacterListItem {
  uint16_t code;   // first byte low, second byte high; one-byte characters < 0x100
  uint8_t flags;
};

// Splits str (up to limit bytes, -1 = all) into list and rasterizes the
// characters the cache lacks in one batch (batch: scratch of the same
// length). Returns the character count, or -1.
int PrepareStringGlyphs(FontRecord* font, const char* str, int limit, CharacterListItem* list,
                        uint16_t* batch);

// mode 0 measures, 1 draws into dst clipped to clip, or, without dst,
// hands every visible glyph to sink. Returns the pen width; sizeOut, when
// given, receives width and cell height.
int DrawStringCore(int mode, int x, int y, const char* str, int length, uint32_t color,
                   MEMIMG* dst, const int clip[4], FontRecord* font, uint32_t edgeColor,
                   int* sizeOut, GlyphSink sink = nullptr, void* sinkContext = nullptr);

// A colour value of the screen format scaled by the draw brightness, as
// 0x00RRGGBB: the colour text is drawn in.
uint32_t ScaledTextColor(uint32_t screenColor);
