// String drawing on the hardware renderer.
#pragma once
#include <cstdint>

struct FontRecord;

// Draws str at (x, y) onto the current hardware target, from the font's
// glyph sheet (made again first when a lost device took it); returns the
// pen width like the software path, or -1.
int DrawStringHardware(int x, int y, const char* str, uint32_t color, FontRecord* f,
                       uint32_t edgeColor);
