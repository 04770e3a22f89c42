/* QvLib public API: fonts and text. Included by qvlib.h.
 *
 * Strings are in the engine's character encoding (code page 932 unless
 * SetCharEncoding chose UTF-8). Colours are
 * values of the screen format, as MakeColor returns them. Fonts are handles;
 * at most 40 exist at once. The default font (face "ＭＳ ゴシック", size 16)
 * serves PrintText and follows the SetDefaultFont* settings. */
#ifndef QVLIB_FONT_H
#define QVLIB_FONT_H
#ifdef __cplusplus
extern "C" {
#endif

#define FONT_TYPE_NORMAL 0
#define FONT_TYPE_EDGE 1
#define FONT_TYPE_ANTIALIAS 2
#define FONT_TYPE_ANTIALIAS_EDGE 3
#define FONT_TYPE_ANTIALIASING FONT_TYPE_ANTIALIAS            /* older names */
#define FONT_TYPE_ANTIALIASING_EDGE FONT_TYPE_ANTIALIAS_EDGE

/* Character encodings of every string crossing the API. */
#define CHAR_ENCODING_CP932 932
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
 * @param size, thickness, fontType, charSet, edgeSize -1 picks the default
 *        (16, 6, 0, the engine's set, 1); an edge size above 1 adds FONT_TYPE_EDGE.
 *        charSet: 0 default, 1 Shift-JIS, 2 Hangul (CP949), 3 Big5, 4 GB2312.
 * @param italic 1 for a slanted face.
 * @param handle -1, or a deleted font handle to re-create under the same value.
 * @param asynchronous accepted for compatibility; creation always completes in the call.
 * @return the font handle, or -1 on failure.
 */
int CreateFontToHandle(int noTextureCache, int cacheCapacity, const char* face, int size,
                       int thickness, int fontType, int charSet, int edgeSize, int italic,
                       int handle, int asynchronous);
int DeleteFontHandle(int handle);
int SetFontSpacing(int pixels, int handle);
int GetFontSize(int handle);
int GetFontInfo(int handle, char* face, int faceBytes, int* size, int* thickness);
int IsFontHandleValid(int handle);
int GetDefaultFontHandle(void);

int SetDefaultFontSize(int size);          /* -1: 16 */
int SetDefaultFontType(int fontType);      /* -1: 0 */
int SetDefaultFontFace(const char* face, int size, int thickness);   /* -1: 16 / 6 */

/* Fills buffer with up to capacity face names of 64 bytes each; returns the
 * number of names. face null lists every face of the character set. */
int EnumerateFontFaces(char* buffer, int capacity, const char* face, int charSet);

/* Draws with the default font; returns the width drawn, 0 for an empty
 * string, -1 on failure. */
int PrintText(int x, int y, const char* str, unsigned int color, unsigned int edgeColor);
/**
 * Draws a string with a font.
 * @param vertical must be 0: vertical layout is refused with -1 and a log line.
 * @return the width drawn in pixels, 0 for an empty string, -1 on failure.
 */
int DrawStringWithFont(int x, int y, const char* str, unsigned int color, int font,
                       unsigned int edgeColor, int vertical);
/* Width in pixels of str in a font (-1: the default font). */
int GetTextWidth(const char* str, int font);

#ifdef __cplusplus
}
#endif
#endif
