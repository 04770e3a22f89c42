// The built-in shaders reach the device only through the reader the
// engine hands it with the present parameters: the engine's archive reader
// finds the members, and a device without a reader has nothing to build.
#include <set>
#include <string>

#include "engine/graphics/shader_archive.h"
#include "gpu_fixture.h"

namespace {

TEST(GpuShaderSource, TheArchiveInTheLibraryHoldsTheSources) {
  // Each program source must be found and hold an entry point.
  for (const char* name : {"vs_screen.glsl", "fs_stages.glsl", "ps_blend.glsl", "ps_nonetex.glsl",
                           "ps_mask_blend.glsl", "ps_filter_invert.glsl"}) {
    std::string text;
    ASSERT_EQ(ReadBuiltinShaderSource(name, &text), 0) << name;
    EXPECT_NE(text.find("void main"), std::string::npos) << name;
  }
  // fs_common.glsl is checked only for being non-empty, since it holds shared functions rather
  // than a main.
  std::string common;   // the functions every fragment program shares
  ASSERT_EQ(ReadBuiltinShaderSource("fs_common.glsl", &common), 0);
  EXPECT_FALSE(common.empty());
  std::string text;
  // An unknown name, the empty name and null all give -1.
  EXPECT_EQ(ReadBuiltinShaderSource("missing.glsl", &text), -1);
  EXPECT_EQ(ReadBuiltinShaderSource("", &text), -1);
  EXPECT_EQ(ReadBuiltinShaderSource(nullptr, &text), -1);
}

// The static set lets CountingReader, a plain function with no captures, record every name the
// device asks for.
std::set<std::string>& Asked() {
  static std::set<std::string> asked;
  return asked;
}

int CountingReader(const char* name, std::string* text) {
  Asked().insert(name);
  return ReadBuiltinShaderSource(name, text);
}

struct ReaderCase {
  const char* label;
  // The reader has the signature of readShaderSource, so captureless lambdas convert to it.
  int (*reader)(const char*, std::string*);
  int created;
  const char* failedStep;
};

TEST(GpuShaderSource, TheDeviceReadsThroughThePresentParametersOnly) {
  PlatSetBackend(PLATFORM_HEADLESS);
  UseSoftwareGl();
  const ReaderCase cases[] = {
      {"no reader", nullptr, 0, "the texture-stage program does not build"},
      {"a reader that finds nothing",
       [](const char*, std::string*) { return -1; }, 0, "the texture-stage program does not build"},
      {"an empty source", [](const char*, std::string* t) { t->clear(); return 0; }, 0,
       "the texture-stage program does not build"},
      {"the engine's reader", CountingReader, 1, ""},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    const char* reason = nullptr;
    // The device is selected anew for each case, after the previous case has released its device.
    ASSERT_EQ(PlatGpuSelect(&reason), 1) << reason;
    GpuPresentParams pp{};
    pp.backBufferWidth = pp.backBufferHeight = 8;
    pp.backBufferFormat = GPU_FMT_X8R8G8B8;
    pp.windowed = 1;
    pp.readShaderSource = c.reader;
    Asked().clear();
    const char* failed = "";
    const int created = PlatGpu().createDevice(&pp, &failed) == 0;
    EXPECT_EQ(created, c.created);
    // A null reader, a reader that fails and empty text all stop creation at the same step.
    EXPECT_STREQ(failed, c.failedStep);
    // A device that failed creation is not released.
    if (!created) continue;
    // Creation reads exactly these three sources; other pixel programs are read only when they are
    // asked for.
    EXPECT_EQ(Asked(), (std::set<std::string>{"vs_screen.glsl", "fs_common.glsl",
                                              "fs_stages.glsl"}));
    GpuShader* blend = PlatGpu().createPixelShader("ps_blend0_type1_igcolor0_igtalpha1.pso");
    EXPECT_NE(blend, nullptr);
    // The pixel shader is built from ps_blend.glsl through the same reader, which is asked for it
    // once.
    EXPECT_EQ(Asked().count("ps_blend.glsl"), 1u);
    PlatGpu().releasePixelShader(blend);
    PlatGpu().releaseDevice();
  }
  // This undoes the QV_RENDERER that UseSoftwareGl set; LIBGL_ALWAYS_SOFTWARE remains set.
  unsetenv("QV_RENDERER");
}

}  // namespace
