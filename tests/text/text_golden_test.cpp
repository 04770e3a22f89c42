// Text drawn through the public calls on a headless engine, compared with
// golden images (looked at once by eye, then compared exactly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

#include "../support/golden_png.h"
#include "engine/graphics/drawstate.h"
#include "engine/soft/memimg.h"
#include "platform/text.h"
#include "qvlib.h"

namespace {

std::string Sjis(const char* utf8) { return PlatUtf8ToCp932(utf8); }

const char* const kRules[][2] = {
    {"0", "目的"}, {"16", "正方形の頂点を構成する"}, {"32", "ように石を置くことだ."},
    {"64", "ルール"}, {"80", "交互に石を置くまたは行"}, {"96", "（列）を入れ替えて目的"},
    {"112", "に沿った形を作れば勝ち."}, {"128", "先手の黒は行, 後手の白"},
    {"144", "は列を入れ替えることが"}, {"160", "できるぞ."}, {"176", "ただし, 入れ替えても変"},
    {"192", "化しない場合は入れ替え"}, {"208", "できないから注意だ."}, {"240", "操作方法"},
    {"256", "矢印キーで移動"}, {"272", "Zキーで選択"}, {"288", "Xキーでモードチェンジ"},
};

// The screen as 8-bit RGB, 16-bit channels widened by bit replication.
golden::RgbImage GrabScreen(int x, int y, int w, int h) {
  MEMIMG* screen = GetScreenMemImage();
  golden::RgbImage img;
  img.width = w;
  img.height = h;
  img.rgb.resize(static_cast<size_t>(w) * h * 3);
  bool is16 = screen->base->formatIndex == MEMIMG_FORMAT_R5G6B5;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint8_t* p = screen->pixels + (y + j) * screen->base->pitch + (x + i) * (is16 ? 2 : 4);
      unsigned char* o = &img.rgb[(static_cast<size_t>(j) * w + i) * 3];
      if (is16) {
        unsigned v = p[0] | (p[1] << 8);
        unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        o[0] = static_cast<unsigned char>((r << 3) | (r >> 2));
        o[1] = static_cast<unsigned char>((g << 2) | (g >> 4));
        o[2] = static_cast<unsigned char>((b << 3) | (b >> 2));
      } else {
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
      }
    }
  return img;
}

// Checks that do not come from the golden images: colours and places that
// follow from the drawing rules alone.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb At(const golden::RgbImage& img, int x, int y) {
  const unsigned char* p = &img.rgb[(static_cast<size_t>(y) * img.width + x) * 3];
  return {p[0], p[1], p[2]};
}

// A colour as the screen of the given depth stores and widens it.
Rgb OnScreen(int bits, int r, int g, int b) {
  if (bits != 16) return {r, g, b};
  int r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string GoldenPath(const std::string& name) {
  return std::string(QV_TEST_DATA) + "/golden/" + name + ".png";
}

class TextGolden : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setenv("QV_PLATFORM", "headless", 1);
    SetLogOutputEnabled(0);
    ChangeWindowMode(1);
    SetScreenMode(640, 480, GetParam(), 60);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
    ClearScreen(nullptr);
  }
  void TearDown() override { EndEngine(); }
  std::string Name(const char* base) const { return base + std::to_string(GetParam()); }
};

TEST_P(TextGolden, RulesPanel) {
  SetDefaultFontType(FONT_TYPE_EDGE);
  DrawRect(400, 40, 640, 360, MakeColor(40, 110, 60), 1);   // a backdrop shows the edge
  for (const auto& line : kRules)
    PrintText(420, 55 + std::atoi(line[0]), Sjis(line[1]).c_str(), MakeColor(255, 255, 255),
              MakeColor(0, 0, 0));
  golden::RgbImage shot = GrabScreen(400, 40, 240, 320);
  EXPECT_EQ(golden::Compare(GoldenPath(Name("rules_panel_")), shot), "");

  // An edged font under an opaque blend writes only the text and edge
  // colours, and every text pixel is bordered left, right, above and below
  // by text or edge, never by the backdrop.
  const int bits = GetParam();
  const Rgb white = OnScreen(bits, 255, 255, 255), black{0, 0, 0};
  const Rgb green = OnScreen(bits, 40, 110, 60);
  int text = 0;
  for (int y = 1; y + 1 < shot.height; ++y)
    for (int x = 1; x + 1 < shot.width; ++x) {
      Rgb c = At(shot, x, y);
      ASSERT_TRUE(c == white || c == black || c == green) << x << "," << y;
      if (!(c == white)) continue;
      ++text;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_FALSE(At(shot, x + dx, y + dy) == green) << x << "," << y;
    }
  EXPECT_GT(text, 1000);
  // Each line's text stays near its own 16-pixel band: nothing is drawn in
  // the middle of the gap the layout leaves between offsets 208 and 240.
  for (int y = 15 + 208 + 22; y < 15 + 240 - 2; ++y)
    for (int x = 0; x < shot.width; ++x) ASSERT_TRUE(At(shot, x, y) == green) << x << "," << y;
}

TEST_P(TextGolden, FourFontTypes) {
  DrawRect(0, 0, 320, 120, MakeColor(60, 60, 140), 1);
  for (int type = 0; type < 4; ++type) {
    SetDefaultFontType(type);
    PrintText(8, 8 + type * 26, Sjis("Type 型 あいう ABC 123").c_str(), MakeColor(255, 220, 0),
              MakeColor(0, 0, 0));
  }
  golden::RgbImage shot = GrabScreen(0, 0, 320, 120);
  EXPECT_EQ(golden::Compare(GoldenPath(Name("font_types_")), shot), "");

  // Plain and edged rows hold only the backdrop, the text colour and (edged)
  // black; the anti-aliased rows add coverage levels in between, and
  // without an edge even the top level stays short of the full colour.
  const int bits = GetParam();
  const Rgb yellow = OnScreen(bits, 255, 220, 0), back = OnScreen(bits, 60, 60, 140);
  for (int type = 0; type < 4; ++type) {
    int full = 0, between = 0, edge = 0;
    for (int y = 8 + type * 26; y < 8 + type * 26 + 20; ++y)
      for (int x = 0; x < 320; ++x) {
        Rgb c = At(shot, x, y);
        if (c == yellow) ++full;
        else if (c == Rgb{0, 0, 0}) ++edge;
        else if (!(c == back)) ++between;
      }
    if (type & FONT_TYPE_ANTIALIAS) {
      EXPECT_GT(between, 100) << type;
      if (type == FONT_TYPE_ANTIALIAS) {
        EXPECT_EQ(full, 0);   // no level reaches 255
      }
      continue;
    }
    EXPECT_GT(full, 100) << type;
    EXPECT_EQ(edge > 0, type == FONT_TYPE_EDGE) << type;
    EXPECT_EQ(between, 0) << type;
  }
}

TEST_P(TextGolden, PromptUnderHalfAlpha) {
  DrawRect(200, 330, 440, 390, MakeColor(200, 80, 80), 1);
  SetBlendMode(BLEND_ALPHA, 127);
  SetDefaultFontType(FONT_TYPE_EDGE);
  SetDefaultFontSize(20);
  PrintText(238, 350, "PRESS Z KEY", MakeColor(0, 0, 0), MakeColor(172, 172, 172));
  SetBlendMode(BLEND_NONE, 0);
  SetDefaultFontSize(16);
  golden::RgbImage shot = GrabScreen(200, 330, 240, 60);
  EXPECT_EQ(golden::Compare(GoldenPath(Name("press_z_")), shot), "");

  // Half transparent, edge included: no pixel is the text's or the edge's
  // own colour; each is the backdrop, or black or grey mixed half with it.
  const int bits = GetParam();
  const Rgb red = OnScreen(bits, 200, 80, 80);
  const Rgb halfBlack{red.r * 128 / 255, red.g * 128 / 255, red.b * 128 / 255};
  const Rgb halfGrey{(172 * 127 + red.r * 128) / 255, (172 * 127 + red.g * 128) / 255,
                     (172 * 127 + red.b * 128) / 255};
  int text = 0, edge = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      Rgb c = At(shot, x, y);
      if (c == red) continue;
      if (Near(c, halfBlack, 9)) ++text;
      else if (Near(c, halfGrey, 9)) ++edge;
      else ADD_FAILURE() << x << "," << y << ": " << c.r << " " << c.g << " " << c.b;
    }
  EXPECT_GT(text, 100);
  EXPECT_GT(edge, text / 2);
}

TEST_P(TextGolden, LongMixedStringIsDrawnWhole) {
  std::string text;
  while (text.size() < 300) text += Sjis("Quadrix 四目 ");
  ASSERT_GT(text.size(), 256u);
  SetDrawArea(0, 0, 640, 480);
  int width = PrintText(0, 200, text.c_str(), MakeColor(255, 255, 255), 0);
  EXPECT_GT(width, 640);   // far wider than the screen: clipped, not cut short
  golden::RgbImage shot = GrabScreen(0, 196, 640, 24);
  EXPECT_EQ(golden::Compare(GoldenPath(Name("long_string_")), shot), "");
  // Drawn to the screen's right edge: text in the last 40 columns.
  int lit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 600; x < 640; ++x) lit += !(At(shot, x, y) == Rgb{0, 0, 0});
  EXPECT_GT(lit, 20);
}

TEST_P(TextGolden, VerticalLayoutIsRefusedAndDrawsNothing) {
  golden::RgbImage before = GrabScreen(0, 0, 64, 64);
  EXPECT_EQ(DrawStringWithFont(10, 10, "AB", MakeColor(255, 255, 255), GetDefaultFontHandle(), 0, 1),
            -1);
  EXPECT_EQ(GrabScreen(0, 0, 64, 64).rgb, before.rgb);
  EXPECT_GT(DrawStringWithFont(10, 10, "AB", MakeColor(255, 255, 255), GetDefaultFontHandle(), 0, 0),
            0);
}

TEST_P(TextGolden, EmptyStringAndBadHandle) {
  EXPECT_EQ(PrintText(0, 0, "", MakeColor(255, 255, 255), 0), 0);
  int h = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(h, 0);
  DeleteFontHandle(h);
  EXPECT_EQ(DrawStringWithFont(0, 0, "A", MakeColor(255, 255, 255), h, 0, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Depths, TextGolden, ::testing::Values(16, 32),
                         [](const auto& info) { return "bits" + std::to_string(info.param); });

}  // namespace
