// SDL presentation: the back screen goes to an XRGB8888 streaming texture
// (a 16-bit screen widened on the way) and is copied onto the destination
// rectangle of the window. The renderer runs
// without vsync: the engine paces itself with the emulated blank below,
// exactly as it would with the display's own blank.
#include <SDL2/SDL.h>

#include <time.h>

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/present.h"
#include "platform/present/widen.h"
#include "platform/sdl/sdl_backend.h"

namespace {

struct SdlPresent {
  PlatWindow owner = 0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texWidth = 0, texHeight = 0;
  Uint32 texFormat = 0;
  int refreshRate = 60;
  int64_t periodUs = 1000000 / 60;
};

SdlPresent& State() {
  static SdlPresent state;
  return state;
}

void DropRenderer(SdlPresent& s) {
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  s.texture = nullptr;
  s.renderer = nullptr;
  s.texWidth = s.texHeight = 0;
  s.texFormat = 0;
}

// The renderer belongs to one window; a re-created window gets a new one.
SDL_Renderer* Renderer(PlatWindow owner) {
  SdlPresent& s = State();
  SDL_Window* w = SdlWindowOf(owner);
  if (!w) {
    DropRenderer(s);
    s.window = nullptr;
    return nullptr;
  }
  if (w != s.window) {
    DropRenderer(s);
    s.window = w;
  }
  if (!s.renderer) {
    // SDL's own software driver unless the user asks for another: the frame
    // is already drawn in memory, and GL drivers re-create the X window and
    // can crash when another client destroys it.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    s.renderer = SDL_CreateRenderer(w, -1, 0);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  }
  return s.renderer;
}

// 32-bit bitmaps go up in their own format; 16-bit ones are widened on the
// CPU (platform/present/widen.h) so the window shows the same 8-bit values
// as a headless dump, which SDL's own 565 conversion does not.
Uint32 SdlFormatOf(const PresentBitmap* bm) {
  if (bm->bitCount == 16) return SDL_PIXELFORMAT_RGB888;
  if (bm->redMask == 0xFF0000 && bm->greenMask == 0xFF00 && bm->blueMask == 0xFF)
    return SDL_PIXELFORMAT_RGB888;
  return SDL_MasksToPixelFormatEnum(bm->bitCount, bm->redMask, bm->greenMask, bm->blueMask, 0);
}

int UploadWidened(SDL_Texture* texture, const PresentBitmap* bm) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return -1;
  PixelWidener widener(bm);
  for (int y = 0; y < bm->height; ++y)
    widener.RowToXrgb(y, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch));
  SDL_UnlockTexture(texture);
  return 0;
}

int Upload(PlatWindow owner, const PresentBitmap* bm) {
  SdlPresent& s = State();
  SDL_Renderer* r = Renderer(owner);
  if (!r) return -1;
  Uint32 fmt = SdlFormatOf(bm);
  if (fmt == SDL_PIXELFORMAT_UNKNOWN) return -1;
  if (!s.texture || s.texWidth != bm->width || s.texHeight != bm->height || s.texFormat != fmt) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(r, fmt, SDL_TEXTUREACCESS_STREAMING, bm->width, bm->height);
    if (!s.texture) return -1;
    s.texWidth = bm->width;
    s.texHeight = bm->height;
    s.texFormat = fmt;
  }
  if (bm->bitCount == 16) return UploadWidened(s.texture, bm);
  return SDL_UpdateTexture(s.texture, nullptr, bm->pixels, bm->pitch) == 0 ? 0 : -1;
}

// Client coordinates to renderer output pixels (they differ on high-DPI
// outputs or when the window was resized behind the engine's back).
SDL_Rect ToOutput(const PresentRect* dst, int clientWidth, int clientHeight) {
  int ow = clientWidth, oh = clientHeight;
  SDL_GetRendererOutputSize(State().renderer, &ow, &oh);
  if (clientWidth <= 0) clientWidth = ow;
  if (clientHeight <= 0) clientHeight = oh;
  SDL_Rect out;
  out.x = static_cast<int>(static_cast<int64_t>(dst->x1) * ow / clientWidth);
  out.y = static_cast<int>(static_cast<int64_t>(dst->y1) * oh / clientHeight);
  out.w = static_cast<int>(static_cast<int64_t>(dst->x2) * ow / clientWidth) - out.x;
  out.h = static_cast<int>(static_cast<int64_t>(dst->y2) * oh / clientHeight) - out.y;
  return out;
}

int Show(const SDL_Rect* src, const PresentRect* dst, int clientWidth, int clientHeight) {
  SdlPresent& s = State();
  SDL_Rect out = ToOutput(dst, clientWidth, clientHeight);
  // Nearest-pixel stretching, as a device context stretches a bitmap.
  SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
  // Black around the picture; a picture covering the whole output needs none.
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(s.renderer, &ow, &oh);
  if (out.x > 0 || out.y > 0 || out.x + out.w < ow || out.y + out.h < oh) {
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
  }
  if (SDL_RenderCopy(s.renderer, s.texture, src, &out) != 0) return -1;
  SDL_RenderPresent(s.renderer);
  return 0;
}

int SetBits(PlatWindow owner, const PresentBitmap* bm, int destX, int destY, int clientWidth,
            int clientHeight) {
  if (!PresentBitmapIsValid(bm) || Upload(owner, bm) != 0) return -1;
  PresentRect dst{destX, destY, destX + bm->width, destY + bm->height};
  return Show(nullptr, &dst, clientWidth, clientHeight);
}

int StretchBits(PlatWindow owner, const PresentBitmap* bm, const PresentRect* src,
                const PresentRect* dst, int clientWidth, int clientHeight) {
  if (!PresentBitmapIsValid(bm) || !src || !dst) return -1;
  if (src->x1 < 0 || src->y1 < 0 || src->x2 > bm->width || src->y2 > bm->height ||
      src->x2 <= src->x1 || src->y2 <= src->y1 || dst->x2 <= dst->x1 || dst->y2 <= dst->y1)
    return -1;
  if (Upload(owner, bm) != 0) return -1;
  SDL_Rect s{src->x1, src->y1, src->x2 - src->x1, src->y2 - src->y1};
  return Show(&s, dst, clientWidth, clientHeight);
}

int OpenVBlank(PlatWindow owner) {
  SdlPresent& s = State();
  int display = 0;
  if (SDL_Window* w = SdlWindowOf(owner)) {
    int d = SDL_GetWindowDisplayIndex(w);
    if (d >= 0) display = d;
  }
  SDL_DisplayMode mode{};
  int rate = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetCurrentDisplayMode(display, &mode) == 0)
    rate = mode.refresh_rate;
  s.refreshRate = rate > 0 ? rate : 60;
  s.periodUs = 1000000 / s.refreshRate;
  return 0;
}

// The next blank is the next multiple of the refresh period on the
// monotonic clock. One precise sleep covers the whole wait: the kernel's
// timers wake within tens of microseconds, and a polling last millisecond
// alone kept a core about a tenth busy at 60 Hz.
int WaitVBlank() {
  SdlPresent& s = State();
  int64_t now = PlatMicroseconds();
  int64_t next = (now / s.periodUs + 1) * s.periodUs;
  for (;;) {
    int64_t left = next - PlatMicroseconds();
    if (left <= 0) break;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(left / 1000000);
    ts.tv_nsec = static_cast<long>(left % 1000000) * 1000;
    nanosleep(&ts, nullptr);
  }
  return 0;
}

// The renderer goes with the blank object: graphics restarts re-create both.
void CloseVBlank() {
  DropRenderer(State());
  State().window = nullptr;
}

int VBlankRate() { return State().refreshRate; }

}  // namespace

void SdlPresentForgetWindow(SDL_Window* window) {
  SdlPresent& s = State();
  if (s.window != window) return;
  DropRenderer(s);
  s.window = nullptr;
}

const PlatPresentService kSdlPresentService = {SetBits,    StretchBits, OpenVBlank,
                                               CloseVBlank, WaitVBlank, VBlankRate};
