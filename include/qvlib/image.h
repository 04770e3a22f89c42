/** @file image.h
 *  QvLib public API: image. Included by qvlib.h.
 *
 *  The decoded image record (BASEIMAGE) and its pixel layout descriptor
 *  (COLORFORMAT), plus the calls a program may use to load and inspect images
 *  on the CPU side. Rows run top to bottom; pixel values are little-endian.
 *  These calls need no started engine. Calls that read or write pixels of a
 *  DXT-compressed image first decode it to A8R8G8B8 in place. */
#ifndef QVLIB_IMAGE_H
#define QVLIB_IMAGE_H
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif

/** The layout of one pixel: its size, and each channel's mask, width and
 *  shift; palettes for 8-bit formats. */
typedef struct COLORFORMAT {
  uint8_t compression;   /**< 0 plain pixels; 1-5 DXT1-DXT5 */
  uint8_t channelCount;  /**< wide/float formats only, else 0 */
  uint8_t channelBits;   /**< bits per channel of wide/float formats */
  uint8_t floatFlag;     /**< 1 when the channels are floating point */
  uint8_t pixelBytes;    /**< 1, 2, 3 or 4 for ordinary formats */
  uint8_t colorBits;     /**< bits per pixel; DXT: 4 for DXT1, 8 for DXT2-5 */
  uint8_t spareShift;    /**< shift of the unused bits */
  uint8_t spareWidth;    /**< count of the unused bits */
  uint8_t redWidth;      /**< bits of red */
  uint8_t greenWidth;    /**< bits of green */
  uint8_t blueWidth;     /**< bits of blue */
  uint8_t alphaWidth;    /**< bits of alpha; 0: no alpha */
  uint8_t redShift;      /**< lowest bit of red */
  uint8_t greenShift;    /**< lowest bit of green */
  uint8_t blueShift;     /**< lowest bit of blue */
  uint8_t alphaShift;    /**< lowest bit of alpha */
  uint32_t redMask;      /**< red bits within the pixel */
  uint32_t greenMask;    /**< green bits within the pixel */
  uint32_t blueMask;     /**< blue bits within the pixel */
  uint32_t alphaMask;    /**< alpha bits within the pixel */
  uint32_t spareMask;    /**< bits that belong to no channel */
  uint8_t palette[256][4]; /**< 8-bit formats: blue, green, red, alpha */
} COLORFORMAT;

/** A decoded image in memory. */
typedef struct BASEIMAGE {
  COLORFORMAT format;    /**< the pixel layout */
  int32_t width;         /**< width in pixels */
  int32_t height;        /**< height in pixels */
  int32_t pitch;         /**< bytes per row; 0 for DXT data */
  void* pixels;          /**< owned by the record; ReleaseBaseImage frees it */
  int32_t mipCount;      /**< 0 or 1: only the image itself */
} BASEIMAGE;

/** Fills a format descriptor with 8-bit palette indices.
 *  @param format the descriptor to fill. @return 0. */
int SetPal8ColorFormat(COLORFORMAT* format);
/** Fills a format descriptor with 8-bit grey (a 256-entry grey palette).
 *  @param format the descriptor to fill. @return 0. */
int SetGrey8ColorFormat(COLORFORMAT* format);
/** Fills a format descriptor with 24-bit R8G8B8.
 *  @param format the descriptor to fill. @return 0. */
int SetRGB8ColorFormat(COLORFORMAT* format);
/** Fills a format descriptor with 32-bit X8R8G8B8 (no alpha).
 *  @param format the descriptor to fill. @return 0. */
int SetXRGB8ColorFormat(COLORFORMAT* format);
/** Fills a format descriptor with 32-bit A8R8G8B8.
 *  @param format the descriptor to fill. @return 0. */
int SetARGB8ColorFormat(COLORFORMAT* format);
/** Fills a format descriptor from channel masks, or from a channel count and
 *  width for wide and floating-point formats.
 *  @param format the descriptor to fill.
 *  @param bits bits per pixel.
 *  @param redMask red bits. @param greenMask green bits.
 *  @param blueMask blue bits. @param alphaMask alpha bits (0: none).
 *  @param channelCount channels of a wide format, or 0 for a masked format.
 *  @param channelBits bits per channel of a wide format, or 0.
 *  @param floatFlag 1 when the wide channels are floating point.
 *  @return 0. */
int MakeColorFormat(COLORFORMAT* format, int bits, uint32_t redMask, uint32_t greenMask,
                    uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                    int floatFlag);
/** Recomputes a descriptor's spare mask: the bits of the pixel that belong to
 *  no channel.
 *  @param format the descriptor to fix.
 *  @return format. */
COLORFORMAT* FixColorFormatSpareMask(COLORFORMAT* format);

/** Packs a colour into a pixel value of a format. Spare bits are set; a
 *  channel the format lacks is dropped.
 *  @param format the pixel layout.
 *  @param r red 0-255. @param g green 0-255. @param b blue 0-255.
 *  @param a alpha 0-255.
 *  @return the pixel value. */
uint32_t ColorToPixel(const COLORFORMAT* format, int r, int g, int b, int a);
/** Unpacks a pixel value of a format into 0-255 components (a channel the
 *  format lacks reads as 0).
 *  @param format the pixel layout. @param pixel the pixel value.
 *  @param r receives red; may be null. @param g receives green; may be null.
 *  @param b receives blue; may be null. @param a receives alpha; may be null.
 *  @return 0. */
int PixelToColor(const COLORFORMAT* format, uint32_t pixel, uint32_t* r, uint32_t* g,
                 uint32_t* b, uint32_t* a);

/** Allocates a zeroed A8R8G8B8 image.
 *  @param width the width. @param height the height.
 *  @param image the record to fill; free it with ReleaseBaseImage.
 *  @return 0 on success, -1 for a bad size or when memory runs out. */
int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image);
/** Allocates a zeroed X8R8G8B8 image.
 *  @param width the width. @param height the height.
 *  @param image the record to fill; free it with ReleaseBaseImage.
 *  @return 0 on success, -1 for a bad size or when memory runs out. */
int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image);
/** Allocates a zeroed image of any format.
 *  @param width the width. @param height the height.
 *  @param format the pixel layout (copied).
 *  @param image the record to fill; free it with ReleaseBaseImage.
 *  @return 0 on success, -1 for a bad size or format or when memory runs out. */
int CreateBaseImage(int width, int height, const COLORFORMAT* format, BASEIMAGE* image);
/** Frees an image's pixels and clears the pointer; safe to call twice.
 *  @param image the record. @return 0. */
int ReleaseBaseImage(BASEIMAGE* image);
/** @param image the record.
 *  @return the bytes its pixels take (whole 4 x 4 blocks for DXT data). */
int GetBaseImageDataSize(const BASEIMAGE* image);
/** Sets a rectangle of an image to zero bytes; it is cut to the image.
 *  @param image the record. @param x left. @param y top.
 *  @param w width. @param h height.
 *  @return 0 (compressed images are left alone). */
int ClearBaseImageRect(BASEIMAGE* image, int x, int y, int w, int h);
/** Writes one pixel.
 *  @param image the record. @param x column. @param y row.
 *  @param r red 0-255. @param g green 0-255. @param b blue 0-255.
 *  @param a alpha 0-255.
 *  @return 0 on success, -1 outside the image or when DXT decoding fails. */
int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int r, int g, int b, int a);
/** Reads one pixel as 0-255 components (palette images through the palette).
 *  @param image the record. @param x column. @param y row.
 *  @param r receives red; may be null. @param g receives green; may be null.
 *  @param b receives blue; may be null. @param a receives alpha; may be null.
 *  @return 0 on success, -1 outside the image or when DXT decoding fails. */
int GetBaseImagePixel(BASEIMAGE* image, int x, int y, uint32_t* r, uint32_t* g, uint32_t* b,
                      uint32_t* a);
/** Reads one pixel packed as 0xAARRGGBB. For DXT data the pixel's block is
 *  decoded and both answers are its A8R8G8B8 value.
 *  @param image the record. @param x column. @param y row.
 *  @param rawPixel receives the stored pixel value; may be null.
 *  @return 0x00RRGGBB (alpha in the top byte when the format has it), each
 *  channel left-aligned in its byte. */
uint32_t GetBaseImagePixelPacked(const BASEIMAGE* image, int x, int y, uint32_t* rawPixel);

/** Copies a rectangle between images, converting the format; the rectangle
 *  is cut to both images.
 *  @param srcX source left. @param srcY source top.
 *  @param w width. @param h height.
 *  @param dstX destination left. @param dstY destination top.
 *  @param src the source. @param dst the destination.
 *  @return 0 on success, -1 when a DXT image cannot be decoded. */
int BltBaseImage(int srcX, int srcY, int w, int h, int dstX, int dstY, BASEIMAGE* src,
                 BASEIMAGE* dst);
/** Copies the whole of src into dst with its top-left corner at (dstX, dstY),
 *  clipped to dst; DXT data on either side is decoded first.
 *  @param dstX where src's left column lands (may be negative).
 *  @param dstY where src's top row lands (may be negative).
 *  @param src the source. @param dst the destination.
 *  @return 0 on success (also when nothing overlaps), -1 on failure. */
int BltBaseImageWhole(int dstX, int dstY, BASEIMAGE* src, BASEIMAGE* dst);
/** Copies a rectangle between images, scaling it to the destination
 *  rectangle (a destination of the source's size is an exact copy).
 *  @param srcX1 source left. @param srcY1 source top.
 *  @param srcX2 source right (exclusive). @param srcY2 source bottom
 *  (exclusive). @param src the source.
 *  @param dstX1 destination left. @param dstY1 destination top.
 *  @param dstX2 destination right (exclusive). @param dstY2 destination
 *  bottom (exclusive). @param dst the destination.
 *  @param bilinear non-zero filters bilinearly, 0 picks nearest pixels.
 *  @return 0 on success, -1 on failure. */
int StretchBltBaseImage(int srcX1, int srcY1, int srcX2, int srcY2, BASEIMAGE* src, int dstX1,
                        int dstY1, int dstX2, int dstY2, BASEIMAGE* dst, int bilinear);
/** Mirrors an image left to right in place.
 *  @param image the record. @return 0 on success, -1 on failure. */
int ReverseBaseImageH(BASEIMAGE* image);
/** Turns an image upside down (rotates it by 180 degrees) in place.
 *  @param image the record. @return 0 on success, -1 on failure. */
int RotateBaseImage180(BASEIMAGE* image);
/** Writes a half-size copy of a pixel rectangle, each target pixel the
 *  average of two or four source pixels (a side of 1 is kept).
 *  @param format the layout of both buffers (2 or 4 bytes per pixel).
 *  @param dstPixels the target buffer. @param dstPitch its bytes per row.
 *  @param srcPixels the source buffer. @param srcPitch its bytes per row.
 *  @param dstX target left. @param dstY target top.
 *  @param srcX source left. @param srcY source top.
 *  @param srcWidth source width: 1 or even. @param srcHeight source height:
 *  1 or even.
 *  @return 0 on success; -1 for another pixel size or an odd side. */
int HalveBaseImage(const COLORFORMAT* format, void* dstPixels, int dstPitch,
                   const void* srcPixels, int srcPitch, int dstX, int dstY, int srcX, int srcY,
                   int srcWidth, int srcHeight);
/** Classifies an image's alpha channel.
 *  @param image the record.
 *  @return -1 compressed, 0 no alpha channel, 1 all opaque, 2 only fully
 *  transparent and opaque pixels, 3 partial alpha. */
int CheckBaseImageAlpha(const BASEIMAGE* image);
/** Decodes a DXT1-DXT5 image in place to A8R8G8B8.
 *  @param image the record.
 *  @return 0 on success (also for an image that is not compressed), -1 for
 *  bad data or when memory runs out. */
int DecodeBaseImageDxt(BASEIMAGE* image);

/** Decodes a BMP, JPEG, PNG, TGA, DDS or BGRA dump file. The path may lie
 *  inside an archive.
 *  @param path the file, in the engine's character encoding.
 *  @param out receives the image; free it with ReleaseBaseImage.
 *  @param reverse 1 mirrors the image left to right.
 *  @return 0 on success; -1 when the file cannot be read or is not a valid
 *  image (out is then cleared). */
int LoadBaseImage(const char* path, BASEIMAGE* out, int reverse);
/** Decodes an image file held in memory.
 *  @param data the file image. @param size its byte count.
 *  @param out receives the image; free it with ReleaseBaseImage.
 *  @param reverse 1 mirrors the image left to right.
 *  @return 0 on success, -1 for data that is not a valid image. */
int LoadBaseImageMem(const void* data, int size, BASEIMAGE* out, int reverse);
/** Decodes an image together with its alpha mask (a second, grey image).
 *  @param path the main file when fromMemory is 0.
 *  @param data the main file image when fromMemory is 1.
 *  @param size its byte count.
 *  @param fromMemory 0 reads path, 1 reads data / size.
 *  @param alphaData the mask file image when alphaMode is 1.
 *  @param alphaSize its byte count.
 *  @param alphaMode 0 derives the mask's path from the main path
 *  ("dir/name.png" -> "dir/name_a.png"), 1 takes alphaData / alphaSize.
 *  @param out receives the image. @param alphaOut receives the mask.
 *  @param reverse 1 mirrors both left to right.
 *  @return 0 when both loaded, 1 when only the main image did, -1 on
 *  failure. */
int LoadBaseImageWithAlpha(const char* path, const void* data, int size, int fromMemory,
                           const void* alphaData, int alphaSize, int alphaMode, BASEIMAGE* out,
                           BASEIMAGE* alphaOut, int reverse);

/** Chooses how 32-bit BMP files with all-zero alpha bytes load.
 *  @param flag 1: such a file loads as X8R8G8B8 (opaque); 0: as A8R8G8B8.
 *  @return 0. */
int SetCheckBmpAlpha(int flag);

#ifdef __cplusplus
}
#endif
#endif
