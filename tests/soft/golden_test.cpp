// Picture sheets of every primitive under every blend mode and of every
// transfer member over each source kind, compared exactly with golden PNGs
// on 16- and 32-bit targets.
#include <cmath>
#include <string>

#include "engine/image/baseimage.h"
#include "tests/soft/soft_fixture.h"
#include "tests/support/golden_png.h"

namespace {

// For format 0, the top 5, 6 and 5 bits are packed as 565; (255, 200, 40) gives 0xF800 | 0x640 | 5
// = 0xFE45. Any other format packs XRGB with a zero top byte.
uint32_t Rgb(int fmt, int r, int g, int b) {
  if (fmt == 0) return uint32_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
  return uint32_t(r << 16 | g << 8 | b);
}

// ToRgb turns a sheet into 8-bit RGB for the PNG comparison. Any non-zero formatIndex is read as 4
// bytes per pixel.
golden::RgbImage ToRgb(const MEMIMG* m) {
  golden::RgbImage img;
  img.width = m->width;
  img.height = m->height;
  img.rgb.resize(size_t(m->width) * m->height * 3);
  int fmt = m->base->formatIndex;
  for (int y = 0; y < m->height; y++)
    for (int x = 0; x < m->width; x++) {
      uint32_t v = 0;
      std::memcpy(&v, m->pixels + size_t(y) * m->base->pitch + size_t(x) * (fmt ? 4 : 2), fmt ? 4 : 2);
      unsigned char* o = &img.rgb[(size_t(y) * m->width + x) * 3];
      if (fmt == 0) {
        uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
        // Bit replication widens each 565 field to 8 bits, so 31 and 63 both become 255, 0 stays
        // 0, and red 16 becomes 128 | 4 = 132.
        o[0] = uint8_t(r << 3 | r >> 2);
        o[1] = uint8_t(g << 2 | g >> 4);
        o[2] = uint8_t(b << 3 | b >> 2);
      } else {
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
      }
    }
  return img;
}

// A cell background: a soft ramp with a checker so every blend shows and
// keyed-out pixels are easy to tell from drawn ones.
void Background(MEMIMG* m, int fmt, int x0, int y0, int w, int h) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Red rises from 40 to 160 across the cell and green from 40 to 160 down it. Blue flips
      // between 90 and 150 every 8 pixels on each axis. Dividing by w - 1 and h - 1 needs cells
      // wider and taller than one pixel.
      int r = 40 + x * 120 / (w - 1), g = 40 + y * 120 / (h - 1), b = ((x ^ y) & 8) ? 150 : 90;
      uint32_t v = Rgb(fmt, r, g, b);
      std::memcpy(m->pixels + size_t(y0 + y) * m->base->pitch + size_t(x0 + x) * (fmt ? 4 : 2), &v,
                  fmt ? 4 : 2);
    }
}

class GoldenSheets : public SoftTest {
 protected:
  void Check(const MEMIMG* m, const std::string& name) {
    // Compare returns an empty string on a match; otherwise the string describes the difference
    // and is printed with the failure.
    std::string path = std::string(QV_TEST_DATA) + "/golden/" + name + ".png";
    std::string diff = golden::Compare(path, ToRgb(m));
    EXPECT_TRUE(diff.empty()) << diff;
  }
};

TEST_F(GoldenSheets, PrimitivesInEveryBlendMode) {
  const int cell = 64;
  for (int fmt = 0; fmt < 2; fmt++) {
    MEMIMG* sheet = Make(cell * 4, cell * 4, fmt);
    for (int mode = 0; mode < 16; mode++) {
      // Modes fill a 4 x 4 grid of cells, so mode 6 is drawn at x0 128, y0 64.
      int x0 = (mode % 4) * cell, y0 = (mode / 4) * cell;
      Background(sheet, fmt, x0, y0, cell, cell);
      // Clipping to the cell keeps shapes that overhang it, such as the corner circle, out of
      // neighbouring cells.
      SetArea(x0, y0, x0 + cell, y0 + cell);
      SetMemImgBlendMode(mode, 170);
      SetMemImgDrawBright(0xFFFFFF);
      int box[4] = {x0 + 4, y0 + 4, x0 + 28, y0 + 20};
      DrawFillBoxMemImg(sheet, box, Rgb(fmt, 255, 200, 40));
      MemImgLine outline[4] = {{x0 + 32, y0 + 4, x0 + 59, y0 + 4, Rgb(fmt, 255, 255, 255), 0},
                               {x0 + 59, y0 + 4, x0 + 59, y0 + 19, Rgb(fmt, 255, 255, 255), 0},
                               {x0 + 59, y0 + 19, x0 + 32, y0 + 19, Rgb(fmt, 255, 255, 255), 0},
                               {x0 + 32, y0 + 19, x0 + 32, y0 + 4, Rgb(fmt, 255, 255, 255), 0}};
      DrawLineSetMemImg(sheet, outline, 4);
      DrawLineMemImg(sheet, x0 + 2, y0 + 62, x0 + 62, y0 + 24, Rgb(fmt, 0, 255, 255));
      DrawCircleMemImg(sheet, x0 + 14, y0 + 36, 9, Rgb(fmt, 255, 64, 64), 1);
      DrawCircleMemImg(sheet, x0 + 14, y0 + 36, 12, Rgb(fmt, 64, 64, 255), 0);
      DrawOvalMemImg(sheet, x0 + 44, y0 + 34, 14, 6, Rgb(fmt, 80, 255, 80), 1);
      DrawOvalMemImg(sheet, x0 + 44, y0 + 34, 17, 9, Rgb(fmt, 255, 255, 255), 0);
      // This brightness applies only to the triangle and the row of pixels. It is reset to white
      // before the corner circle.
      SetMemImgDrawBright(0xC0FFA0);
      MemImgVertex tri[3] = {{x0 + 30, y0 + 44, 0, 0}, {x0 + 60, y0 + 50, 0, 0}, {x0 + 40, y0 + 63, 0, 0}};
      DrawTriangleMemImg(sheet, nullptr, tri, 0, nullptr, Rgb(fmt, 255, 255, 255));
      for (int i = 0; i < 8; i++) DrawPixelMemImg(sheet, x0 + 4 + 3 * i, y0 + 58, Rgb(fmt, 255, 255, 255));
      // A circle running off the cell edge: clipped to the area.
      SetMemImgDrawBright(0xFFFFFF);
      // The circle is centred 4 pixels inside the cell's corner with radius 8, so the area cuts
      // off three quarters of it.
      DrawCircleMemImg(sheet, x0 + cell - 4, y0 + cell - 4, 8, Rgb(fmt, 255, 0, 255), 1);
    }
    Check(sheet, fmt ? "primitives_32" : "primitives_16");
  }
}

// The three source kinds of one depth, 24 x 24, with a keyed stripe, an
// alpha ramp with fully transparent and opaque parts, and a blend image.
struct TransferSources {
  MEMIMG plain{}, palette{}, alpha{}, blend{};
  ~TransferSources() {
    ReleaseMemImg(&plain);
    ReleaseMemImg(&palette);
    ReleaseMemImg(&alpha);
    ReleaseMemImg(&blend);
  }
};

// All four sources are filled from 24 x 24 data. The plain source has a white frame on row 0 and
// column 0 so mirroring and rotation can be seen.
void BuildTransferSources(int fmt, TransferSources* s) {
  const int n = 24;
  BASEIMAGE rgb{}, argb{}, pal{};
  CreateXRGB8BaseImage(n, n, &rgb);
  CreateARGB8BaseImage(n, n, &argb);
  SetPal8ColorFormat(&pal.format);
  std::vector<uint8_t> idx(n * n);
  pal.width = pal.height = n;
  pal.pitch = n;
  pal.pixels = idx.data();
  for (int i = 0; i < 16; i++) {
    pal.format.palette[i][0] = uint8_t(i * 16);
    pal.format.palette[i][1] = uint8_t(255 - i * 12);
    pal.format.palette[i][2] = uint8_t((i & 3) * 80);
  }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      bool key = x >= 9 && x < 13;  // vertical stripe in the key colour
      uint32_t c = key ? 0x00FF00FF : uint32_t((x * 10) << 16 | (y * 10) << 8 | (255 - x * 8));
      if (x == 0 || y == 0) c = 0x00FFFFFF;  // a frame marks the top-left corner
      std::memcpy(static_cast<uint8_t*>(rgb.pixels) + y * rgb.pitch + 4 * x, &c, 4);
      // Alpha is 0 for x below 4, 255 from x 20, and (x - 4) * 16 in between; x = 10 gives 96.
      uint32_t a = x < 4 ? 0 : x >= 20 ? 255 : uint32_t((x - 4) * 16);
      uint32_t ca = uint32_t(255 - y * 8) << 16 | uint32_t(y * 8) << 8 | 200 | a << 24;
      std::memcpy(static_cast<uint8_t*>(argb.pixels) + y * argb.pitch + 4 * x, &ca, 4);
      // Other indices, (x / 3 + y / 6) % 15, stay within 0..14, so only the stripe uses index 15,
      // the palette source's key.
      idx[y * n + x] = key ? 15 : uint8_t((x / 3 + y / 6) % 15);
    }
  // 0xF81F is the 565 form of 0x00FF00FF, so both depths key out the same stripe.
  uint32_t keyPixel = fmt ? 0x00FF00FF : 0xF81F;
  CreateMemImg(&s->plain, n, n, -1, keyPixel, fmt, 0, 0, 1, nullptr);
  BaseImageToMemImg(&rgb, nullptr, &s->plain, 0, 0, n, n, 0, 0, 0);
  CreateMemImg(&s->palette, n, n, -1, 15, fmt, 1, 0, 1, nullptr);
  BaseImageToMemImg(&pal, nullptr, &s->palette, 0, 0, n, n, 0, 0, 0);
  CreateMemImg(&s->alpha, n, n, -1, 0, fmt, 0, 1, 1, nullptr);
  BaseImageToMemImg(&argb, nullptr, &s->alpha, 0, 0, n, n, 0, 0, 0);
  CreateMemImg(&s->blend, n, n, -1, 0, 2, 0, 0, 0, nullptr);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) s->blend.pixels[y * s->blend.base->pitch + x] = uint8_t((x + y) * 255 / 46);
  ReleaseBaseImage(&rgb);
  ReleaseBaseImage(&argb);
}

TEST_F(GoldenSheets, TransferMembersOverEachSourceKind) {
  const int cell = 40;
  struct ModeCase {
    int mode, param;
    const char* name;
  } modes[] = {{0, 255, "none"}, {1, 150, "alpha"}, {2, 255, "add"}, {3, 200, "sub"}};
  // This blend threshold stays in force for every sheet, and it affects only the cells drawn
  // through the blend image.
  SetMemImgBlendGraphParam(128, 128);
  for (int fmt = 0; fmt < 2; fmt++) {
    TransferSources s;
    BuildTransferSources(fmt, &s);
    const MEMIMG* kinds[3] = {&s.plain, &s.palette, &s.alpha};
    for (const ModeCase& mc : modes) {
      // Columns: kind x trans x {plain, bright, blend image}; rows: members.
      const int columns = 18, rows = 7;
      MEMIMG* sheet = Make(cell * columns, cell * rows, fmt);
      for (int row = 0; row < rows; row++)
        for (int col = 0; col < columns; col++) {
          int x0 = col * cell, y0 = row * cell;
          Background(sheet, fmt, x0, y0, cell, cell);
          SetArea(x0, y0, x0 + cell, y0 + cell);
          const MEMIMG* src = kinds[col / 6];
          int trans = col / 3 % 2;
          int variant = col % 3;
          SetMemImgBlendMode(mc.mode, mc.param);
          SetMemImgDrawBright(variant == 1 ? 0xFF8040 : 0xFFFFFF);
          const MEMIMG* blend = variant == 2 ? &s.blend : nullptr;
          int cx = x0 + cell / 2, cy = y0 + cell / 2;
          switch (row) {
            case 0: DrawMemImg(sheet, src, x0 + 8, y0 + 8, trans, blend); break;
            case 1: {
              int r[4] = {x0 + 2, y0 + 4, x0 + 38, y0 + 30};
              DrawExtendMemImg(sheet, src, r, trans, blend);
              break;
            }
            case 2: {
              // Giving the corners in reverse order on both axes mirrors the image both ways.
              int r[4] = {x0 + 34, y0 + 36, x0 + 6, y0 + 14};  // mirrored both ways
              DrawExtendMemImg(sheet, src, r, trans, blend);
              break;
            }
            case 3: DrawRotateMemImg(sheet, src, cx, cy, 0.6f, 1.2f, trans, 0, blend); break;
            case 4: DrawRotateMemImg(sheet, src, cx, cy, -0.4f, 0.8f, trans, 1, blend); break;
            case 5: {
              int q[8] = {x0 + 6, y0 + 4, x0 + 34, y0 + 10, x0 + 2, y0 + 36, x0 + 38, y0 + 30};
              DrawQuadMemImg(sheet, src, q, trans, blend);
              break;
            }
            default: {
              // Corner fields of 24 reach the source's full 24-pixel size along each edge.
              MemImgVertex v[3] = {{x0 + 4, y0 + 4, 0, 0}, {x0 + 36, y0 + 8, 24, 0}, {x0 + 12, y0 + 36, 0, 24}};
              DrawTriangleMemImg(sheet, src, v, trans, blend, 0);
              break;
            }
          }
        }
      // Each mode and depth is checked against its own golden file, for example transfers_add_16.
      Check(sheet, std::string("transfers_") + mc.name + (fmt ? "_32" : "_16"));
    }
  }
}

}  // namespace
