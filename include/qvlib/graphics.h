/* QvLib public API: graphics. Included by qvlib.h.
 *
 * Colours are pixel values of the screen format made by MakeColor.
 * Rectangles are x1, y1, x2, y2 with x2 and y2 exclusive.
 * Every call returns 0 on success and -1 on failure unless noted. */
#ifndef QVLIB_GRAPHICS_H
#define QVLIB_GRAPHICS_H
#ifdef __cplusplus
extern "C" {
#endif

/* Draw targets besides graphics handles. */
#define TARGET_BACK (-2)
#define TARGET_FRONT (-4)

/* Blend modes. The software renderer draws modes 0-4, 10 and 11; the
 * others leave the target unchanged there. */
#define BLEND_NONE 0
#define BLEND_ALPHA 1
#define BLEND_ADD 2
#define BLEND_SUB 3
#define BLEND_MUL 4
#define BLEND_ADD_HW 5
#define BLEND_DEST_ONLY 8
#define BLEND_INVDEST 9
#define BLEND_INVERT 10
#define BLEND_MUL_ALPHA 11
#define BLEND_ALPHA_BRIGHT4 12
#define BLEND_ADD_BRIGHT4 13
#define BLEND_SOURCE_COPY 14
#define BLEND_PREMUL_ALPHA 15

/* Texture filtering for SetDrawMode. */
#define DRAWMODE_NEAREST 0
#define DRAWMODE_BILINEAR 1
#define DRAWMODE_ANISOTROPIC 2

typedef struct QvRect {
  int x1, y1, x2, y2;
} QvRect;

/* ---- colours and draw state ---------------------------------------------- */
/* R5G6B5 on a 16-bit screen, 0xFF000000 | r << 16 | g << 8 | b otherwise;
 * each component is taken modulo 256. */
unsigned int MakeColor(int r, int g, int b);
int SplitColor(unsigned int color, int* r, int* g, int* b);
/* param is clamped to 0-255. */
int SetBlendMode(int mode, int param);
int SetDrawBright(int r, int g, int b);
/* Clipping rectangle of the current target; corners may come in any order. */
int SetDrawArea(int x1, int y1, int x2, int y2);
int SetDrawMode(int mode);
int ResetDrawSettings(void);

/* ---- primitives ----------------------------------------------------------- */
/* The end point is not drawn; thickness above 1 draws a band. */
int DrawLineSeg(int x1, int y1, int x2, int y2, unsigned int color, int thickness);
int DrawRect(int x1, int y1, int x2, int y2, unsigned int color, int fill);
int DrawCircleShape(int x, int y, int r, unsigned int color, int fill);
int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3,
                      unsigned int color, int fill);

/* ---- screens ---------------------------------------------------------------- */
int SelectDrawScreen(int target);
int GetDrawScreen(void);
/* Fills the target (or area of it) with the background colour, black;
 * the draw area does not apply. A null area clears the whole target. */
int ClearScreen(const QvRect* area);
int FlipScreen(void);
int FlipScreenKeepBack(void);
/* 0 mode set, -2 fell back to 640 x 480, -1 failed (mode kept). */
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
int GetScreenState(int* width, int* height, int* colorBits);
int SetWaitVSync(int flag);
int GetWaitVSync(void);
int SetEmulate320x240(int flag);
/* Before start only. */
int SetUseHardwareRenderer(int flag);
/* Null installs RestoreAllGraphics. */
int SetRestoreGraphCallback(int (*callback)(void));

/* ---- graphics handles ------------------------------------------------------- */
/* flag is accepted and has no effect. */
int LoadImageFile(const char* path, int flag);
int DeriveImage(int x, int y, int width, int height, int source);
int DrawImage(int x, int y, int handle, int trans);
int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height,
                  int handle, int trans);
/* Also accepts TARGET_BACK and TARGET_FRONT (screen size). */
int GetImageSize(int handle, int* width, int* height);
int DeleteImage(int handle);
int RestoreAllGraphics(void);

#ifdef __cplusplus
}
#endif
#endif
