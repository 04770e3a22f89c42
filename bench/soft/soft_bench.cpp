// The software renderer against SDL2's own software blitters on identical
// images and formats, in the same run. Each Ours/* case has its Sdl/* peer;
// bench/soft/ratios.sh divides the two medians for every pair in one run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/image/baseimage.h"
#include "engine/soft/memimg.h"

namespace {

constexpr int TW = 640, TH = 480;  // target
constexpr int SW = 256, SH = 256;  // source
// KEY16 is To565(KEY32): 0xFF >> 3 = 31 for red and blue and 0 for green give 0xF81F.
constexpr uint32_t KEY32 = 0x00FF00FF;
constexpr uint16_t KEY16 = 0xF81F;

// The source picture's kind of transparency; each kind has its own set of cases.
enum Kind { OPAQUE, KEYED, ALPHA };

// One source picture: random colours, a quarter of the pixels in the key
// colour (in runs, like a sprite's background); for alpha, a third fully
// transparent, a third opaque and a third partly transparent.
std::vector<uint32_t> MakePicture(Kind kind) {
  // A fixed seed, so every case and both sides get the same picture.
  std::mt19937 rng(1234);
  std::vector<uint32_t> px(size_t(SW) * SH);
  for (int y = 0; y < SH; y++)
    for (int x = 0; x < SW; x++) {
      uint32_t c = rng() & 0xFFFFFF;
      // Diagonal 16-pixel bands cycle through 0, 1 and 2; in ALPHA the bands give alpha 0, 255 and
      // a random value.
      int band = ((x / 16) + (y / 16)) % 3;
      // The colour is drawn before the key replaces it, so OPAQUE and KEYED use the generator
      // identically and share every non-key pixel.
      if (kind == KEYED && band == 0) c = KEY32;
      // Alpha goes in the top byte, the ARGB layout both sides load this picture as.
      if (kind == ALPHA) c |= uint32_t(band == 0 ? 0 : band == 1 ? 255 : (rng() & 0xFF)) << 24;
      px[size_t(y) * SW + x] = c;
    }
  return px;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue of an XRGB value; KEY32 gives 0xF81F, which
// is KEY16.
uint16_t To565(uint32_t c) {
  return uint16_t((c >> 19 & 31) << 11 | (c >> 10 & 63) << 5 | (c >> 3 & 31));
}

// Ours: a source MEMIMG filled from the picture; the keyed and alpha
// kinds get their run table the way loaded images do.
struct OurImages {
  // dst is the 640 x 480 target, src the 256 x 256 source picture.
  MEMIMG dst{}, src{};
  OurImages(int fmt, Kind kind, bool runTable = false) {
    // The lookup tables are built once per process, on the first construction.
    static bool tables = false;
    if (!tables) {
      InitMemImgTables();
      tables = true;
    }
    // These process-wide settings, and the draw area, brightness and blend mode below, are set
    // again on every construction, so a case starts from the same state whatever ran before it.
    CpuFeatures.mmx = 1;
    SoftRendererOptions.fastPaths = 1;
    int area[4] = {0, 0, TW, TH};
    SetMemImgDrawArea(area);
    SetMemImgDrawBright(0xFFFFFF);
    SetMemImgBlendMode(0, 255);
    CreateMemImg(&dst, TW, TH, -1, 0, fmt, 0, 0, 0, nullptr);
    // fmt 1 means 32-bit and 0 means 16-bit; the fill values are the same raw numbers the SDL peer
    // uses.
    FillMemImg(&dst, nullptr, fmt ? 0x00406080 : 0x4210);
    uint32_t key = fmt ? KEY32 : KEY16;
    // The source gets the key of its depth, the ALPHA flag and, only when asked, the run-table
    // flag.
    CreateMemImg(&src, SW, SH, -1, key, fmt, 0, kind == ALPHA, runTable ? 1 : 0, nullptr);
    // Filled through the loader's conversion, which also leaves the run
    // table when the image has one.
    std::vector<uint32_t> pic = MakePicture(kind);
    BASEIMAGE base{};
    // ARGB keeps the picture's alpha byte for the ALPHA kind; XRGB is used otherwise.
    if (kind == ALPHA)
      CreateARGB8BaseImage(SW, SH, &base);
    else
      CreateXRGB8BaseImage(SW, SH, &base);
    for (int y = 0; y < SH; y++)
      std::memcpy(static_cast<uint8_t*>(base.pixels) + size_t(y) * base.pitch, &pic[size_t(y) * SW], SW * 4);
    BaseImageToMemImg(&base, nullptr, &src, 0, 0, SW, SH, 0, 0, 0);
    ReleaseBaseImage(&base);
  }
  ~OurImages() {
    ReleaseMemImg(&src);
    ReleaseMemImg(&dst);
  }
};

// The SDL peer: same target size, fill value and picture, in the SDL formats of each depth.
struct SdlImages {
  SDL_Surface *dst = nullptr, *src = nullptr;
  SdlImages(int fmt, Kind kind) {
    Uint32 dstFormat = fmt ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    // An alpha source stays ARGB8888 even over a 16-bit target, like the engine's ARGB base image.
    Uint32 srcFormat = kind == ALPHA ? Uint32(SDL_PIXELFORMAT_ARGB8888) : dstFormat;
    dst = SDL_CreateRGBSurfaceWithFormat(0, TW, TH, fmt ? 32 : 16, dstFormat);
    src = SDL_CreateRGBSurfaceWithFormat(0, SW, SH, kind == ALPHA || fmt ? 32 : 16, srcFormat);
    SDL_FillRect(dst, nullptr, fmt ? 0x00406080 : 0x4210);
    std::vector<uint32_t> pic = MakePicture(kind);
    for (int y = 0; y < SH; y++)
      for (int x = 0; x < SW; x++) {
        uint32_t c = pic[size_t(y) * SW + x];
        uint8_t* p = static_cast<uint8_t*>(src->pixels) + size_t(y) * src->pitch;
        // 32-bit sources take each value as is; 16-bit ones convert each pixel, mapping the key
        // explicitly to KEY16.
        if (kind == ALPHA || fmt == 1) {
          std::memcpy(p + 4 * x, &c, 4);
        } else {
          uint16_t v = c == KEY32 ? KEY16 : To565(c);
          std::memcpy(p + 2 * x, &v, 2);
        }
      }
    // Blending is off except for ALPHA, so opaque and keyed blits are copies, the keyed ones
    // skipping the key colour.
    SDL_SetSurfaceBlendMode(src, kind == ALPHA ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    if (kind == KEYED) SDL_SetColorKey(src, SDL_TRUE, fmt ? KEY32 : KEY16);
  }
  ~SdlImages() {
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
  }
  void Blit(int x, int y) {
    // SDL_BlitSurface may rewrite the rectangle when clipping, so it is built fresh on every call.
    SDL_Rect r = {x, y, SW, SH};
    SDL_BlitSurface(src, nullptr, dst, &r);
  }
};

// Top-left corner of every unscaled blit; with the 256 x 256 source it ends at 356, 336, inside
// the target, so no such case measures clipping.
constexpr int X = 100, Y = 80;

// --- opaque blits ----------------------------------------------------------------

void Ours_Opaque32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 0, nullptr);
}
void Sdl_Opaque32(benchmark::State& st) {
  SdlImages im(1, OPAQUE);
  for (auto _ : st) im.Blit(X, Y);
}
void Ours_Opaque16(benchmark::State& st) {
  OurImages im(0, OPAQUE);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 0, nullptr);
}
void Sdl_Opaque16(benchmark::State& st) {
  SdlImages im(0, OPAQUE);
  for (auto _ : st) im.Blit(X, Y);
}

// --- colour key ----------------------------------------------------------------------

void Ours_Keyed32(benchmark::State& st) {
  OurImages im(1, KEYED);
  // The keyed and alpha cases pass 1 where the opaque ones pass 0.
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 1, nullptr);
}
// Same picture and draw as Ours_Keyed32 with the run-table flag set, so the pair isolates what the
// table changes.
void Ours_Keyed32_RunTable(benchmark::State& st) {
  OurImages im(1, KEYED, true);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 1, nullptr);
}
void Sdl_Keyed32(benchmark::State& st) {
  SdlImages im(1, KEYED);
  for (auto _ : st) im.Blit(X, Y);
}
void Ours_Keyed16(benchmark::State& st) {
  OurImages im(0, KEYED);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 1, nullptr);
}
void Sdl_Keyed16(benchmark::State& st) {
  SdlImages im(0, KEYED);
  for (auto _ : st) im.Blit(X, Y);
}

// --- per-pixel alpha -----------------------------------------------------------------

void Ours_AlphaSource32(benchmark::State& st) {
  OurImages im(1, ALPHA);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 1, nullptr);
}
void Ours_AlphaSource32_RunTable(benchmark::State& st) {
  OurImages im(1, ALPHA, true);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 1, nullptr);
}
void Sdl_AlphaSource32(benchmark::State& st) {
  SdlImages im(1, ALPHA);
  for (auto _ : st) im.Blit(X, Y);
}

// --- BLEND_ALPHA with a constant parameter -----------------------------------------

void OursAlphaParam(benchmark::State& st, int fmt, int param) {
  OurImages im(fmt, OPAQUE);
  // Blend mode and its parameter are global, so the mode goes back to 0 after the loop; the next
  // case's OurImages also sets it again.
  SetMemImgBlendMode(1, param);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 0, nullptr);
  SetMemImgBlendMode(0, 255);
}
void SdlAlphaParam(benchmark::State& st, int fmt, int param) {
  SdlImages im(fmt, OPAQUE);
  SDL_SetSurfaceBlendMode(im.src, SDL_BLENDMODE_BLEND);
  // Alpha modulation on an opaque surface with blending on is SDL's counterpart of a constant
  // alpha parameter.
  SDL_SetSurfaceAlphaMod(im.src, Uint8(param));
  for (auto _ : st) im.Blit(X, Y);
}
void Ours_Alpha128_32(benchmark::State& st) { OursAlphaParam(st, 1, 128); }
void Sdl_Alpha128_32(benchmark::State& st) { SdlAlphaParam(st, 1, 128); }
void Ours_Alpha77_32(benchmark::State& st) { OursAlphaParam(st, 1, 77); }
void Sdl_Alpha77_32(benchmark::State& st) { SdlAlphaParam(st, 1, 77); }
void Ours_Alpha128_16(benchmark::State& st) { OursAlphaParam(st, 0, 128); }
void Sdl_Alpha128_16(benchmark::State& st) { SdlAlphaParam(st, 0, 128); }
void Ours_Alpha77_16(benchmark::State& st) { OursAlphaParam(st, 0, 77); }
void Sdl_Alpha77_16(benchmark::State& st) { SdlAlphaParam(st, 0, 77); }

// --- BLEND_ADD at 255 ------------------------------------------------------------------

void Ours_Add255_32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // Mode 2 at 255, put back to mode 0 after the loop like the alpha cases.
  SetMemImgBlendMode(2, 255);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 0, nullptr);
  SetMemImgBlendMode(0, 255);
}
void Sdl_Add255_32(benchmark::State& st) {
  SdlImages im(1, OPAQUE);
  SDL_SetSurfaceBlendMode(im.src, SDL_BLENDMODE_ADD);
  for (auto _ : st) im.Blit(X, Y);
}
void Ours_Add255_16(benchmark::State& st) {
  OurImages im(0, OPAQUE);
  SetMemImgBlendMode(2, 255);
  for (auto _ : st) DrawMemImg(&im.dst, &im.src, X, Y, 0, nullptr);
  SetMemImgBlendMode(0, 255);
}
void Sdl_Add255_16(benchmark::State& st) {
  SdlImages im(0, OPAQUE);
  SDL_SetSurfaceBlendMode(im.src, SDL_BLENDMODE_ADD);
  for (auto _ : st) im.Blit(X, Y);
}

// --- filled box --------------------------------------------------------------------------

void Ours_FillBox32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // Given as corners, as the Scaled cases spell out with 50 + 400, while SDL takes width and
  // height: 620 - 20 = 600 and 460 - 20 = 440 give the same region.
  int r[4] = {20, 20, 620, 460};
  for (auto _ : st) DrawFillBoxMemImg(&im.dst, r, 0x00336699);
}
void Sdl_FillBox32(benchmark::State& st) {
  SdlImages im(1, OPAQUE);
  SDL_Rect r = {20, 20, 600, 440};
  for (auto _ : st) SDL_FillRect(im.dst, &r, 0x00336699);
}
void Ours_FillBox16(benchmark::State& st) {
  OurImages im(0, OPAQUE);
  int r[4] = {20, 20, 620, 460};
  // 0x3333 is a raw 16-bit pixel value on both sides.
  for (auto _ : st) DrawFillBoxMemImg(&im.dst, r, 0x3333);
}
void Sdl_FillBox16(benchmark::State& st) {
  SdlImages im(0, OPAQUE);
  SDL_Rect r = {20, 20, 600, 440};
  for (auto _ : st) SDL_FillRect(im.dst, &r, 0x3333);
}

// --- scaled blit --------------------------------------------------------------------------

void Ours_Scaled32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // The 256 x 256 source stretched to 400 x 300: corners 50, 40 to 450, 340 here, the same area as
  // SDL's rectangle.
  int r[4] = {50, 40, 50 + 400, 40 + 300};
  for (auto _ : st) DrawExtendMemImg(&im.dst, &im.src, r, 0, nullptr);
}
void Sdl_Scaled32(benchmark::State& st) {
  SdlImages im(1, OPAQUE);
  SDL_Rect r = {50, 40, 400, 300};
  for (auto _ : st) SDL_BlitScaled(im.src, nullptr, im.dst, &r);
}
void Ours_Scaled16(benchmark::State& st) {
  OurImages im(0, OPAQUE);
  int r[4] = {50, 40, 50 + 400, 40 + 300};
  for (auto _ : st) DrawExtendMemImg(&im.dst, &im.src, r, 0, nullptr);
}
void Sdl_Scaled16(benchmark::State& st) {
  SdlImages im(0, OPAQUE);
  SDL_Rect r = {50, 40, 400, 300};
  for (auto _ : st) SDL_BlitScaled(im.src, nullptr, im.dst, &r);
}

// --- our own operations without a peer ---------------------------------------------------------

void Ours_Rotate32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // These cases have no SDL counterpart and form no Ours/Sdl pair.
  for (auto _ : st) DrawRotateMemImg(&im.dst, &im.src, 320, 240, 0.5f, 1.0f, 0, 0, nullptr);
}
void Ours_RotateKeyed32(benchmark::State& st) {
  OurImages im(1, KEYED);
  // Same call as Ours_Rotate32 on the keyed picture, with 1 where the plain case passes 0.
  for (auto _ : st) DrawRotateMemImg(&im.dst, &im.src, 320, 240, 0.5f, 1.0f, 1, 0, nullptr);
}
void Ours_FilledCircle32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  for (auto _ : st) DrawCircleMemImg(&im.dst, 320, 240, 150, 0x00FF8040, 1);
}
void Ours_FilledCircleAlpha32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // Blend mode 1 at 128 around the same circle, reset afterwards so later cases start from mode 0.
  SetMemImgBlendMode(1, 128);
  for (auto _ : st) DrawCircleMemImg(&im.dst, 320, 240, 150, 0x00FF8040, 1);
  SetMemImgBlendMode(0, 255);
}
void Ours_Triangle32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // All three vertices lie inside the 640 x 480 target, so the case measures filling, not
  // clipping.
  MemImgVertex v[3] = {{40, 30, 0, 0}, {600, 120, 0, 0}, {200, 450, 0, 0}};
  for (auto _ : st) DrawTriangleMemImg(&im.dst, nullptr, v, 0, nullptr, 0x0080FF80);
}
void Ours_TexturedTriangle32(benchmark::State& st) {
  OurImages im(1, OPAQUE);
  // The textured case puts 256, the source's side, in the last two fields of two vertices and
  // passes the source picture instead of nullptr.
  MemImgVertex v[3] = {{40, 30, 0, 0}, {600, 120, 256, 0}, {200, 450, 0, 256}};
  for (auto _ : st) DrawTriangleMemImg(&im.dst, &im.src, v, 0, nullptr, 0);
}

}  // namespace

// Each Ours case is registered just before its Sdl peer, in the pairs the ratio script divides.
BENCHMARK(Ours_Opaque32);
BENCHMARK(Sdl_Opaque32);
BENCHMARK(Ours_Opaque16);
BENCHMARK(Sdl_Opaque16);
BENCHMARK(Ours_Keyed32);
BENCHMARK(Ours_Keyed32_RunTable);
BENCHMARK(Sdl_Keyed32);
BENCHMARK(Ours_Keyed16);
BENCHMARK(Sdl_Keyed16);
BENCHMARK(Ours_AlphaSource32);
BENCHMARK(Ours_AlphaSource32_RunTable);
BENCHMARK(Sdl_AlphaSource32);
BENCHMARK(Ours_Alpha128_32);
BENCHMARK(Sdl_Alpha128_32);
BENCHMARK(Ours_Alpha77_32);
BENCHMARK(Sdl_Alpha77_32);
BENCHMARK(Ours_Alpha128_16);
BENCHMARK(Sdl_Alpha128_16);
BENCHMARK(Ours_Alpha77_16);
BENCHMARK(Sdl_Alpha77_16);
BENCHMARK(Ours_Add255_32);
BENCHMARK(Sdl_Add255_32);
BENCHMARK(Ours_Add255_16);
BENCHMARK(Sdl_Add255_16);
BENCHMARK(Ours_FillBox32);
BENCHMARK(Sdl_FillBox32);
BENCHMARK(Ours_FillBox16);
BENCHMARK(Sdl_FillBox16);
BENCHMARK(Ours_Scaled32);
BENCHMARK(Sdl_Scaled32);
BENCHMARK(Ours_Scaled16);
BENCHMARK(Sdl_Scaled16);
BENCHMARK(Ours_Rotate32);
BENCHMARK(Ours_RotateKeyed32);
BENCHMARK(Ours_FilledCircle32);
BENCHMARK(Ours_FilledCircleAlpha32);
BENCHMARK(Ours_Triangle32);
BENCHMARK(Ours_TexturedTriangle32);

BENCHMARK_MAIN();
