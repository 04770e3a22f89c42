/* QvLib public API: image. Included by qvlib.h.
 *
 * The decoded image record (BASEIMAGE) and its pixel layout descriptor
 * (COLORFORMAT), plus the calls a program may use to load and inspect images
 * on the CPU side. Rows run top to bottom; pixel values are little-endian. */
#ifndef QVLIB_IMAGE_H
#define QVLIB_IMAGE_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif

typedef struct COLORFORMAT {
  uint8_t compression;   /* 0 plain pixels; 1-5 DXT1-DXT5 */
  uint8_t channelCount;  /* wide/float formats only, else 0 */
  uint8_t channelBits;
  uint8_t floatFlag;
  uint8_t pixelBytes;    /* 1, 2, 3 or 4 for ordinary formats */
  uint8_t colorBits;     /* DXT: 4 for DXT1, 8 for DXT2-5 */
  uint8_t spareShift, spareWidth;
  uint8_t redWidth, greenWidth, blueWidth, alphaWidth; /* alphaWidth 0: no alpha */
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t spareMask;
  uint8_t palette[256][4]; /* blue, green, red, alpha */
} COLORFORMAT;

typedef struct BASEIMAGE {
  COLORFORMAT format;
  int32_t width, height;
  int32_t pitch;         /* 0 for DXT data */
  void* pixels;          /* owned by the record; ReleaseBaseImage frees it */
  int32_t mipCount;      /* 0 or 1: only the image itself */
} BASEIMAGE;

/* Standard formats: each returns 0. */
int SetPal8ColorFormat(COLORFORMAT* format);
int SetGrey8ColorFormat(COLORFORMAT* format);
int SetRGB8ColorFormat(COLORFORMAT* format);
int SetXRGB8ColorFormat(COLORFORMAT* format);
int SetARGB8ColorFormat(COLORFORMAT* format);
int MakeColorFormat(COLORFORMAT* format, int bits, uint32_t redMask, uint32_t greenMask,
                    uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                    int floatFlag);
COLORFORMAT* FixColorFormatSpareMask(COLORFORMAT* format);

uint32_t ColorToPixel(const COLORFORMAT* format, int r, int g, int b, int a);
int PixelToColor(const COLORFORMAT* format, uint32_t pixel, uint32_t* r, uint32_t* g,
                 uint32_t* b, uint32_t* a);

int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image);
int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image);
int CreateBaseImage(int width, int height, const COLORFORMAT* format, BASEIMAGE* image);
int ReleaseBaseImage(BASEIMAGE* image);
int GetBaseImageDataSize(const BASEIMAGE* image);
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int w, int h);
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int r, int g, int b, int a);
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, uint32_t* r, uint32_t* g, uint32_t* b,
                      uint32_t* a);
/* 0x00RRGGBB (alpha in the top byte when present), each channel left-aligned;
 * rawPixel (may be null) receives the stored value. DXT data: the pixel's
 * block is decoded and both answers are its A8R8G8B8 value. */
uint32_t GetBaseImagePixelPacked(const BASEIMAGE* image, int x, int y, uint32_t* rawPixel);

int BltBaseImage(int srcX, int srcY, int w, int h, int dstX, int dstY, BASEIMAGE* src,
                 BASEIMAGE* dst);
/** Copies the whole of src into dst with its top-left corner at (dstX, dstY),
 *  clipped to dst; DXT data on either side is decoded first.
 *  @param dstX, dstY where src's top-left pixel lands (may be negative)
 *  @param src, dst the two images
 *  @return 0 on success (also when nothing overlaps), -1 on failure. */
int BltBaseImageWhole(int dstX, int dstY, BASEIMAGE* src, BASEIMAGE* dst);
int StretchBltBaseImage(int srcX1, int srcY1, int srcX2, int srcY2, BASEIMAGE* src, int dstX1,
                        int dstY1, int dstX2, int dstY2, BASEIMAGE* dst, int bilinear);
int ReverseBaseImageH(BASEIMAGE* image);
int RotateBaseImage180(BASEIMAGE* image);
int HalveBaseImage(const COLORFORMAT* format, void* dstPixels, int dstPitch,
                   const void* srcPixels, int srcPitch, int dstX, int dstY, int srcX, int srcY,
                   int srcWidth, int srcHeight);
/* -1 compressed, 0 no alpha, 1 all opaque, 2 only 0 and opaque, 3 partial alpha */
int CheckBaseImageAlpha(const BASEIMAGE* image);
int DecodeBaseImageDxt(BASEIMAGE* image);

/* Decoding of BMP, JPEG, PNG, the BGRA dump, TGA and DDS files. */
int LoadBaseImage(const char* path, BASEIMAGE* out, int reverse);
int LoadBaseImageMem(const void* data, int size, BASEIMAGE* out, int reverse);
/* 0: both loaded, 1: only the main image, -1: failure. alphaMode 0 derives
 * the "_a" path from the main path, 1 takes alphaData/alphaSize. */
int LoadBaseImageWithAlpha(const char* path, const void* data, int size, int fromMemory,
                           const void* alphaData, int alphaSize, int alphaMode, BASEIMAGE* out,
                           BASEIMAGE* alphaOut, int reverse);

/* When 1, a 32-bit BMP whose alpha bytes are all zero loads as X8R8G8B8. */
int SetCheckBmpAlpha(int flag);

#ifdef __cplusplus
}
#endif
#endif
