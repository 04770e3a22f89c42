/** @file font.h
 *  QvLib public API: fonts and text. Included by qvlib.h.
 *
 *  Strings are in the engine's character encoding (code page 932). Colours
 *  are values of the screen format, as MakeColor returns them. Fonts are
 *  handles; at most 40 exist at once. The default font (face "ＭＳ ゴシック",
 *  size 16) serves PrintText and follows the SetDefaultFont* settings. Face
 *  names are looked up through fontconfig; a face that is not installed falls
 *  back to the engine's default face. Fonts exist between StartEngine and
 *  EndEngine. */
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
#define FONT_TYPE_ANTIALIASING 2
/** Font type: anti-aliased glyphs with an outline. */
#define FONT_TYPE_ANTIALIASING_EDGE 3

/** Creates a font handle.
 *  @param face the face name; null or "" for the default face.
 *  @param size the pixel height; -1 for 16.
 *  @param thickness the weight, 0-9; -1 for 6.
 *  @param fontType a FONT_TYPE_* value; -1 for FONT_TYPE_NORMAL.
 *  @param charSet the character set: 0 default, 1 Shift-JIS, 2 Hangul,
 *  3 Big5, 4 GB2312; -1 (or out of range) for the engine's own.
 *  @param edgeSize the outline width in pixels; -1 for 1. Above 1 it turns
 *  the outline on.
 *  @param italic non-zero for a slanted face.
 *  @param handle -1 for a new handle, or a deleted font handle to re-create
 *  under the same value.
 *  @return the font handle, or -1 when the engine is not started or no font
 *  could be made (the log says why). */
int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charSet,
                       int edgeSize, int italic, int handle);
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
 *  duplicates are skipped; the list stops when the buffer is full.
 *  @param buffer receives the names, 64 bytes per name, each NUL-terminated;
 *  null only counts.
 *  @param capacity the number of names buffer holds.
 *  @param face a face name to look for, or null for every face.
 *  @param charSet a character-set index as for CreateFontToHandle.
 *  @return the number of names stored. */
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
 *  @param str the text, NUL-terminated.
 *  @param color the text colour (MakeColor).
 *  @param font a font handle.
 *  @param edgeColor the outline colour, for fonts with an outline.
 *  @param vertical accepted for compatibility; text is always horizontal.
 *  @return the width drawn in pixels, 0 for an empty or null string or while
 *  drawing is suspended, -1 for a bad font handle. */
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
