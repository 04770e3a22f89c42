// Headless presentation: the picture a window would show is kept as 8-bit
// RGB of the client size, so tests and dumps see exactly what a user would.
#include <errno.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/file.h"
#include "platform/headless/headless_backend.h"
#include "platform/present.h"
#include "platform/present/widen.h"
#include "platform/services.h"

namespace {

// A presentation covering the whole canvas is kept as the bitmap's own
// pixels and widened to RGB only when someone looks (a test, a dump or a
// partial presentation on top of it): most frames are never looked at, and
// widening every one cost more than drawing it.
struct HeadlessFrameStore {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
  int presented = 0;
  std::vector<uint8_t> pending;   // rows of width pixels, unwidened
  PresentBitmap pendingBitmap{};
  bool hasPending = false;
};

HeadlessFrameStore& Store() {
  static HeadlessFrameStore store;
  return store;
}

void WidenPending() {
  HeadlessFrameStore& s = Store();
  if (!s.hasPending) return;
  s.hasPending = false;
  PixelWidener reader(&s.pendingBitmap);
  for (int y = 0; y < s.height; ++y)
    reader.RowToRgb(y, 0, s.width, &s.rgb[static_cast<size_t>(y) * s.width * 3]);
}

void EnsureCanvas(int clientWidth, int clientHeight) {
  HeadlessFrameStore& s = Store();
  if (clientWidth <= 0 || clientHeight <= 0) clientWidth = clientHeight = 0;
  if (s.width != clientWidth || s.height != clientHeight) {
    s.width = clientWidth;
    s.height = clientHeight;
    s.rgb.assign(static_cast<size_t>(clientWidth) * clientHeight * 3, 0);
    s.hasPending = false;
  }
}

// Keeps a copy of the canvas-sized top-left part of the bitmap for WidenPending.
void KeepPending(const PresentBitmap* bitmap) {
  HeadlessFrameStore& s = Store();
  const size_t rowBytes = static_cast<size_t>(s.width) * (bitmap->bitCount / 8);
  s.pending.resize(rowBytes * s.height);
  const uint8_t* src = static_cast<const uint8_t*>(bitmap->pixels);
  if (rowBytes == static_cast<size_t>(bitmap->pitch)) {
    std::memcpy(s.pending.data(), src, rowBytes * s.height);
  } else {
    for (int y = 0; y < s.height; ++y)
      std::memcpy(&s.pending[rowBytes * y], src + static_cast<ptrdiff_t>(y) * bitmap->pitch, rowBytes);
  }
  s.pendingBitmap = *bitmap;
  s.pendingBitmap.pixels = s.pending.data();
  s.pendingBitmap.pitch = static_cast<int>(rowBytes);
  s.pendingBitmap.width = s.width;
  s.pendingBitmap.height = s.height;
  s.hasPending = true;
}

// Said once per run: a dump folder that cannot be written would otherwise
// leave the user with no frames and no clue.
void ReportDumpFailure(const std::string& path) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "qvlib: cannot write the frame dump %s: %s\n", path.c_str(), std::strerror(errno));
}

// Counts the presentation, lets the script move on and writes a dump
// when one is due.
void FinishPresentation() {
  HeadlessFrameStore& s = Store();
  s.presented = 1;
  HeadlessPresentInfo info{};
  HeadlessOnPresent(&info);
  if (info.dump && info.frameDir[0] && s.width > 0) {
    WidenPending();
    std::string path = std::string(info.frameDir) + "/" + info.dumpName + ".png";
    if (!PlatMakeFolders(info.frameDir) || WriteRgbPng(path.c_str(), s.rgb.data(), s.width, s.height) != 0)
      ReportDumpFailure(path);
  }
}

int SetBits(PlatWindow, const PresentBitmap* bitmap, int destX, int destY, int clientWidth,
            int clientHeight) {
  if (!PresentBitmapIsValid(bitmap)) return -1;
  EnsureCanvas(clientWidth, clientHeight);
  HeadlessFrameStore& s = Store();
  if (destX == 0 && destY == 0 && bitmap->width >= s.width && bitmap->height >= s.height) {
    if (s.width > 0) KeepPending(bitmap);
    FinishPresentation();
    return 0;
  }
  WidenPending();   // the part not covered keeps the last picture
  PixelWidener reader(bitmap);
  const int x0 = destX < 0 ? -destX : 0;
  const int x1 = destX + bitmap->width > s.width ? s.width - destX : bitmap->width;
  for (int y = 0; y < bitmap->height && x0 < x1; ++y) {
    int dy = destY + y;
    if (dy < 0 || dy >= s.height) continue;
    reader.RowToRgb(y, x0, x1 - x0, &s.rgb[(static_cast<size_t>(dy) * s.width + destX + x0) * 3]);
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
  WidenPending();
  HeadlessFrameStore& s = Store();
  PixelWidener reader(bitmap);
  for (int dy = dst->y1 < 0 ? 0 : dst->y1; dy < dst->y2 && dy < s.height; ++dy) {
    int sy = src->y1 + static_cast<int>(static_cast<int64_t>(dy - dst->y1) * sh / dh);
    for (int dx = dst->x1 < 0 ? 0 : dst->x1; dx < dst->x2 && dx < s.width; ++dx) {
      int sx = src->x1 + static_cast<int>(static_cast<int64_t>(dx - dst->x1) * sw / dw);
      reader.ReadRgb(sx, sy, &s.rgb[(static_cast<size_t>(dy) * s.width + dx) * 3]);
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
  WidenPending();
  HeadlessFrameStore& s = Store();
  if (width) *width = s.presented ? s.width : 0;
  if (height) *height = s.presented ? s.height : 0;
  return s.presented && !s.rgb.empty() ? s.rgb.data() : nullptr;
}

void HeadlessForgetPresentedFrame() {
  HeadlessFrameStore& s = Store();
  s.rgb.clear();
  s.hasPending = false;
  s.width = s.height = 0;
  s.presented = 0;
}
