// Drawable images through the public calls: what is drawn into one and then
// onto the screen looks the same on both renderers, the channel settings pick
// the device's storage and survive a round trip through it, and the filter
// self-test of the graphics start.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/hwfilter.h"
#include "gpu_engine_fixture.h"
#include "platform/text.h"

namespace {

// The log of what runs while it is alive, written into a scratch folder.
class LogCapture {
 public:
  LogCapture() { SetLogFolder(dir_.str().c_str()); }
  ~LogCapture() {
    SetLogOutputEnabled(0);
    SetLogFolder("");
  }
  std::string Text() const {
    std::ifstream in(dir_.str() + "/Log.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return PlatCp932ToUtf8(ss.str().c_str());
  }

 private:
  qvtest::ScratchFolder dir_{"drawable_log"};
};

// Primitives drawn into a drawable image (plain, clipped and blended), then
// the image drawn onto a grey screen opaque, with transparency and blended.
void DrawableScene() {
  const int img = MakeDrawableImage(64, 48, 0);
  ASSERT_GE(img, 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(img, &w, &h), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  ASSERT_EQ(SelectDrawScreen(img), 0);
  ClearScreen(nullptr);
  DrawRect(4, 4, 40, 30, MakeColor(200, 60, 20), 1);
  DrawRect(20, 10, 60, 44, MakeColor(30, 90, 250), 0);
  SetDrawArea(0, 0, 32, 48);
  DrawRect(0, 42, 64, 48, MakeColor(0, 200, 0), 1);   // cut at x 32
  SetDrawArea(0, 0, 64, 48);
  SetBlendMode(BLEND_ALPHA, 96);
  DrawRect(10, 20, 50, 40, MakeColor(250, 250, 120), 1);
  SetBlendMode(BLEND_NONE, 0);
  ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
  DrawRect(0, 0, 640, 480, MakeColor(70, 70, 70), 1);
  DrawImage(10, 10, img, 0);
  DrawImage(100, 10, img, 1);   // the cleared (black) pixels stay grey
  SetBlendMode(BLEND_ALPHA, 128);
  DrawImage(200, 10, img, 0);
  SetBlendMode(BLEND_NONE, 0);
  DeleteImage(img);
}

TEST(DrawableImage, DrawnIntoAndShownItLooksTheSameOnBothRenderers) {
  const RgbImage soft = SoftwareFrame(DrawableScene, 32);
  GpuOn on(32);
  REQUIRE_GPU(on);
  DrawableScene();
  const RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  // The two unblended copies are exact outside the rectangle blended inside
  // the image (screen rows 30-49); blending is within 2 everywhere.
  for (int x : {10, 100}) {
    EXPECT_EQ(CountDifferent(soft, gpu, x, 10, x + 64, 30, 0), 0) << "copy at " << x;
    EXPECT_EQ(CountDifferent(soft, gpu, x, 50, x + 64, 58, 0), 0) << "copy at " << x;
  }
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 640, 480, 2), 0);
  EXPECT_EQ(At(gpu, 10 + 40, 10 + 44), 0x000000u);   // the green bar was cut
  EXPECT_EQ(At(gpu, 100 + 40, 10 + 44), 0x464646u);  // black is transparent with trans
}

// Deleting the current target leaves drawing on the front screen; a bad
// size or a missing engine gives no image; an image with alpha takes
// drawing on the device only.
template <class On>
void ExpectTargetRules(On& on, bool alphaTargetAllowed) {
  (void)on;
  EXPECT_EQ(MakeDrawableImage(0, 8, 0), -1);
  EXPECT_EQ(MakeDrawableImage(8, -1, 0), -1);
  const int img = MakeDrawableImage(30, 20, 0);
  ASSERT_GE(img, 0);
  ASSERT_EQ(SelectDrawScreen(img), 0);
  EXPECT_EQ(GetDrawScreen(), img);
  DrawRect(0, 0, 30, 20, MakeColor(255, 0, 0), 1);
  ASSERT_EQ(DeleteImage(img), 0);
  EXPECT_EQ(GetDrawScreen(), TARGET_FRONT);
  EXPECT_EQ(GetImageSize(img, nullptr, nullptr), -1);
  EXPECT_EQ(DrawRect(0, 0, 4, 4, MakeColor(0, 255, 0), 1), 0);   // drawing goes on
  const int alpha = MakeDrawableImage(16, 16, 1);
  ASSERT_GE(alpha, 0);
  EXPECT_EQ(SelectDrawScreen(alpha), alphaTargetAllowed ? 0 : -1);
  DeleteImage(alpha);
}

TEST(DrawableImage, DeletingTheTargetFallsBackToTheFrontScreen) {
  EXPECT_EQ(MakeDrawableImage(8, 8, 0), -1);   // not started
  {
    GraphicsOn on(32);
    ExpectTargetRules(on, false);
  }
  GpuOn on(32);
  REQUIRE_GPU(on);
  ExpectTargetRules(on, true);
}

TEST(DrawableImage, ChannelSettingsAreCheckedAndResetWithTheDrawSettings) {
  GraphicsOn on(32);
  const int bad[][3] = {{3, 8, 0}, {1, 12, 0}, {-1, 0, 0}, {5, 16, 1}, {1, 64, 1}};
  for (const auto& b : bad)
    EXPECT_EQ(SetDrawableImageChannels(b[0], b[1], b[2]), -1) << b[0] << " " << b[1];
  ASSERT_EQ(SetDrawableImageChannels(2, 16, 1), 0);
  EXPECT_EQ(SetDrawableImageChannels(7, 0, 0), -1);   // refused: the setting stays
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.ChannelBits, 16);
  EXPECT_EQ(s.ChannelFloat, 1);
  EXPECT_EQ(SetDrawableImageDepth(0), 0);
  // The software renderer keeps its own format: the image takes drawing.
  const int img = MakeDrawableImage(8, 8, 0);
  ASSERT_GE(img, 0);
  EXPECT_EQ(SelectDrawScreen(img), 0);
  SelectDrawScreen(TARGET_BACK);
  ResetDrawSettings();
  GetImageCreateSettings(&s);
  EXPECT_EQ(s.Channels, 0);
  EXPECT_EQ(s.ChannelBits, 0);
  EXPECT_EQ(s.ChannelFloat, 0);
  EXPECT_EQ(s.DepthSurface, 1);
}

// Channel k (memory order, red first) of a read-back pixel, 0..1.
double Channel(const BASEIMAGE& img, int x, int k, GpuFormat format) {
  const uint8_t* px = static_cast<const uint8_t*>(img.pixels) + x * img.format.pixelBytes;
  if (img.format.channelCount == 0) {
    uint32_t v = 0, c[4] = {0, 0, 0, 0};
    std::memcpy(&v, px, img.format.pixelBytes);
    PixelToColor(&img.format, v, &c[0], &c[1], &c[2], &c[3]);
    return c[k] / 255.0;
  }
  const int bytes = img.format.channelBits / 8;
  const uint8_t* p = px + k * bytes;
  if (img.format.floatFlag && bytes == 4) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  if (img.format.floatFlag) {   // half float
    const uint16_t hbits = static_cast<uint16_t>(p[0] | p[1] << 8);
    const int e = (hbits >> 10) & 31, m = hbits & 1023;
    return e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
  }
  if (bytes == 2) return (p[0] | p[1] << 8) / 65535.0;
  if (format == GPU_FMT_V8U8) return static_cast<int8_t>(p[0]) / 127.0;
  return p[0] / 255.0;
}

TEST(DrawableImage, ChannelSettingsPickTheKindAndRoundTripThroughTheDevice) {
  // A 16-bit screen (full screen: a window takes the desktop's 32 bits):
  // an integer two-channel image of 8 bits stays 8 bits (on a 32-bit
  // screen the screen's depth asks for 16).
  GpuOn on(16, 640, 480, 0, 0);
  REQUIRE_GPU(on);
  struct Case { int channels, bits, isFloat, kind; };
  const Case cases[] = {
      {0, 0, 0, 13},  {1, 8, 0, 17},  {1, 16, 0, 18}, {1, 0, 0, 18},  {1, 16, 1, 19},
      {1, 32, 1, 20}, {2, 8, 0, 21},  {2, 16, 0, 22}, {2, 16, 1, 23}, {2, 32, 1, 24},
      {4, 16, 0, 14}, {4, 16, 1, 15}, {4, 32, 1, 16},
  };
  // The colour as the device receives it from a 16-bit colour value.
  const unsigned color = MakeColor(128, 64, 192);
  int r, g, b;
  SplitColor(color, &r, &g, &b);
  const double drawn[4] = {r / 255.0, g / 255.0, b / 255.0, 1.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits"
                                    << (c.isFloat ? " float" : ""));
    ASSERT_EQ(SetDrawableImageChannels(c.channels, c.bits, c.isFloat), 0);
    const int img = MakeDrawableImage(6, 5, 0);
    ASSERT_GE(img, 0);
    EXPECT_EQ(GetGraphHandle(img)->Master->Kind, c.kind);
    const GpuFormat format = FormatTable[c.kind];
    ASSERT_EQ(SelectDrawScreen(img), 0);
    DrawRect(1, 1, 5, 4, color, 1);
    const int rect[4] = {0, 2, 6, 3};
    BASEIMAGE row;
    ASSERT_EQ(LockDrawScreen(rect, &row, img, 1, 0), 0) << GpuFormatName(format);
    const int stored = row.format.channelCount ? row.format.channelCount
                                               : (row.format.alphaWidth ? 4 : 3);
    const double tolerance = format == GPU_FMT_V8U8 ? 1.0 / 127 : 1.0 / 255;
    for (int k = 0; k < stored; ++k) {
      EXPECT_NEAR(Channel(row, 0, k, format), 0.0, tolerance) << GpuFormatName(format) << " " << k;
      EXPECT_NEAR(Channel(row, 2, k, format), drawn[k], tolerance) << GpuFormatName(format) << " " << k;
    }
    UnlockDrawScreen();
    SelectDrawScreen(TARGET_BACK);
    DeleteImage(img);
  }
}

TEST(DrawableImage, TheDepthSettingDecidesWhetherTheImageHasItsOwnDepthBuffer) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  const int withDepth = MakeDrawableImage(16, 16, 0);
  ASSERT_EQ(SetDrawableImageDepth(0), 0);
  const int without = MakeDrawableImage(16, 16, 0);
  ASSERT_GE(withDepth, 0);
  ASSERT_GE(without, 0);
  EXPECT_NE(GetGraphHandle(withDepth)->Master->TexCells[0].Depth, nullptr);
  EXPECT_EQ(GetGraphHandle(without)->Master->TexCells[0].Depth, nullptr);
  // Either takes drawing.
  for (int img : {withDepth, without}) {
    ASSERT_EQ(SelectDrawScreen(img), 0);
    DrawRect(2, 2, 6, 6, MakeColor(10, 200, 30), 1);
    EXPECT_EQ(At(ReadBack(img), 3, 3), 0x0AC81Eu);
  }
}

TEST(DrawableImage, AKindWithoutAFormatLogsAndGivesNoImage) {
  LogCapture log;
  GpuOn on(32, 640, 480, 1);
  REQUIRE_GPU(on);
  const GpuFormat saved = FormatTable[20];
  FormatTable[20] = GPU_FMT_UNKNOWN;   // as on a device with no 32-bit float target
  SetDrawableImageChannels(1, 32, 1);
  EXPECT_EQ(MakeDrawableImage(8, 8, 0), -1);
  FormatTable[20] = saved;
  SetDrawableImageChannels(1, 16, 1);
  EXPECT_GE(MakeDrawableImage(8, 8, 0), 0);   // other kinds are unaffected
  EXPECT_NE(log.Text().find("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした"),
            std::string::npos);
}

TEST(FilterSelfTest, ShadersThatInvertPassAndAnythingElseIsTurnedAway) {
  const struct {
    const char* shader;   // made in the inverting filter's place; null: the filter
    int usable;
    const char* line;
  } cases[] = {
      {nullptr, 1, "フィルター処理の自己診断に成功しました"},
      // Compiles and draws, but copies instead of inverting.
      {"ps_blend0_type0_igcolor0_igtalpha1.pso", 0,
       "フィルター処理の自己診断で座標(0,0)の色が 204,168,80 になりました(正しくは 51,87,175)"},
      {"ps_filter_none.pso", 0, "フィルター用シェーダーが作成できなかったため"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shader ? c.shader : "inverting filter");
    SetInvertFilterShaderForTest(c.shader);
    LogCapture log;
    {
      GpuOn on(32, 640, 480, 1);
      SetInvertFilterShaderForTest(nullptr);
      REQUIRE_GPU(on);
      EXPECT_EQ(FilterShadersUsable(), c.usable);
    }
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
  }
  GraphicsOn soft(32);
  EXPECT_EQ(FilterShadersUsable(), 0);
}

}  // namespace
