/* QvLib public API: fonts and text. Included by qvlib.h.
 *
 * Strings are in the engine's character set (code page 932). Colours are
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
#define FONT_TYPE_ANTIALIASING 2
#define FONT_TYPE_ANTIALIASING_EDGE 3

/* face: null or "" for the default face; -1 for size (16), thickness (6),
 * type (0), character set (the engine's) or edge size (1) picks the default.
 * handle: -1, or a deleted font handle to re-create under the same value. */
int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charSet,
                       int edgeSize, int italic, int handle);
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
int DrawStringWithFont(int x, int y, const char* str, unsigned int color, int font,
                       unsigned int edgeColor, int vertical);
/* Width in pixels of str in a font (-1: the default font). */
int GetTextWidth(const char* str, int font);

#ifdef __cplusplus
}
#endif
#endif
