// Textures the device keeps as the file gave them: DXTn blocks uploaded
// without decoding, mip chains from DDS files or asked for by the program,
// sampled with the mip filter of draw mode 2, and both refilled after a
// lost device. The software renderer (which decodes) is the reference.
// Runs on an EGL context (Mesa's software rasterizer); skips without one.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwbatch.h"
#include "engine/graphics/hwimage.h"
#include "engine/graphics/hwscreen.h"
#include "gpu_engine_fixture.h"
#include "platform/text.h"
#include "tests/support/scratch.h"

namespace {

void Put32(std::vector<uint8_t>* v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) (*v)[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A DDS file: the 128-byte header and `data`. fourCC null makes an
// A8R8G8B8 file; mips > 0 sets the mip count with its flags and caps.
std::vector<uint8_t> DdsFile(const char* fourCC, int w, int h, int mips,
                             const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 'D', f[1] = 'D', f[2] = 'S', f[3] = ' ';
  const size_t hd = 4;   // header fields start after the magic
  Put32(&f, hd + 0, 124);
  Put32(&f, hd + 4, 0x1007 | (mips > 0 ? 0x20000 : 0));
  Put32(&f, hd + 8, static_cast<uint32_t>(h));
  Put32(&f, hd + 12, static_cast<uint32_t>(w));
  Put32(&f, hd + 24, static_cast<uint32_t>(mips));
  Put32(&f, hd + 72, 32);
  if (fourCC) {
    Put32(&f, hd + 76, 0x4);
    f[hd + 80] = fourCC[0], f[hd + 81] = fourCC[1], f[hd + 82] = fourCC[2], f[hd + 83] = fourCC[3];
  } else {
    Put32(&f, hd + 76, 0x41);
    Put32(&f, hd + 84, 32);
    Put32(&f, hd + 88, 0xFF0000);
    Put32(&f, hd + 92, 0xFF00);
    Put32(&f, hd + 96, 0xFF);
    Put32(&f, hd + 100, 0xFF000000);
  }
  Put32(&f, hd + 104, 0x1000 | (mips > 0 ? 0x400008 : 0));
  f.resize(128 + data.size());
  if (!data.empty()) std::memcpy(f.data() + 128, data.data(), data.size());
  return f;
}

// Endpoint colours whose channels are all 0 or full, so every decoder
// expands and interpolates them to the same bytes (0, 85, 170, 255).
const uint16_t kEndpoints[8] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xFFFF, 0x0000};

// The colour half of a block: 4-colour mode (c0 > c1) with every index,
// or for DXT1 block 5 the 3-colour mode (c0 <= c1) with indices 0, 1 and
// 3 (transparent). Its endpoints are black: the engine's decoder gives the
// transparent pixels the endpoints' average colour, the device's S3TC
// decoder black, and only black makes them the same where the image is
// drawn without its alpha.
void ColorBlock(int n, bool dxt1, uint8_t* out) {
  uint16_t c0 = kEndpoints[n % 8], c1 = kEndpoints[(n * 3 + 1) % 8];
  if (c0 == c1) c1 = static_cast<uint16_t>(c0 ^ 0xFFFF);
  bool threeColor = dxt1 && n == 5;
  if (threeColor) c0 = c1 = 0;
  if (!threeColor && c0 < c1) std::swap(c0, c1);
  out[0] = c0 & 0xFF, out[1] = c0 >> 8, out[2] = c1 & 0xFF, out[3] = c1 >> 8;
  uint32_t bits = 0;
  for (int p = 0; p < 16; ++p) {
    uint32_t index = static_cast<uint32_t>(p + n) % 4;
    if (threeColor && index == 2) index = 3;
    bits |= index << (2 * p);
  }
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Level 0 of a w x h DXTn image, every block different.
std::vector<uint8_t> DxtBlocks(int type, int w, int h) {
  const int block = type == 1 ? 8 : 16;
  std::vector<uint8_t> data(static_cast<size_t>(w / 4) * (h / 4) * block);
  for (int n = 0; n < (w / 4) * (h / 4); ++n) {
    uint8_t* b = &data[static_cast<size_t>(n) * block];
    if (type == 3) {   // 4-bit alpha per pixel
      for (int p = 0; p < 16; p += 2)
        b[p / 2] = static_cast<uint8_t>(((p + n) & 15) | ((p + 1 + n * 5) & 15) << 4);
    } else if (type == 5) {   // two alphas, 3-bit indices; odd blocks in 6-value mode
      b[0] = n % 2 ? 40 : 255;
      b[1] = n % 2 ? 220 : 0;
      uint64_t bits = 0;
      for (int p = 0; p < 16; ++p) bits |= static_cast<uint64_t>((p + n) % 8) << (3 * p);
      for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    ColorBlock(n, type == 1, b + block - 8);
  }
  return data;
}

// A DXT1 block of one colour (both endpoints the same, index 0).
void SolidDxt1(uint16_t color, std::vector<uint8_t>* out) {
  const uint8_t b[8] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                        static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), 0, 0, 0, 0};
  out->insert(out->end(), b, b + 8);
}

// Level colours of the 16 x 16 DXT1 mip chain: one solid colour per level.
const uint16_t kLevelColors[5] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF};
uint32_t Rgb565To888(uint16_t c) {
  uint32_t r = (c >> 11) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
  return r << 16 | g << 8 | b;
}

// Level l has max(1, (16 >> l) / 4)^2 blocks, the file's byte count rule
// (a quarter per level, at least 8 bytes) gives the same for DXT1.
std::vector<uint8_t> Dxt1MipChain(int levels) {
  std::vector<uint8_t> data;
  for (int l = 0; l < levels; ++l) {
    int side = std::max(1, (16 >> l) / 4);
    for (int i = 0; i < side * side; ++i) SolidDxt1(kLevelColors[l % 5], &data);
  }
  return data;
}

// A 16 x 16 checker of two colours whose 2 x 2 averages are (100, 80, 120).
uint32_t CheckerAt(int x, int y) { return (x + y) % 2 ? 0x0078F0 : 0xC82800; }
constexpr uint32_t kCheckerAverage = 0x645078;

std::vector<uint8_t> CheckerArgb() {
  std::vector<uint8_t> data;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t c = CheckerAt(x, y) | 0xFF000000u;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
  return data;
}

class Files {
 public:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.str() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Checker(const std::string& name) {
    std::string path = dir_.str() + "/" + name;
    WritePictureFile(path, 16, 16, CheckerAt);
    return path;
  }
  const qvtest::ScratchFolder& dir() const { return dir_; }

 private:
  qvtest::ScratchFolder dir_{"gpu_texture"};
};

GpuFormat TextureFormat(int handle, int* levels = nullptr) {
  GraphHandle* g = GetGraphHandle(handle);
  if (!g || !g->Master->TexCells || !g->Master->TexCells[0].Texture) return GPU_FMT_UNKNOWN;
  int w, h;
  GpuFormat f = GPU_FMT_UNKNOWN;
  PlatGpu().getSurfaceDesc(g->Master->TexCells[0].Surface, &w, &h, &f);
  if (levels) *levels = PlatGpu().getLevelCount(g->Master->TexCells[0].Texture);
  return f;
}

// The whole first texture of the handle drawn shrunk to size x size with
// its top-left at (x, y), so the sampler reads a smaller mip level.
void DrawShrunk(int handle, int x, int y, int size) {
  GraphHandle* g = GetGraphHandle(handle);
  ASSERT_NE(g, nullptr);
  BeginSceneIfNeeded();
  ApplyDrawState(g->Master->TexCells[0].Texture, DSF_IMAGE);
  float x1 = static_cast<float>(x) - 0.5f, y1 = static_cast<float>(y) - 0.5f;
  TexQuad q{x1, y1, x1 + static_cast<float>(size), y1 + static_cast<float>(size), 0, 0, 1, 1};
  ASSERT_EQ(AppendTexturedQuad(q, 0xFFFFFFFF), 0);
}

// Bytes a level lock of the handle's first texture holds (what went up).
std::vector<uint8_t> LevelBytes(int handle, int level, int bytes) {
  GraphHandle* g = GetGraphHandle(handle);
  GpuLockedRect locked;
  std::vector<uint8_t> out;
  if (!g || PlatGpu().lockTexture(g->Master->TexCells[0].Texture, level, &locked, nullptr,
                                  GPU_LOCK_READONLY) != 0)
    return out;
  out.assign(static_cast<uint8_t*>(locked.bits), static_cast<uint8_t*>(locked.bits) + bytes);
  PlatGpu().unlockTexture(g->Master->TexCells[0].Texture, level);
  return out;
}

// The engine's log, written into the test's own folder while it lives.
class LogInto {
 public:
  explicit LogInto(const qvtest::ScratchFolder& dir) : path_(dir.str() + "/Log.txt") {
    saved_ = GetLogFolder();
    SetLogFolder((dir.str() + "/").c_str());
    SetLogOutputEnabled(1);
  }
  ~LogInto() {
    SetLogOutputEnabled(0);
    SetLogFolder(saved_.c_str());
  }
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::string cp932((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return PlatCp932ToUtf8(cp932.c_str());
  }

 private:
  std::string path_, saved_;
};

struct HideCompressed {
  explicit HideCompressed(bool hide) { GpuTestHideCompressedFormats(hide ? 1 : 0); }
  ~HideCompressed() { GpuTestHideCompressedFormats(0); }
};

// What each DXT case draws: the image over a coloured backdrop, opaque
// and with the key, and half outside the screen's left edge.
void DxtScene(const std::string& path) {
  DrawRect(0, 0, 120, 60, MakeColor(40, 90, 160), 1);
  int h = LoadImageFile(path.c_str(), 0);
  ASSERT_GE(h, 0);
  DrawImage(10, 10, h, 0);
  DrawImage(40, 10, h, 1);
  DrawImage(-8, 40, h, 0);
}

TEST(GpuTexture, DxtImagesDrawAsTheSoftwareDecoderDrawsThem) {
  struct Case {
    const char* name;
    int type;           // 1, 3, 5
    bool hideFormat;    // the device offers no DXTn: decoded on load
    int maxTexture;     // forced maximum texture size (0: the device's)
    int tolerance;
  } cases[] = {
      // The device's S3TC decoder may round the 1/3 and 2/3 colours one
      // step the other way; the endpoints themselves come out exact.
      {"dxt1", 1, false, 0, 1},
      {"dxt3", 3, false, 0, 2},       // 4-bit alpha: blended
      {"dxt5", 5, false, 0, 2},       // interpolated alpha rounds per decoder
      {"dxt1 in 4 cells", 1, false, 8, 1},
      {"dxt1 decoded", 1, true, 0, 8},   // into the 16-bit alpha-test kind: 5-bit steps
      {"dxt5 decoded", 5, true, 0, 2},
  };
  Files files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char fourCC[5] = {'D', 'X', 'T', static_cast<char>('0' + c.type), 0};
    std::string path = files.Write(std::string("pic") + fourCC + ".dds",
                                   DdsFile(fourCC, 16, 16, 0, DxtBlocks(c.type, 16, 16)));
    RgbImage soft = SoftwareFrame([&] { DxtScene(path); });
    HideCompressed hide(c.hideFormat);
    if (c.maxTexture) GpuTestSetMaxTextureSize(c.maxTexture);
    GpuOn on(32);
    REQUIRE_GPU(on);
    const GpuFormat own[6] = {GPU_FMT_UNKNOWN, GPU_FMT_DXT1, GPU_FMT_DXT2, GPU_FMT_DXT3,
                              GPU_FMT_DXT4, GPU_FMT_DXT5};
    if (!c.hideFormat && FormatTable[TEXKIND_DXT1 + c.type - 1] != own[c.type])
      GTEST_SKIP() << "this GL has no S3TC";
    DxtScene(path);
    RgbImage gpu = ReadBack();
    ASSERT_EQ(gpu.width, 640);
    EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 120, 60, c.tolerance), 0);
    int h = LoadImageFile(path.c_str(), 0);
    GpuFormat f = TextureFormat(h);
    EXPECT_EQ(GpuFormatIsCompressed(f), c.hideFormat ? 0 : 1) << GpuFormatName(f);
    GraphHandle* g = GetGraphHandle(h);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Master->CellCount, c.maxTexture ? 4 : 1);
  }
}

// Level 0 of a mip chain shows at full size; shrunk to a quarter with
// draw mode 2, level 2 shows: the file's own colour for DXT chains, the
// 2 x 2 averages for chains the engine halves itself.
TEST(GpuTexture, MipLevelsHoldTheirOwnPixelsAndDrawMode2SamplesThem) {
  Files files;
  std::string dxtChain = files.Write("chain.dds", DdsFile("DXT1", 16, 16, 5, Dxt1MipChain(5)));
  // More levels than 16 x 16 has: the texture keeps the 5 it can.
  std::string dxtLong = files.Write("long.dds", DdsFile("DXT1", 16, 16, 9, Dxt1MipChain(9)));
  std::string argbChain = files.Write("argb.dds", DdsFile(nullptr, 16, 16, 3, [] {
    std::vector<uint8_t> d = CheckerArgb();
    d.resize(d.size() + 8 * 8 * 4 + 4 * 4 * 4, 0x11);   // stored levels: not used
    return d;
  }()));
  std::string png = files.Checker("checker.png");
  struct Case {
    const char* name;
    std::string path;
    int requested;      // SetImageMipLevels before the load
    int levels;
    uint32_t level0At00, level2;   // colours
  } cases[] = {
      {"dxt1 chain", dxtChain, 0, 5, Rgb565To888(kLevelColors[0]), Rgb565To888(kLevelColors[2])},
      {"dxt1 count beyond the chain", dxtLong, 0, 5, Rgb565To888(kLevelColors[0]),
       Rgb565To888(kLevelColors[2])},
      {"argb dds chain", argbChain, 0, 3, CheckerAt(0, 0), kCheckerAverage},
      {"png asking for 5", png, 5, 5, CheckerAt(0, 0), kCheckerAverage},
      {"png asking for none", png, 0, 1, CheckerAt(0, 0), CheckerAt(0, 0)},
  };
  GpuOn on(32);
  REQUIRE_GPU(on);
  if (FormatTable[TEXKIND_DXT1] != GPU_FMT_DXT1) GTEST_SKIP() << "this GL has no S3TC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetImageMipLevels(c.requested);
    int h = LoadImageFile(c.path.c_str(), 0);
    SetImageMipLevels(0);
    ASSERT_GE(h, 0);
    int levels = 0;
    TextureFormat(h, &levels);
    EXPECT_EQ(levels, c.levels);
    ClearScreen(nullptr);
    SetDrawMode(0);
    DrawImage(0, 0, h, 0);
    SetDrawMode(2);
    DrawShrunk(h, 40, 0, 4);
    SetDrawMode(0);
    RgbImage frame = ReadBack();
    EXPECT_EQ(At(frame, 0, 0), c.level0At00);
    EXPECT_EQ(At(frame, 1, 0), c.path == png || c.path == argbChain ? CheckerAt(1, 0) : c.level0At00);
    // Every pixel of the shrunk draw is level 2's colour.
    RgbImage want;
    want.width = 640, want.height = 480;
    want.rgb.assign(frame.rgb.size(), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 40; x < 44; ++x) {
        uint8_t* p = &want.rgb[(static_cast<size_t>(y) * 640 + x) * 3];
        p[0] = static_cast<uint8_t>(c.level2 >> 16), p[1] = static_cast<uint8_t>(c.level2 >> 8),
        p[2] = static_cast<uint8_t>(c.level2);
      }
    if (c.levels > 2) {
      EXPECT_EQ(CountDifferent(want, frame, 40, 0, 44, 4, 2), 0);
    }
    DeleteImage(h);
  }
  // A request out of range is refused and keeps the setting; a reset drops it.
  ASSERT_EQ(SetImageMipLevels(5), 0);
  EXPECT_EQ(SetImageMipLevels(-1), -1);
  EXPECT_EQ(SetImageMipLevels(17), -1);
  int kept = LoadImageFile(png.c_str(), 0), keptLevels = 0;
  TextureFormat(kept, &keptLevels);
  EXPECT_EQ(keptLevels, 5);
  ResetDrawSettings();
  int reset = LoadImageFile(png.c_str(), 0), resetLevels = 0;
  TextureFormat(reset, &resetLevels);
  EXPECT_EQ(resetLevels, 1);
  DeleteImage(kept);
  DeleteImage(reset);
}

// Bytes of a DXTn chain as files store it: each level the blocks that
// cover it (at least one), every byte telling its level and place.
std::vector<uint8_t> DxtChainBytes(int type, int w, int h, int levels,
                                   std::vector<size_t>* levelBytes) {
  std::vector<uint8_t> data;
  const int block = type == 1 ? 8 : 16;
  for (int l = 0; l < levels; ++l) {
    int lw = std::max(1, w >> l), lh = std::max(1, h >> l);
    size_t n = static_cast<size_t>((lw + 3) / 4) * ((lh + 3) / 4) * block;
    levelBytes->push_back(n);
    for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(l * 40 + i * 7));
  }
  return data;
}

// What went up per level: DXT levels byte for byte from the file (square
// chains, a strip, 16-byte blocks below 4 x 4); the engine's own levels as
// halvings of level 0, to a single pixel.
TEST(GpuTexture, LevelLocksHoldTheFileBytesAndTheHalvings) {
  struct Case {
    const char* fourCC;
    int width, height, levels;
  } cases[] = {{"DXT1", 16, 16, 5}, {"DXT5", 16, 16, 5}, {"DXT3", 16, 4, 5}, {"DXT1", 32, 8, 6}};
  Files files;
  std::string png = files.Checker("checker.png");
  GpuOn on(32);
  REQUIRE_GPU(on);
  if (FormatTable[TEXKIND_DXT1] != GPU_FMT_DXT1) GTEST_SKIP() << "this GL has no S3TC";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fourCC) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    std::vector<size_t> sizes;
    std::vector<uint8_t> chain = DxtChainBytes(c.fourCC[3] - '0', c.width, c.height, c.levels, &sizes);
    int d = LoadImageFile(
        files.Write("chain.dds", DdsFile(c.fourCC, c.width, c.height, c.levels, chain)).c_str(), 0);
    ASSERT_GE(d, 0);
    int levels = 0;
    EXPECT_TRUE(GpuFormatIsCompressed(TextureFormat(d, &levels)));
    EXPECT_EQ(levels, c.levels);
    size_t at = 0;
    for (int level = 0; level < c.levels; ++level) {
      std::vector<uint8_t> want(chain.begin() + static_cast<ptrdiff_t>(at),
                                chain.begin() + static_cast<ptrdiff_t>(at + sizes[level]));
      EXPECT_EQ(LevelBytes(d, level, static_cast<int>(sizes[level])), want) << "level " << level;
      at += sizes[level];
    }
    DeleteImage(d);
  }
  SetImageMipLevels(5);
  int p = LoadImageFile(png.c_str(), 0);
  SetImageMipLevels(0);
  ASSERT_GE(p, 0);
  ASSERT_EQ(TextureFormat(p), GPU_FMT_A8R8G8B8);
  for (int level = 1; level < 5; ++level) {
    std::vector<uint8_t> px = LevelBytes(p, level, 4);
    ASSERT_EQ(px.size(), 4u);
    uint32_t v = px[0] | px[1] << 8 | px[2] << 16 | static_cast<uint32_t>(px[3]) << 24;
    EXPECT_EQ(v, 0xFF000000u | kCheckerAverage) << "level " << level;
  }
}

// Broken files are refused with the load's log line and leave nothing
// behind; a standard picture never goes into a DXT texture.
TEST(GpuTexture, BrokenDdsFilesAndWrongTransfersAreRefusedAndLogged) {
  Files files;
  std::vector<uint8_t> level0 = DxtBlocks(1, 16, 16);
  std::vector<uint8_t> chain = Dxt1MipChain(5);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"mip count says 5, only level 0 there", DdsFile("DXT1", 16, 16, 5, level0)},
      {"mip count beyond any size", DdsFile("DXT1", 16, 16, 40, chain)},
      {"level 0 cut short", DdsFile("DXT5", 16, 16, 0, std::vector<uint8_t>(100, 7))},
      {"header cut short", [&] {
         std::vector<uint8_t> f = DdsFile("DXT1", 16, 16, 0, level0);
         f.resize(90);
         return f;
       }()},
      {"zero width", DdsFile("DXT1", 0, 16, 0, level0)},
  };
  GpuOn on(32);
  REQUIRE_GPU(on);
  LogInto log(files.dir());
  int before = GetHandleCount(HTYPE_GRAPHIC);
  for (const Case& c : cases) {
    std::string path = files.Write("broken.dds", c.bytes);
    EXPECT_EQ(LoadImageFile(path.c_str(), 0), -1) << c.name;
    EXPECT_EQ(GetHandleCount(HTYPE_GRAPHIC), before) << c.name;
  }
  std::string text = log.Text();
  EXPECT_NE(text.find("右記のグラフィックファイルのロードに失敗しました："), std::string::npos) << text;
  if (FormatTable[TEXKIND_DXT1] != GPU_FMT_DXT1) GTEST_SKIP() << "this GL has no S3TC";
  int d = LoadImageFile(files.Write("ok.dds", DdsFile("DXT1", 16, 16, 0, level0)).c_str(), 0);
  ASSERT_GE(d, 0);
  std::vector<uint8_t> kept = LevelBytes(d, 0, static_cast<int>(level0.size()));
  BASEIMAGE plain;
  ASSERT_EQ(CreateARGB8BaseImage(16, 16, &plain), 0);
  std::memset(plain.pixels, 0x7F, static_cast<size_t>(plain.pitch) * 16);
  EXPECT_EQ(BltBaseImageToImage(&plain, nullptr, 0, 0, d, 0), -1);
  ReleaseBaseImage(&plain);
  EXPECT_EQ(LevelBytes(d, 0, static_cast<int>(level0.size())), kept);   // nothing copied
  EXPECT_NE(log.Text().find("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません"),
            std::string::npos);
}

// After a lost device the compressed and the mipmapped textures come back
// as they were: same format, same levels, same pixels at every size.
TEST(GpuTexture, DeviceLossRestoresCompressedAndMipTexturesExactly) {
  Files files;
  std::string dxt5 = files.Write("a.dds", DdsFile("DXT5", 16, 16, 0, DxtBlocks(5, 16, 16)));
  std::string chain = files.Write("chain.dds", DdsFile("DXT1", 16, 16, 5, Dxt1MipChain(5)));
  std::string png = files.Checker("checker.png");
  GpuOn on(32);
  REQUIRE_GPU(on);
  if (FormatTable[TEXKIND_DXT1] != GPU_FMT_DXT1) GTEST_SKIP() << "this GL has no S3TC";
  int a = LoadImageFile(dxt5.c_str(), 0);
  int b = LoadImageFile(chain.c_str(), 0);
  SetImageMipLevels(5);
  int c = LoadImageFile(png.c_str(), 0);
  SetImageMipLevels(0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  auto draw = [&]() {
    ClearScreen(nullptr);
    DrawRect(0, 0, 200, 40, MakeColor(40, 90, 160), 1);
    DrawImage(0, 0, a, 0);
    DrawImage(20, 0, b, 0);
    DrawImage(40, 0, c, 0);
    SetDrawMode(2);
    for (int i = 0, size = 8; size >= 1; ++i, size /= 2) {
      DrawShrunk(b, 60 + i * 10, 0, size);
      DrawShrunk(c, 60 + i * 10, 20, size);
    }
    SetDrawMode(0);
    return ReadBack();
  };
  RgbImage before = draw();
  GpuFormat formats[3] = {TextureFormat(a), TextureFormat(b), TextureFormat(c)};
  ASSERT_TRUE(LoseAndRecoverDevice());
  RgbImage after = draw();
  ASSERT_EQ(after.width, before.width);
  EXPECT_EQ(CountDifferent(before, after, 0, 0, 640, 480, 0), 0);
  int levels[3] = {0, 0, 0};
  EXPECT_EQ(TextureFormat(a, &levels[0]), formats[0]);
  EXPECT_EQ(TextureFormat(b, &levels[1]), formats[1]);
  EXPECT_EQ(TextureFormat(c, &levels[2]), formats[2]);
  EXPECT_EQ(formats[0], GPU_FMT_DXT5);
  EXPECT_EQ(levels[0], 1);
  EXPECT_EQ(levels[1], 5);
  EXPECT_EQ(levels[2], 5);
}

}  // namespace
