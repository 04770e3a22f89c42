/** @file font.h
 *  QvLib public API: fonts and text. Included by qvlib.h.
 *
 *  Strings are in the engine's character encoding (code page 932 unless
 *  SetCharEncoding chose UTF-8). Colours are values of the screen format, as
 *  MakeColor returns them. Fonts are handles; at most 40 exist at once. The
 *  default font (face "ＭＳ ゴシック", size 16) serves PrintText and follows
 *  the SetDefaultFont* settings. Face names are looked up through fontconfig;
 *  a face that is not installed falls back to the engine's default face.
 *  Fonts exist between StartEngine and EndEngine. */
#ifndef QVLIB_FONT_H
#define QVLIB_FONT_H
#ifdef __cplusplus
extern "C" {
#endif

/** Font type: solid glyphs without an outline. */
#define FONT_TYPE_NORMAL 0
/** Font type: solid glyphs with an outline drawn in the edge colour. */
#define FONT_TYPE_EDGE 1
/** Font type: anti-aliased glyphs. */
#define FONT_TYPE_ANTIALIAS 2
/** Font type: anti-aliased glyphs with an outline. */
#define FONT_TYPE_ANTIALIAS_EDGE 3
/** Older name of FONT_TYPE_ANTIALIAS. */
#define FONT_TYPE_ANTIALIASING FONT_TYPE_ANTIALIAS
/** Older name of FONT_TYPE_ANTIALIAS_EDGE. */
#define FONT_TYPE_ANTIALIASING_EDGE FONT_TYPE_ANTIALIAS_EDGE

/* Character encodings of every string crossing the API. */
/** Character encoding: code page 932 (Shift-JIS), the default. */
#define CHAR_ENCODING_CP932 932
/** Character encoding: UTF-8. */
#define CHAR_ENCODING_UTF8 65001

/**
 * Chooses the character encoding of every string the API takes or gives:
 * texts, file and folder paths, window titles, font face names, and the log
 * file. CHAR_ENCODING_CP932 (the default) or CHAR_ENCODING_UTF8; in UTF-8
 * mode characters outside code page 932 draw when the font has them.
 * Usable before and after StartEngine; strings already handed over keep the
 * meaning they had. Archive member names stay code page 932 inside the file;
 * lookups convert.
 * @param encoding CHAR_ENCODING_CP932 or CHAR_ENCODING_UTF8.
 * @return 0 on success, -1 for any other value.
 */
int SetCharEncoding(int encoding);
/** The current character encoding. @return CHAR_ENCODING_CP932 or CHAR_ENCODING_UTF8. */
int GetCharEncoding(void);

/**
 * Creates a font. Call after StartEngine, while the main window exists.
 * @param noTextureCache 1 keeps the glyph cache in memory even with a GPU renderer; 0 default.
 * @param cacheCapacity glyphs the cache holds (at most 2024); 0 picks it from the cell size.
 * @param face face name; null or "" for the default face.
 * @param size the pixel height; -1 for 16.
 * @param thickness the weight, 0-9; -1 for 6.
 * @param fontType a FONT_TYPE_* value; -1 for FONT_TYPE_NORMAL.
 * @param charSet 0 default, 1 Shift-JIS, 2 Hangul (CP949), 3 Big5, 4 GB2312;
 *        -1 (or out of range) for the engine's own set.
 * @param edgeSize the outline width in pixels; -1 for 1. Above 1 it adds
 *        FONT_TYPE_EDGE.
 * @param italic 1 for a slanted face.
 * @param handle -1, or a deleted font handle to re-create under the same value.
 * @param asynchronous accepted for compatibility; creation always completes in the call.
 * @return the font handle, or -1 when the engine is not started or no font
 *         could be made (the log says why).
 */
int CreateFontToHandle(int noTextureCache, int cacheCapacity, const char* face, int size,
                       int thickness, int fontType, int charSet, int edgeSize, int italic,
                       int handle, int asynchronous);
/** Deletes a font handle and its glyph cache.
 *  @param handle a font handle.
 *  @return 0 on success, -1 for a bad handle. */
int DeleteFontHandle(int handle);
/** Sets extra space between characters.
 *  @param pixels pixels added after every character (may be negative).
 *  @param handle a font handle.
 *  @return 0 on success, -1 for a bad handle. */
int SetFontSpacing(int pixels, int handle);
/** @param handle a font handle.
 *  @return the font's pixel size, -1 for a bad handle. */
int GetFontSize(int handle);
/** Reads a font's face name, size and thickness.
 *  @param handle a font handle.
 *  @param face receives the face name, cut to faceBytes - 1 bytes and
 *  NUL-terminated; may be null.
 *  @param faceBytes the size of face in bytes.
 *  @param size receives the pixel size; may be null.
 *  @param thickness receives the thickness; may be null.
 *  @return 0 on success, -1 for a bad handle. */
int GetFontInfo(int handle, char* face, int faceBytes, int* size, int* thickness);
/** @param handle any value.
 *  @return 1 when it is a live font handle, 0 otherwise. */
int IsFontHandleValid(int handle);
/** Returns the default font, first rebuilding it when a SetDefaultFont*
 *  setting changed.
 *  @return the default font's handle, -1 when the engine is not started. */
int GetDefaultFontHandle(void);

/** Sets the default font's size and rebuilds it.
 *  @param size the pixel height; -1 for 16.
 *  @return 0. */
int SetDefaultFontSize(int size);
/** Sets the default font's type and rebuilds it.
 *  @param fontType a FONT_TYPE_* value; -1 for FONT_TYPE_NORMAL.
 *  @return 0. */
int SetDefaultFontType(int fontType);
/** Sets the default font's face, size and thickness and rebuilds it.
 *  @param face the face name; null or "" for the engine's default face.
 *  @param size the pixel height; -1 for 16.
 *  @param thickness the weight; -1 for 6.
 *  @return 0. */
int SetDefaultFontFace(const char* face, int size, int thickness);

/** Lists installed face names. Vertical faces (names starting with '@') and
 *  duplicates are skipped; the list stops when capacity names are stored.
 *  @param buffer receives the names, 64 bytes per name, each NUL-terminated;
 *  null only counts them.
 *  @param capacity the most names to list.
 *  @param face a face name to look for, or null for every face.
 *  @param charSet a character-set index as for CreateFontToHandle.
 *  @return the number of names found. */
int EnumerateFontFaces(char* buffer, int capacity, const char* face, int charSet);

/** Draws a string with the default font on the current draw target.
 *  @param x the left edge. @param y the top edge.
 *  @param str the text, NUL-terminated, drawn as one line.
 *  @param color the text colour (MakeColor).
 *  @param edgeColor the outline colour, for fonts with an outline.
 *  @return the width drawn in pixels, 0 for an empty or null string or while
 *  drawing is suspended, -1 on failure. */
int PrintText(int x, int y, const char* str, unsigned int color, unsigned int edgeColor);
/** Draws a string with a font handle on the current draw target. The draw
 *  area, blend mode and brightness apply.
 *  @param x the left edge. @param y the top edge.
 *  @param str the text, NUL-terminated, drawn as one line.
 *  @param color the text colour (MakeColor).
 *  @param font a font handle.
 *  @param edgeColor the outline colour, for fonts with an outline.
 *  @param vertical must be 0: vertical layout is refused with -1 and a log line.
 *  @return the width drawn in pixels, 0 for an empty or null string or while
 *  drawing is suspended, -1 for a bad font handle or vertical layout. */
int DrawStringWithFont(int x, int y, const char* str, unsigned int color, int font,
                       unsigned int edgeColor, int vertical);
/** Measures a string without drawing it.
 *  @param str the text; null measures as 0.
 *  @param font a font handle, or -1 for the default font.
 *  @return the width in pixels, -1 for a bad font handle. */
int GetTextWidth(const char* str, int font);

#ifdef __cplusplus
}
#endif
#endif
