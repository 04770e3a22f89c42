// Headless presentation: the picture a window would show is kept as 8-bit
// RGB of the client size, so tests and dumps see exactly what a user would.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"
#include "platform/present.h"
#include "platform/services.h"

namespace {

struct HeadlessFrameStore {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  int presented = 0;
};

HeadlessFrameStore& Store() {
  static HeadlessFrameStore store;
  return store;
}

// Channel position and the table that widens its value to 8 bits by
// repeating its bit pattern (5 bits abcde -> abcdeabc).
struct ChannelDecoder {
  int shift = 0;
  uint32_t mask = 0;
  uint8_t widen[256] = {};

  void Init(uint32_t m) {
    mask = m;
    shift = 0;
    if (m == 0) return;
    while (!((m >> shift) & 1)) ++shift;
    int width = 0;
    while ((m >> (shift + width)) & 1) ++width;
    int keep = width > 8 ? width - 8 : 0;   // wider channels keep their top 8 bits
    shift += keep;
    width -= keep;
    mask = ((1u << width) - 1) << shift;
    for (uint32_t v = 0; v < (1u << width); ++v) {
      uint32_t out = 0;
      int filled = 0;
      while (filled < 8) {
        int take = width < 8 - filled ? width : 8 - filled;
        out = (out << take) | (v >> (width - take));
        filled += take;
      }
      widen[v] = static_cast<uint8_t>(out);
    }
  }
  uint8_t Get(uint32_t pixel) const { return widen[(pixel & mask) >> shift]; }
};

struct BitmapReader {
  ChannelDecoder r, g, b;
  const PresentBitmap* bm;

  explicit BitmapReader(const PresentBitmap* bitmap) : bm(bitmap) {
    r.Init(bitmap->redMask);
    g.Init(bitmap->greenMask);
    b.Init(bitmap->blueMask);
  }
  void Read(int x, int y, uint8_t* out) const {
    const uint8_t* row = static_cast<const uint8_t*>(bm->pixels) + static_cast<ptrdiff_t>(y) * bm->pitch;
    uint32_t p;
    if (bm->bitCount == 16) {
      uint16_t v;
      std::memcpy(&v, row + x * 2, 2);
      p = v;
    } else {
      std::memcpy(&p, row + x * 4, 4);
    }
    out[0] = r.Get(p);
    out[1] = g.Get(p);
    out[2] = b.Get(p);
  }
};

void EnsureCanvas(int clientWidth, int clientHeight) {
  HeadlessFrameStore& s = Store();
  if (clientWidth <= 0 || clientHeight <= 0) clientWidth = clientHeight = 0;
  if (s.width != clientWidth || s.height != clientHeight) {
    s.width = clientWidth;
    s.height = clientHeight;
    s.rgb.assign(static_cast<size_t>(clientWidth) * clientHeight * 3, 0);
  }
}

// Counts the presentation, lets the script move on and writes a dump
// when one is due.
void FinishPresentation() {
  HeadlessFrameStore& s = Store();
  s.presented = 1;
  HeadlessPresentInfo info{};
  HeadlessOnPresent(&info);
  if (info.dump && info.frameDir[0] && s.width > 0) {
    std::string path = std::string(info.frameDir) + "/" + info.dumpName + ".png";
    WriteRgbPng(path.c_str(), s.rgb.data(), s.width, s.height);
  }
}

int SetBits(PlatWindow, const PresentBitmap* bitmap, int destX, int destY, int clientWidth,
            int clientHeight) {
  if (!PresentBitmapIsValid(bitmap)) return -1;
  EnsureCanvas(clientWidth, clientHeight);
  HeadlessFrameStore& s = Store();
  BitmapReader reader(bitmap);
  for (int y = 0; y < bitmap->height; ++y) {
    int dy = destY + y;
    if (dy < 0 || dy >= s.height) continue;
    for (int x = 0; x < bitmap->width; ++x) {
      int dx = destX + x;
      if (dx < 0 || dx >= s.width) continue;
      reader.Read(x, y, &s.rgb[(static_cast<size_t>(dy) * s.width + dx) * 3]);
    }
  }
  FinishPresentation();
  return 0;
}

int StretchBits(PlatWindow, const PresentBitmap* bitmap, const PresentRect* src,
                const PresentRect* dst, int clientWidth, int clientHeight) {
  if (!PresentBitmapIsValid(bitmap) || !src || !dst) return -1;
  int sw = src->x2 - src->x1, sh = src->y2 - src->y1;
  int dw = dst->x2 - dst->x1, dh = dst->y2 - dst->y1;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || src->x1 < 0 || src->y1 < 0 ||
      src->x2 > bitmap->width || src->y2 > bitmap->height)
    return -1;
  EnsureCanvas(clientWidth, clientHeight);
  HeadlessFrameStore& s = Store();
  BitmapReader reader(bitmap);
  for (int dy = dst->y1 < 0 ? 0 : dst->y1; dy < dst->y2 && dy < s.height; ++dy) {
    int sy = src->y1 + static_cast<int>(static_cast<int64_t>(dy - dst->y1) * sh / dh);
    for (int dx = dst->x1 < 0 ? 0 : dst->x1; dx < dst->x2 && dx < s.width; ++dx) {
      int sx = src->x1 + static_cast<int>(static_cast<int64_t>(dx - dst->x1) * sw / dw);
      reader.Read(sx, sy, &s.rgb[(static_cast<size_t>(dy) * s.width + dx) * 3]);
    }
  }
  FinishPresentation();
  return 0;
}

// Blanks fall on multiples of 1/60 s of virtual time.
int OpenVBlank(PlatWindow) { return 0; }
void CloseVBlank() {}
int WaitVBlank() {
  HeadlessWaitVBlank();
  return 0;
}
int VBlankRate() { return 60; }

}  // namespace

const PlatPresentService kHeadlessPresentService = {SetBits, StretchBits, OpenVBlank,
                                                    CloseVBlank, WaitVBlank, VBlankRate};

const uint8_t* HeadlessGetPresentedFrame(int* width, int* height) {
  HeadlessFrameStore& s = Store();
  if (width) *width = s.presented ? s.width : 0;
  if (height) *height = s.presented ? s.height : 0;
  return s.presented && !s.rgb.empty() ? s.rgb.data() : nullptr;
}

void HeadlessForgetPresentedFrame() {
  HeadlessFrameStore& s = Store();
  s.rgb.clear();
  s.width = s.height = 0;
  s.presented = 0;
}
