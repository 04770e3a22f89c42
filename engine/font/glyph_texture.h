// The glyph cache of a font on the hardware renderer: one texture whose
// left half holds a cell per cache slot and, for edged fonts, whose right
// half holds the matching edge cells. Glyphs are white; the vertex colour
// gives them the text or edge colour, so a whole string is one run of
// quads over one texture.
#pragma once
#include <cstdint>

struct FontRecord;
struct GlyphCacheEntry;
struct GpuTexture;

// The sheet for the font's cell size: from 512 x 512, the shorter side
// doubles until it holds more than nine cells. Sets the texture size, the
// cells per column and the capacity (at most the cache maximum, and at
// most the font's requested capacity when it has one).
void LayoutGlyphTexture(FontRecord* f);

// Makes the cache texture when the font is marked as needing it: filled
// with white at alpha 0, the glyph cache emptied. 0, or -1 when the device
// cannot make it (the font then uses the memory cache).
int CreateGlyphCacheTexture(FontRecord* f);
void ReleaseGlyphCacheTexture(FontRecord* f);
// Releases a sheet taken off its font (null: nothing).
void ReleaseGlyphSheet(GpuTexture* sheet);
// The device is going: every font's texture goes with it, and each font is
// marked so the next string drawn makes it again, with an empty cache.
void ReleaseAllGlyphCacheTextures();

// Empties the slot's cells, writes the rasterized glyph (w x h bits in the
// platform's bitmap or 17-level layout for the font type) and, for edged
// fonts, its edge, and uploads them.
void WriteGlyphToTexture(FontRecord* f, int slot, const uint8_t* bits, int w, int h);

// Top-left of slot's glyph cell in the cache texture (the edge cell lies
// one texture width to the right).
void GlyphCellOrigin(const FontRecord* f, int slot, int* u, int* v);
