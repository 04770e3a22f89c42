// Font handles and the glyph cache. A font owns a platform font, its metrics
// and a fixed ring of rasterized glyphs; a 65536-entry index maps every
// character code to its cache entry, so a lookup is one array access.
#pragma once
#include <cstdint>

#include "engine/core/handle.h"

struct PlatFont;
struct CharacterIndexEntry;
struct GpuTexture;

constexpr int FONT_TYPE_EDGE = 1;
constexpr int FONT_TYPE_ANTIALIAS = 2;
constexpr int FONT_CACHE_MAX = 2024;
constexpr int FONT_MAX_HANDLES = 40;

struct GlyphCacheEntry {
  uint8_t inUse;
  int16_t originX;
  int16_t topOffset;      // ascent - glyph origin y
  int16_t advance;        // edged fonts: + 2 x edge
  int slot;               // entry i owns cell i; -1 marks the end
  int16_t width, height;  // edged fonts: + 2 x edge
  CharacterIndexEntry* index;
};

struct CharacterIndexEntry {
  int cached;
  GlyphCacheEntry* entry;
};

// The glyph ring and its index live out of the record, in one block, so an
// identical font made again can take them over with the platform font
// instead of rasterizing everything anew.
struct FontRecord {
  HandleHeader header;
  int* lostFlag;                         // set to 1 when the font is deleted
  GlyphCacheEntry* entries;              // FONT_CACHE_MAX + 1 slots
  CharacterIndexEntry* index;            // 65536; code: first byte low, second byte high
  int nextSlot;
  int capacity;
  uint8_t* cacheBits;                    // memory cache: one cell wide, cells stacked
  int cachePitch;
  int cacheBpp;                          // 1 for type 0, 8 for the others
  char face[256];                        // empty: the engine default face
  int thickness, size, cellHeight, verticalAdjust, italic, spacing, cellWidth;
  PlatFont* font;
  int type, charset, edgeSize;
  // Texture cache (hardware renderer): one sheet, glyph cells on the left
  // and, for edged fonts, edge cells on the right half.
  int textureWidth, textureHeight, cellsPerColumn;
  int glyphGraph, edgeGraph, textureNeedsCreate;
  void* staging;
  int textureMode;                       // 1: glyphs live in cacheTexture
  GpuTexture* cacheTexture;              // null while the device is gone
  int cacheFormat;                       // the sheet's GpuFormat
  int ascent;                            // text metrics kept for layout
  int cacheEncoding;                     // text encoding the cached codes were read in
  int requestedCapacity;                 // 0: from the cell size
  int charsetDefaulted;                  // the set was left to the engine
  int noTextureCache;                    // the cache settings forbid textures
};

struct DefaultFontSettingsRecord {
  char face[256];
  int size, thickness, type, charset, edgeSize, italic, spacing;
};
extern DefaultFontSettingsRecord DefaultFontSettings;

int StartFonts();
int EndFonts();
int RestartFonts(int ending);
int RecreateAllFonts();
int RebuildDefaultFont();
int ResetGlyphCache(FontRecord* font);
// The ring's cells numbered over an index and entries that are all zero.
void NumberGlyphSlots(FontRecord* font);
int RasterizeGlyphs(FontRecord* font, const uint16_t* codes, int count);
// Coverage 0..16 of a rasterized glyph's pixel (x, y) of w x h bits in the
// platform's layout for the font type (1-bit rows or 17 levels); 0 outside.
int RasterGlyphLevel(const FontRecord* font, const uint8_t* bits, int w, int h, int x, int y);
// CreateFontToHandle without the start check; noTextureCache and capacity
// are the cache settings (0: defaults).
int CreateFontInternal(const char* face, int size, int thickness, int type, int charset,
                       int edgeSize, int italic, int recreate, int noTextureCache = 0,
                       int capacity = 0);
// Frees the platform fonts and glyph rings kept for identical re-creations.
void FlushRetiredFonts();
// Frees those kept with a device glyph sheet (the device is going).
void FlushRetiredGlyphSheets();
// Number of retired fonts taken over by a creation so far (for tests).
long RetiredFontReuseCount();
FontRecord* GetFontRecord(int handle);   // null for invalid or still loading
int GetDefaultCharsetIndex();
int FontCharsetCode(int charsetIndex);

// Character code as the index uses it: the byte, or lead | trail << 8; in
// UTF-8 mode the code point (characters beyond 0xFFFF are not drawn).
unsigned GlyphCodeToPlatform(uint16_t code, int encoding);
// A space or full-width space in the given encoding: advance only.
bool IsSpaceGlyphCode(uint16_t code, int encoding);
