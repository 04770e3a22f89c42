// The hardware renderer's drawing: the four primitives and image draws as
// batch vertices, and the subtractive blend for devices without it.
#pragma once
#include <cstdint>

int HwDrawLine(int x1, int y1, int x2, int y2, unsigned int color);
int HwDrawThickLine(int x1, int y1, int x2, int y2, unsigned int color, int thickness);
int HwDrawRect(int x1, int y1, int x2, int y2, unsigned int color, int fill);
int HwDrawCircle(int x, int y, int r, unsigned int color, int fill);
int HwDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int color, int fill);

// Runs draw() between the two inversions of the subtractive emulation over
// the rectangle (x1, y1, x2, y2) when the blend mode is subtractive and the
// device cannot subtract; otherwise just runs it.
int WithSubtractEmulation(int x1, int y1, int x2, int y2, int (*draw)(void* ctx), void* ctx);

struct MEMIMG;
// Draws the top-left w x h of a memory image at (x, y) through a scratch
// texture with the current blend mode and white brightness (the pixels
// are final colours). With keyed, pixels equal to keyPixel stay
// transparent; otherwise the image's own alpha applies. Text uses it to
// put strings composed in memory onto the hardware target.
int DrawMemImgThroughTexture(const MEMIMG* img, int w, int h, int x, int y, int keyed,
                             uint32_t keyPixel);
// The scratch texture goes with the device (loss, end of graphics).
void ReleaseScratchTexture();
