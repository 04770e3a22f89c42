// Presentation of the software back screen on the main window, in the shape
// of "set DIB bits to device" / "stretch DIB bits", and the vertical-blank
// timing that takes DirectDraw's place.
//
// SDL: a streaming texture in the bitmap's own format (RGB565 or XRGB8888),
// copied onto the destination rectangle of the window; the renderer runs
// without vsync, and blanks are emulated from the display's refresh rate
// (60 Hz when it reports none).
// Headless: the picture is kept as 8-bit RGB of the client size, the
// presentation hook is told, and the PNG dumps it asks for are written.
#pragma once
#include <cstdint>

#include "platform/window.h"

// A top-down device-independent bitmap with bit-field channel masks.
struct PresentBitmap {
  const void* pixels;        // first row
  int pitch;                 // bytes from one row to the next
  int width, height;         // rows of at least width pixels
  int bitCount;              // 16 or 32
  uint32_t redMask, greenMask, blueMask;
};

// Pixels present, a supported depth, and rows long enough for the width.
inline bool PresentBitmapIsValid(const PresentBitmap* bm) {
  return bm && bm->pixels && bm->width > 0 && bm->height > 0 &&
         (bm->bitCount == 16 || bm->bitCount == 32) && bm->pitch >= bm->width * (bm->bitCount / 8);
}

struct PresentRect {
  int x1, y1, x2, y2;        // x2, y2 exclusive
};

// clientWidth x clientHeight is the client area as the engine's window
// record knows it; destination rectangles are in its coordinates.
// Copies the bitmap 1:1 to the client area at (destX, destY).
int PlatSetBitsToDevice(PlatWindow window, const PresentBitmap* bitmap, int destX, int destY,
                        int clientWidth, int clientHeight);
// Stretches the src rectangle of the bitmap onto dst of the client area
// (nearest pixel).
int PlatStretchBitsToDevice(PlatWindow window, const PresentBitmap* bitmap,
                            const PresentRect* src, const PresentRect* dst, int clientWidth,
                            int clientHeight);

// The vertical-blank object of a window's display. Open returns 0 or -1
// (no blank timing).
int PlatOpenVBlank(PlatWindow window);
void PlatCloseVBlank();
// Blocks until the next blank begins.
int PlatWaitVBlank();
// Refresh rate the blank follows, in Hz.
int PlatVBlankRate();

// Writes 8-bit RGB rows as a PNG file; 0 or -1. Frame dumps and tests use it.
int WriteRgbPng(const char* path, const uint8_t* rgb, int width, int height);
