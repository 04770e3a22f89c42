// Glyph service shaped like the desktop font API the engine was designed
// around: fonts made from a face name, a cell height, a weight, italic and a
// character set; text metrics; glyph bitmaps in 1-bit and 17-level grey forms
// with their black-box metrics; face enumeration. Runs on FreeType + fontconfig.
#pragma once
#include <cstdint>

// Character-set codes the engine passes through.
enum : int {
  PLAT_ANSI_CHARSET = 0,
  PLAT_DEFAULT_CHARSET = 1,
  PLAT_SHIFTJIS_CHARSET = 128,
  PLAT_HANGUL_CHARSET = 129,
  PLAT_GB2312_CHARSET = 134,
  PLAT_CHINESEBIG5_CHARSET = 136,
};

// Glyph forms.
enum : int {
  PLAT_GGO_METRICS = 0,
  PLAT_GGO_BITMAP = 1,   // 1 bit per pixel, most significant bit first
  PLAT_GGO_GRAY4 = 4,    // one byte per pixel, levels 0..16
};

struct PlatTextMetrics {
  int height;            // ascent + descent
  int ascent;
  int descent;
  int internalLeading;   // height - em size
  int externalLeading;
  int aveCharWidth;
  int maxCharWidth;
  int weight;
};

struct PlatGlyphMetrics {
  unsigned blackBoxX, blackBoxY;   // size of the bitmap
  int originX, originY;            // left edge from the pen; top edge above the baseline
  int cellIncX, cellIncY;          // pen advance
};

struct PlatFont;

constexpr unsigned PLAT_GLYPH_UNICODE = 0x80000000u;

// A positive height is the cell height (ascent + descent); a negative one
// the em height. Weight is 100..900 (600 and above embolden a regular face).
// The face is engine text (platform/text.h); null or "" asks for the
// system default. The character set also decides how two-byte codes are
// read: code page 932, 949 (Hangul), 950 (Big5) or 936 (GB2312).
// Never fails for an unknown face: the closest installed face is used.
PlatFont* PlatCreateFont(const char* face, int height, int weight, int italic,
                         int charset);
void PlatDeleteFont(PlatFont* font);
int PlatGetTextMetrics(PlatFont* font, PlatTextMetrics* out);

// code: a one-byte character, or lead byte * 256 + trail byte in the font's
// character set; or, with PLAT_GLYPH_UNICODE set, a Unicode code point.
// Returns the bitmap size in bytes (rows padded to 4 bytes), writing the
// bitmap when buffer is given and large enough; 0 for empty glyphs and for
// PLAT_GGO_METRICS; -1 on failure. A character the face lacks gives the
// face's missing-glyph shape.
int PlatGetGlyphOutline(PlatFont* font, unsigned code, int format, PlatGlyphMetrics* metrics,
                        unsigned bufferSize, void* buffer);

// Calls back with every installed family name (engine text) matching the
// face (null: all) that has glyphs for the character set; the callback
// returns 0 to stop. Returns the number of names reported.
using PlatFaceCallback = int (*)(const char* face, void* user);
int PlatEnumFontFaces(const char* face, int charset, PlatFaceCallback cb, void* user);

// Releases FreeType and fontconfig once no font is left; the next call
// starts them again.
void PlatShutdownFontService();
// Starts FreeType and fontconfig (reading the font configuration and its
// caches takes tens of milliseconds) on a short-lived thread of their own,
// so that work overlaps whatever the caller does until its first font.
void PlatPrepareFontService();

// Number of glyph outline calls served so far (for cache tests).
long PlatGlyphOutlineCalls();
