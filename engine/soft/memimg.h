// The software renderer: memory images (a header over a reference-counted
// pixel store), the global draw parameters, the integer blend tables, the
// primitive rasterizers and the image transfer family.
//
// Everything here runs on the main thread. Colours handed to the drawing calls
// are pixel values of the target's format (R5G6B5 for format 0, X8R8G8B8 for
// format 1). Drawing never fails visibly: an unsupported target, mode or an
// empty area simply draws nothing, and nothing outside the target's pixels is
// ever touched.
#pragma once
#include <cstdint>

struct COLORFORMAT;
struct BASEIMAGE;

constexpr uint32_t MEMIMG_READY = 0x12345678;

// Format indices.
enum MemImgFormat {
  MEMIMG_FORMAT_R5G6B5 = 0,    // 2 bytes; with alpha 4 bytes (colour word, alpha byte, spare)
  MEMIMG_FORMAT_X8R8G8B8 = 1,  // 4 bytes; with alpha A8R8G8B8
  MEMIMG_FORMAT_GREY8 = 2,     // 1 byte, blend images and masks
  MEMIMG_FORMAT_GREY16 = 3,    // 2 bytes
};

// Run table codes: one byte per run of 1-64 pixels, each row ended by END.
enum RunCode : uint8_t {
  RUN_TRANSPARENT = 0x00,
  RUN_OPAQUE = 0x40,
  RUN_PARTIAL = 0x80,
  RUN_END = 0xC0,
};

// The store shared by a header and its views.
struct MEMIMGBASE {
  int32_t refCount;
  int32_t width, height;
  int32_t pitch;
  int32_t pitchShift;          // log2(pitch) when the pitch is a power of two, else -1
  const COLORFORMAT* format;   // one of the shared descriptors
  uint32_t transColor;         // in the image's own pixel format (an index for palette images)
  int32_t formatIndex;
  int32_t paletteFlag;
  int32_t paletteUsed;
  int32_t alphaFlag;
  int32_t premultipliedValid;
  int32_t runTableValid;
  int32_t userPixels;          // the pixel block belongs to the caller
  uint8_t* palette;            // 2048 bytes: 256 entries, then a copy of them
  uint8_t* paletteCopy;        // palette + 1024
  uint8_t* pixelBuffer;        // height x pitch bytes
  uint8_t* premultipliedBuffer;
  uint8_t* runTable;           // (width + 5) x height bytes
};

// The header. Clear it to zero before its first creation.
struct MEMIMG {
  uint32_t ready;              // MEMIMG_READY once created
  int32_t width, height;
  uint8_t* pixels;             // first pixel of this header's rectangle in the store
  uint8_t* premultiplied;      // same rectangle in the premultiplied copy, or null
  MEMIMGBASE* base;
};

// The draw parameters every drawing call reads at the moment it runs. The
// graphics layer keeps the public draw state and forwards each change here
// through the setters below.
struct SoftDrawStateRecord {
  uint8_t blendThreshold[256]; // blend image byte -> weight
  int32_t defaultFormat;       // used when a creator passes -1
  int32_t area[4];             // x1, y1, x2, y2 (x2, y2 exclusive)
  int32_t blendMode;           // 0-4, 10, 11 draw; 5-9 and above 11 draw nothing
  int32_t blendParam;          // 0-255
  uint32_t bright;             // 0x00RRGGBB; 0xFFFFFF = unchanged colours
};
extern SoftDrawStateRecord SoftDrawState;

// Switches for tests and benchmarks. fastPaths = 0 sends every transfer
// through the general per-pixel rule. The packed-byte forms follow the MMX
// flag of CpuFeatures.
struct SoftRendererOptionsRecord {
  int fastPaths;               // 1 by default
};
extern SoftRendererOptionsRecord SoftRendererOptions;

// Blend tables, built by InitMemImgTables at graphics start.
extern int32_t BlendDiffTable[256][512];      // [p][j + 255] = p * j / 255, j in -255..255
extern int32_t BlendMulTable[256][256];       // [p][j] = p * j / 255
extern uint8_t BlendLerp6Table[64][64][64];   // [i][j][k] = (i*j + (63-i)*k) / 63

// Blend modes the renderer draws (numbers shared with the public API).
enum {
  MEMIMG_BLEND_NONE = 0,
  MEMIMG_BLEND_ALPHA = 1,
  MEMIMG_BLEND_ADD = 2,
  MEMIMG_BLEND_SUB = 3,
  MEMIMG_BLEND_MUL = 4,
  MEMIMG_BLEND_INVERT = 10,
  MEMIMG_BLEND_MUL_ALPHA = 11,
};

// Point and line records of the list calls.
struct MemImgPoint {
  int32_t x, y;
  uint32_t color;
  int32_t unused;
};
struct MemImgLine {
  int32_t x1, y1, x2, y2;
  uint32_t color;
  int32_t param;               // not read: the current blend parameter applies
};
// Triangle vertex; u and v in source pixels (ignored for solid fills).
struct MemImgVertex {
  int32_t x, y, u, v;
};

// --- state --------------------------------------------------------------
int InitMemImgTables();
int SetMemImgDefaultFormat(int format);
int SetMemImgDrawArea(const int rect[4]);
int SetMemImgBlendMode(int mode, int param);
int SetMemImgDrawBright(uint32_t rgb);
void SetMemImgBlendGraphParam(int border, int range);

// --- images -------------------------------------------------------------
// pitch -1: width x bytes per pixel rounded up to 16. makeAux 1 adds the
// premultiplied copy (alpha images) and the run table (formats 0, 1, 3).
// userPixels: a caller-owned block of height x pitch bytes, or null.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t transColor,
                 int format, int palette, int alpha, int makeAux, void* userPixels);
int MakeMemImg(MEMIMG* image, int width, int height, int format);
// A header over the rectangle (x, y, w, h) of parent's store; refused (view
// untouched) when the rectangle leaves the parent.
void CreateMemImgView(MEMIMG* view, const MEMIMG* parent, int x, int y, int w, int h);
int IsMemImgValid(const MEMIMG* image);
void ReleaseMemImg(MEMIMG* image);
const COLORFORMAT* GetMemImgColorFormat(int format, int alpha, int palette);
int GetMemImgPixelBytes(const MEMIMG* image);

// Raw store access: no blending, no draw area.
void FillMemImg(MEMIMG* image, const int rect[4], uint32_t value);
void CopyMemImgConvert(MEMIMG* dst, const MEMIMG* src, const int srcRect[4], int destX,
                       int destY);
// Converts (sx, sy, w, h) of src into dst at (destX, destY); a whole-image
// conversion also fills the premultiplied copy and the run table. Returns w,
// or the converter's negative result.
int BaseImageToMemImg(const BASEIMAGE* src, const BASEIMAGE* alphaSrc, MEMIMG* dst, int sx,
                      int sy, int w, int h, int destX, int destY, int transFlag);

// --- primitives (current draw area, blend mode, parameter, bright) -------
void DrawPixelMemImg(MEMIMG* dst, int x, int y, uint32_t color);
void DrawPixelSetMemImg(MEMIMG* dst, const MemImgPoint* points, int count);
void DrawLineMemImg(MEMIMG* dst, int x1, int y1, int x2, int y2, uint32_t color);
void DrawLineSetMemImg(MEMIMG* dst, const MemImgLine* lines, int count);
void DrawFillBoxMemImg(MEMIMG* dst, const int rect[4], uint32_t color);
void DrawCircleMemImg(MEMIMG* dst, int cx, int cy, int r, uint32_t color, int fill);
void DrawOvalMemImg(MEMIMG* dst, int cx, int cy, int rx, int ry, uint32_t color, int fill);
// src null: solid triangle in colour; otherwise textured (colour ignored).
void DrawTriangleMemImg(MEMIMG* dst, const MEMIMG* src, const MemImgVertex v[3], int trans,
                        const MEMIMG* blendImage, uint32_t color);

// --- transfers (source and target of the same format index) -------------
void DrawMemImg(MEMIMG* dst, const MEMIMG* src, int x, int y, int trans,
                const MEMIMG* blendImage);
void DrawExtendMemImg(MEMIMG* dst, const MEMIMG* src, const int rect[4], int trans,
                      const MEMIMG* blendImage);
// The source centre lands on (x, y); turn != 0 mirrors left-right.
void DrawRotateMemImg(MEMIMG* dst, const MEMIMG* src, int x, int y, float angle, float scale,
                      int trans, int turn, const MEMIMG* blendImage);
// points: p0..p3 as x, y pairs receiving the top-left, top-right,
// bottom-left and bottom-right corners of the source.
void DrawQuadMemImg(MEMIMG* dst, const MEMIMG* src, const int points[8], int trans,
                    const MEMIMG* blendImage);

// Source rows a rotated draw can look up (source and blend image).
constexpr int MEMIMG_ROTATE_MAX_ROWS = 4096;
