// The engine-side view of the image layer: the public records and calls of
// qvlib/image.h plus the general pixel converter, the decoder chain and the
// in-memory device-independent bitmap records.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qvlib/image.h"

struct StreamData;

// LoadBaseImage, LoadBaseImageMem and LoadBaseImageWithAlpha without their
// failure log line, for the engine's own loads (which say it their way).
int ReadBaseImageFile(const char* path, BASEIMAGE* out, int reverse);
int ReadBaseImageMem(const void* data, int size, BASEIMAGE* out, int reverse);
int ReadBaseImageWithAlpha(const char* path, const void* data, int size, int fromMemory,
                           const void* alphaData, int alphaSize, int alphaMode, BASEIMAGE* out,
                           BASEIMAGE* alphaOut, int reverse);

// A block of pixels: x2 and y2 are exclusive.
struct PixelRect {
  int x1, y1, x2, y2;
};

// Moves a block of pixels between any two formats. The block srcRect of the
// source lands with its top-left corner at (dstX, dstY); nothing is clipped.
// alphaPixels (optional, same size and position as the source) supplies alpha.
// key is a pixel value of the source format for keySkip, or 0x00RRGGBB for
// transAlpha. dither: 0 none, 1 ordered 4x4, 2 running error per channel.
// Result: 0, -1 (empty rectangle, or an 8-bit source nothing can handle), or
// for an index-to-index copy the largest index copied.
int ConvertPixels(void* dstPixels, int dstPitch, const COLORFORMAT* dstFormat,
                  const void* srcPixels, int srcPitch, const COLORFORMAT* srcFormat,
                  const void* alphaPixels, int alphaPitch, const COLORFORMAT* alphaFormat,
                  int dstX, int dstY, const PixelRect* srcRect, int mirror, int transAlpha,
                  uint32_t key, int dither, int noColor, int alphaFromRed, int keySkip,
                  int remapPalette);

// Widens or narrows one channel value from srcWidth to dstWidth bits.
uint32_t AdaptChannelWidth(uint32_t value, int srcWidth, int dstWidth);

// Whole-image copy with the top-left of src at (dstX, dstY).
int BltBaseImage(int dstX, int dstY, BASEIMAGE* src, BASEIMAGE* dst);
// One pixel of DXT data as A8R8G8B8, decoding only its block: 0, or -1
// outside the image or for uncompressed data.
// Bytes of one level of a DXTn image (compression 1-5, 8- or 16-byte
// blocks): level 0 holds the image's whole 4x4 blocks; each further level
// the blocks that cover it, at least one, as mip chains are stored in
// files (for square DXT1 chains that is a quarter of the level before,
// never under 8). -1 for other compressions.
int64_t DxtLevelBytes(int compression, int width, int height, int level);
int ReadDxtPixel(const BASEIMAGE* image, int x, int y, uint32_t* argb);

// Two formats describe the same pixel layout (size and the four masks).
bool SameColorLayout(const COLORFORMAT& a, const COLORFORMAT& b);

// ---------------------------------------------------------------------------
// Decoders: 0 when the data was recognised and decoded, -1 otherwise (leaving
// nothing allocated). The stream is at 0 and the image zeroed on entry.
using ImageDecoder = int (*)(StreamData* stream, BASEIMAGE* out);
int DecodeBmp(StreamData* stream, BASEIMAGE* out);
int DecodeJpeg(StreamData* stream, BASEIMAGE* out);
int DecodePng(StreamData* stream, BASEIMAGE* out);
int DecodeBgra(StreamData* stream, BASEIMAGE* out);
int DecodeTga(StreamData* stream, BASEIMAGE* out);
int DecodeDds(StreamData* stream, BASEIMAGE* out);

// Runs the chain (caller decoders first, then the built-in ones) over an open
// stream; 0 when one accepted the data.
int DecodeImageStream(StreamData* stream, BASEIMAGE* out);
// Adds a decoder tried before the built-in ones (up to ten); 0 / -1.
int AddImageDecoder(ImageDecoder decoder);
int RemoveImageDecoder(ImageDecoder decoder);

// Loader setting (default 0): see SetCheckBmpAlpha.
extern int CheckBmpAlpha;

// Largest pixel block a decoder will allocate; files claiming more are refused.
constexpr size_t MAX_IMAGE_BYTES = size_t(1) << 28;

// ---------------------------------------------------------------------------
// Device-independent bitmap records of our own definition, laid out as the
// 40-byte info header of BMP files followed by up to 256 colour entries (or
// three channel masks for bit-field bitmaps).
enum { BI_RGB_ = 0, BI_RLE8_ = 1, BI_RLE4_ = 2, BI_BITFIELDS_ = 3 };

struct BitmapInfoHeader {
  uint32_t size;         // 40
  int32_t width;
  int32_t height;        // negative: top-down rows
  uint16_t planes;       // 1
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter, yPelsPerMeter;
  uint32_t colorsUsed, colorsImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct BitmapInfo {
  BitmapInfoHeader header;
  uint32_t colors[256];  // blue, green, red, 0 bytes; or the three masks
};

// A top-down bitmap with its own pixel block (pitch a multiple of 4).
struct DibSection {
  BitmapInfo info;
  int pitch;
  void* bits;
};

// 0: the image references bits; 1: a new block was made; -1: failure.
int BitmapInfoToBaseImage(const BitmapInfo* info, const void* bits, BASEIMAGE* out,
                          int copyBits);
// 1: *bitsOut is a new engine block (free with QV_FREE); otherwise the
// forceCopy value with *bitsOut pointing at the image's own pixels.
int BaseImageToBitmapInfo(const BASEIMAGE* image, BitmapInfo* out, void** bitsOut,
                          int forceCopy, int forceTrueColor);
// Loads a file (or memory image) into a top-down bitmap; null on failure.
DibSection* CreateDIBGraph(const char* path, int reverse, const COLORFORMAT* format);
DibSection* CreateDIBGraph(const void* data, int size, int reverse, const COLORFORMAT* format);
void DeleteDIBGraph(DibSection* dib);

// Converts any BMP-shaped bitmap (1-32 bits, RLE, bit fields, either row
// order) whose rows lie in bits[0, bitsSize) into top-down R8G8B8 rows with
// the pitch rounded up to 4; a new engine block or null.
void* ConvertDibToRGB8(const BitmapInfo* info, const void* bits, size_t bitsSize, int* pitchOut);
