// Presentation of the software screen on the page's canvas through its 2D
// context: the bitmap is widened to RGBA on the program's side and put on
// the canvas in one call; a stretched picture goes through a spare canvas
// and is drawn with nearest-pixel scaling, as a device context stretches a
// bitmap. The vertical blank is the browser's animation frame, and every
// presented frame gives the browser its turn (WebFramePresented).
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/present.h"
#include "platform/present/widen.h"
#include "platform/web/web_backend.h"

namespace {

std::vector<uint32_t> g_rgba;     // the last picture, as the canvas takes it
bool g_yieldedSincePresent = true;

// Puts width x height RGBA pixels on the canvas: 1:1 at (dx, dy) when
// stretch is 0, else the src rectangle onto the dst rectangle. Coordinates
// are canvas pixels. Returns 0, or -1 when the canvas has no 2D context
// (the GL device holds it).
EM_JS(int, WebPutPicture, (const void* pixels, int width, int height, int stretch, int sx, int sy, int sw,
                           int sh, int dx, int dy, int dw, int dh), {
  var canvas = document.querySelector('#canvas');
  if (!canvas) return -1;
  var ctx = canvas.qvContext2d;
  if (!ctx) {
    if (canvas.qvHasGl) return -1;   // WebWantCanvas first
    ctx = canvas.getContext('2d', {alpha: false});
    if (!ctx) return -1;
    canvas.qvContext2d = ctx;
  }
  var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
  if (!stretch) {
    ctx.putImageData(image, dx, dy);
    return 0;
  }
  var spare = canvas.qvSpare;
  if (!spare) spare = canvas.qvSpare = document.createElement('canvas');
  if (spare.width != width || spare.height != height) {
    spare.width = width;
    spare.height = height;
  }
  spare.getContext('2d').putImageData(image, 0, 0);
  ctx.imageSmoothingEnabled = false;
  // Black around the picture, as a window shows its background.
  if (dx > 0 || dy > 0 || dx + dw < canvas.width || dy + dh < canvas.height) {
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }
  ctx.drawImage(spare, sx, sy, sw, sh, dx, dy, dw, dh);
  return 0;
});

EM_JS(void, WebCanvasSize, (int* width, int* height), {
  var canvas = document.querySelector('#canvas');
  HEAP32[width >> 2] = canvas ? canvas.width : 0;
  HEAP32[height >> 2] = canvas ? canvas.height : 0;
});

// A canvas keeps the first kind of context made on it. When the other
// kind is wanted (the GL device started after software frames, or ended
// and the software renderer goes on), an identical fresh canvas takes the
// old one's place. Returns 1 when it was replaced.
EM_JS(int, WebCanvasFreshFor, (int gl), {
  var canvas = document.querySelector('#canvas');
  if (!canvas) return 0;
  if (gl ? !canvas.qvContext2d : !canvas.qvHasGl) return 0;
  var fresh = canvas.cloneNode(false);
  canvas.parentNode.replaceChild(fresh, canvas);
  if (Module.canvas === canvas) Module.canvas = fresh;
  return 1;
});

// The RGBA words of the canvas (R first in memory) for the whole bitmap.
void Widen(const PresentBitmap* bm) {
  g_rgba.resize(static_cast<size_t>(bm->width) * bm->height);
  PixelWidener widener(bm);
  uint32_t* out = g_rgba.data();
  for (int y = 0; y < bm->height; ++y, out += bm->width) {
    widener.RowToXrgb(y, out);
    for (int x = 0; x < bm->width; ++x) {
      const uint32_t p = out[x];
      out[x] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
}

// Client coordinates to canvas pixels: the canvas has the client size
// unless the page changed it.
int Scale(int v, int canvasSize, int clientSize) {
  if (clientSize <= 0 || canvasSize == clientSize) return v;
  return static_cast<int>(static_cast<int64_t>(v) * canvasSize / clientSize);
}

int Put(const PresentBitmap* bm, int stretch, const PresentRect& src, const PresentRect& dst, int clientWidth,
        int clientHeight) {
  int cw = 0, ch = 0;
  WebCanvasSize(&cw, &ch);
  if (cw <= 0 || ch <= 0) return -1;
  const int dx = Scale(dst.x1, cw, clientWidth), dy = Scale(dst.y1, ch, clientHeight);
  const int dw = Scale(dst.x2, cw, clientWidth) - dx, dh = Scale(dst.y2, ch, clientHeight) - dy;
  if (!stretch && (dw != bm->width || dh != bm->height)) stretch = 1;
  if (WebCanvasFreshFor(0)) WebCanvasReplaced();
  Widen(bm);
  const int r = WebPutPicture(g_rgba.data(), bm->width, bm->height, stretch, src.x1, src.y1, src.x2 - src.x1,
                              src.y2 - src.y1, dx, dy, dw, dh);
  if (r == 0) WebFramePresented();
  return r;
}

int SetBits(PlatWindow, const PresentBitmap* bm, int destX, int destY, int clientWidth, int clientHeight) {
  if (!PresentBitmapIsValid(bm)) return -1;
  const PresentRect src{0, 0, bm->width, bm->height};
  const PresentRect dst{destX, destY, destX + bm->width, destY + bm->height};
  return Put(bm, 0, src, dst, clientWidth, clientHeight);
}

int StretchBits(PlatWindow, const PresentBitmap* bm, const PresentRect* src, const PresentRect* dst,
                int clientWidth, int clientHeight) {
  if (!PresentBitmapIsValid(bm) || !src || !dst) return -1;
  if (src->x1 < 0 || src->y1 < 0 || src->x2 > bm->width || src->y2 > bm->height || src->x2 <= src->x1 ||
      src->y2 <= src->y1 || dst->x2 <= dst->x1 || dst->y2 <= dst->y1)
    return -1;
  return Put(bm, 1, *src, *dst, clientWidth, clientHeight);
}

int OpenVBlank(PlatWindow) { return 0; }
void CloseVBlank() {}

int WaitVBlank() {
  WebWaitAnimationFrame();
  return 0;
}

// Browsers run animation frames at the display's rate and do not say
// which; 60 Hz is what nearly every page gets.
int VBlankRate() { return 60; }

EM_ASYNC_JS(void, WebWaitAnimationFrameJs, (), {
  await new Promise(function(resolve) {
    var done = false;
    function go() {
      if (done) return;
      done = true;
      resolve();
    }
    requestAnimationFrame(go);
    setTimeout(go, 100);   // a hidden page gets no frames
  });
});

}  // namespace

void WebYield(int ms) {
  g_yieldedSincePresent = true;
  emscripten_sleep(ms < 0 ? 0 : static_cast<unsigned>(ms));
}

void WebWaitAnimationFrame() {
  g_yieldedSincePresent = true;
  WebWaitAnimationFrameJs();
}

void WebFramePresented() {
  if (!g_yieldedSincePresent) WebYield(0);
  g_yieldedSincePresent = false;
}

void WebPresentForgetCanvas() { g_rgba.clear(); }

void WebWantCanvasFor(int gl) {
  if (WebCanvasFreshFor(gl)) WebCanvasReplaced();
}

const PlatPresentService kWebPresentService = {SetBits, StretchBits, OpenVBlank, CloseVBlank, WaitVBlank, VBlankRate};
