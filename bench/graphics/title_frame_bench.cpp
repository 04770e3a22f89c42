// One whole title-scene frame on the software renderer: clear the back
// screen, tile a 64 x 64 background at scroll offset 1 (11 x 8 tiles, the
// edge ones clipped), then a 420 x 200 logo with a black colour key. The
// peer is SDL2's own software blitter doing the same work on surfaces of
// the same formats and pixels, in the same run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/soft/memimg.h"
#include "platform/backend.h"
#include "platform/present.h"
#include "qvlib.h"

namespace {

// The logo spans x 110 to 529 and y 50 to 249, wholly inside the 640 x 480 screen, so only the
// background tiles are clipped.
constexpr int kTile = 64, kLogoW = 420, kLogoH = 200, kLogoX = 110, kLogoY = 50;

// Deterministic pictures: a textured tile and a logo whose letters sit on
// a black (keyed) ground.
std::vector<uint8_t> TileRgb() {
  // Three bytes per pixel in R, G, B order, rows packed with no padding; the same bytes feed both
  // the PNG on disk and the SDL surfaces, so both sides start from identical pixels.
  std::vector<uint8_t> rgb(kTile * kTile * 3);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      uint8_t* p = &rgb[(y * kTile + x) * 3];
      // Each channel stays within a byte: red runs 40 to 103, green 60 to 186 and blue 120 to 183.
      p[0] = static_cast<uint8_t>(40 + (x ^ y) % 64);
      p[1] = static_cast<uint8_t>(60 + x * 2);
      p[2] = static_cast<uint8_t>(120 + y);
    }
  return rgb;
}

std::vector<uint8_t> LogoRgb() {
  // Zero-filled, so every pixel the loop skips stays black and falls under the colour key.
  std::vector<uint8_t> rgb(kLogoW * kLogoH * 3, 0);
  for (int y = 0; y < kLogoH; ++y)
    for (int x = 0; x < kLogoW; ++x) {
      // Blocky letters: about half of the logo is opaque, in runs.
      bool ink = ((x / 12) % 3 != 0 && (y / 20) % 2 == 0) || (x % 70 < 10 && y > 20 && y < 180);
      if (!ink) continue;
      uint8_t* p = &rgb[(y * kLogoW + x) * 3];
      // Red is always 250, so no ink pixel is pure black and none is keyed away, in the 16-bit
      // format too.
      p[0] = 250;
      p[1] = static_cast<uint8_t>(80 + y / 2);
      p[2] = static_cast<uint8_t>(x / 2);
    }
  return rgb;
}

// Writes both pictures as PNG files into a fresh temporary directory and removes them on
// destruction, so the engine side loads them through its ordinary file loader.
struct TempPictures {
  std::string dir, tile, logo;
  TempPictures() {
    const char* tmp = getenv("TMPDIR");
    // TMPDIR is used when set and non-empty, else /tmp; mkdtemp replaces the trailing XXXXXX in
    // place, which is why the template is a modifiable string.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_bench_graphics_XXXXXX";
    dir = mkdtemp(tmpl.data());
    tile = dir + "/back.png";
    logo = dir + "/logo.png";
    std::vector<uint8_t> t = TileRgb(), l = LogoRgb();
    WriteRgbPng(tile.c_str(), t.data(), kTile, kTile);
    WriteRgbPng(logo.c_str(), l.data(), kLogoW, kLogoH);
  }
  // The files are unlinked first because rmdir only removes an empty directory.
  ~TempPictures() {
    unlink(tile.c_str());
    unlink(logo.c_str());
    rmdir(dir.c_str());
  }
};

// Setup and loading happen before the timed loop; only the clear, the tiles and the logo are
// measured, on the back screen at the given depth.
void OurFrame(benchmark::State& state, int bits) {
  TempPictures pics;
  PlatSetBackend(PLATFORM_HEADLESS);
  SetScreenMode(640, 480, bits, 0);
  InitGraphics();
  SelectDrawScreen(TARGET_BACK);
  int tile = LoadImageFile(pics.tile.c_str(), 0);
  int logo = LoadImageFile(pics.logo.c_str(), 0);
  // A negative handle means a picture failed to load; the case is skipped and graphics shut down
  // rather than timing draws of nothing.
  if (tile < 0 || logo < 0) {
    state.SkipWithError("pictures did not load");
    TermGraphics();
    return;
  }
  const int offset = 1;
  for (auto _ : state) {
    ClearScreen(nullptr);
    // With offset 1 the rows run r = 0 to 7 (the last starts at y 447, the next would start at
    // 511) and the columns c = 0 to 10 (the last at x 639, showing one pixel column), which gives
    // the 11 x 8 tiles.
    for (int r = 0; kTile * r - offset < 480; ++r)
      for (int c = 0; kTile * c - offset < 640; ++c)
        DrawImage(kTile * c - offset, kTile * r - offset, tile, 0);
    // The logo is drawn with 1 and the tiles with 0 in the last argument, in step with the SDL
    // side setting a colour key on the logo only.
    DrawImage(kLogoX, kLogoY, logo, 1);
    // Reading a screen pixel keeps the compiler from treating the frame's writes as unused.
    benchmark::DoNotOptimize(GetScreenMemImage()->pixels[0]);
  }
  TermGraphics();
}

// Wraps the packed RGB bytes in a surface without copying, then converts into the screen's format;
// the wrapper is freed at once because the converted surface owns its own pixels.
SDL_Surface* SurfaceFromRgb(const std::vector<uint8_t>& rgb, int w, int h, Uint32 format) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgb.data()), w, h,
                                                        24, w * 3, SDL_PIXELFORMAT_RGB24);
  SDL_Surface* out = SDL_ConvertSurfaceFormat(src, format, 0);
  SDL_FreeSurface(src);
  return out;
}

void SdlFrame(benchmark::State& state, int bits, int rle) {
  // For 32 bits SDL_PIXELFORMAT_RGB888 is a 32-bit pixel whose top byte is unused.
  Uint32 format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, bits, format);
  SDL_Surface* tile = SurfaceFromRgb(TileRgb(), kTile, kTile, format);
  SDL_Surface* logo = SurfaceFromRgb(LogoRgb(), kLogoW, kLogoH, format);
  // Black maps to 0 in both RGB565 and RGB888, matching the title frame's black key.
  SDL_SetColorKey(logo, SDL_TRUE, SDL_MapRGB(logo->format, 0, 0, 0));
  // rle is 0 or 1; the Rle cases let SDL run-length encode the keyed logo.
  SDL_SetSurfaceRLE(logo, rle);
  // No blending, so each tile blit is a plain copy, like the engine's opaque tile draw.
  SDL_SetSurfaceBlendMode(tile, SDL_BLENDMODE_NONE);
  const int offset = 1;
  for (auto _ : state) {
    // Filling with 0 is this side's clear; the picture check confirms that both screens agree.
    SDL_FillRect(screen, nullptr, 0);
    for (int r = 0; kTile * r - offset < 480; ++r)
      for (int c = 0; kTile * c - offset < 640; ++c) {
        // SDL_BlitSurface clips against the screen and may rewrite dst, so the rectangle is built
        // anew for every tile.
        SDL_Rect dst{kTile * c - offset, kTile * r - offset, kTile, kTile};
        SDL_BlitSurface(tile, nullptr, screen, &dst);
      }
    SDL_Rect dst{kLogoX, kLogoY, kLogoW, kLogoH};
    SDL_BlitSurface(logo, nullptr, screen, &dst);
    benchmark::DoNotOptimize(static_cast<uint8_t*>(screen->pixels)[0]);
  }
  SDL_FreeSurface(logo);
  SDL_FreeSurface(tile);
  SDL_FreeSurface(screen);
}

// Both sides must produce the same picture, or the comparison means nothing.
void BM_SamePicture(benchmark::State& state, int bits) {
  // Draws one frame on each side outside any timing and compares the two screens pixel by pixel;
  // this sequence must stay in step with OurFrame and SdlFrame or the check proves nothing.
  TempPictures pics;
  PlatSetBackend(PLATFORM_HEADLESS);
  SetScreenMode(640, 480, bits, 0);
  InitGraphics();
  SelectDrawScreen(TARGET_BACK);
  int tile = LoadImageFile(pics.tile.c_str(), 0);
  int logo = LoadImageFile(pics.logo.c_str(), 0);
  ClearScreen(nullptr);
  for (int r = 0; kTile * r - 1 < 480; ++r)
    for (int c = 0; kTile * c - 1 < 640; ++c) DrawImage(kTile * c - 1, kTile * r - 1, tile, 0);
  DrawImage(kLogoX, kLogoY, logo, 1);
  Uint32 format = bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, bits, format);
  SDL_Surface* t = SurfaceFromRgb(TileRgb(), kTile, kTile, format);
  SDL_Surface* l = SurfaceFromRgb(LogoRgb(), kLogoW, kLogoH, format);
  // Key 0 is black in both formats, the same key SdlFrame gets from SDL_MapRGB.
  SDL_SetColorKey(l, SDL_TRUE, 0);
  SDL_FillRect(screen, nullptr, 0);
  for (int r = 0; kTile * r - 1 < 480; ++r)
    for (int c = 0; kTile * c - 1 < 640; ++c) {
      SDL_Rect dst{kTile * c - 1, kTile * r - 1, kTile, kTile};
      SDL_BlitSurface(t, nullptr, screen, &dst);
    }
  SDL_Rect dst{kLogoX, kLogoY, kLogoW, kLogoH};
  SDL_BlitSurface(l, nullptr, screen, &dst);
  MEMIMG* ours = GetScreenMemImage();
  // a and b start at zero and only bpp bytes are copied in; the 32-bit mask also drops the unused
  // top byte, which the two sides may fill differently.
  int bpp = bits / 8, diff = 0;
  uint32_t mask = bits == 16 ? 0xFFFF : 0xFFFFFF;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t a = 0, b = 0;
      // Rows are addressed through each side's own pitch, since either may pad its rows.
      std::memcpy(&a, ours->pixels + y * ours->base->pitch + x * bpp, bpp);
      std::memcpy(&b, static_cast<uint8_t*>(screen->pixels) + y * screen->pitch + x * bpp, bpp);
      if ((a & mask) != (b & mask)) ++diff;
    }
  SDL_FreeSurface(l);
  SDL_FreeSurface(t);
  SDL_FreeSurface(screen);
  TermGraphics();
  // The timing loop is empty because all the work is above; Iterations(1) makes this a single
  // pass.
  for (auto _ : state) {
  }
  // A mismatch skips the case, yet the counter still reports how many of the 307200 pixels differ.
  if (diff) state.SkipWithError("the two pictures differ");
  state.counters["differing_pixels"] = diff;
}

void BM_TitleFrame_Same16(benchmark::State& s) { BM_SamePicture(s, 16); }
void BM_TitleFrame_Same32(benchmark::State& s) { BM_SamePicture(s, 32); }
// The picture checks are registered first, so a mismatch shows before the timings it concerns.
BENCHMARK(BM_TitleFrame_Same16)->Iterations(1);
BENCHMARK(BM_TitleFrame_Same32)->Iterations(1);

void BM_TitleFrame_Ours16(benchmark::State& s) { OurFrame(s, 16); }
void BM_TitleFrame_Ours32(benchmark::State& s) { OurFrame(s, 32); }
void BM_TitleFrame_Sdl16(benchmark::State& s) { SdlFrame(s, 16, 0); }
void BM_TitleFrame_Sdl32(benchmark::State& s) { SdlFrame(s, 32, 0); }
void BM_TitleFrame_Sdl16Rle(benchmark::State& s) { SdlFrame(s, 16, 1); }
void BM_TitleFrame_Sdl32Rle(benchmark::State& s) { SdlFrame(s, 32, 1); }

// Each engine case is followed by its SDL peers at the same depth, plain and RLE.
BENCHMARK(BM_TitleFrame_Ours16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_Sdl16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_Sdl16Rle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_Ours32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_Sdl32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleFrame_Sdl32Rle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
