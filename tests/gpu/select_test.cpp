// Which renderer a start tries: the user's QV_RENDERER / QV_GL first, then
// the program's SetUseHardwareRenderer on a backend with a real window; the
// headless backend stays on software unless asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/scratch.h"

#include "platform/backend.h"
#include "platform/gl/gl_device.h"
#include "platform/gpu.h"

namespace {

struct SelectCase {
  PlatformBackend backend;
  const char* renderer;   // QV_RENDERER, null: unset
  const char* gl;         // QV_GL, null: unset
  int programWish;        // SetUseHardwareRenderer
  int gpuNode;            // the machine has /dev/dri/renderD128
  int wanted;             // PlatGpuWanted
  int selected;           // PlatGpuSelect
  const char* reason;     // when the null device is selected
};

void SetOrUnset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

TEST(GpuSelect, UserChoiceThenProgramWishOnWindowedBackends) {
  const char* notAsked = "OpenGL not requested (QV_GL=1 or QV_RENDERER=gl)";
  const char* noGpu = "no GPU device (/dev/dri, /dev/nvidia0); QV_RENDERER=gl forces OpenGL";
  const SelectCase cases[] = {
      {PLATFORM_SDL, nullptr, nullptr, 1, 1, 1, 1, ""},
      {PLATFORM_SDL, nullptr, nullptr, 0, 1, 0, 1, ""},   // the engine itself skips the start
      {PLATFORM_SDL, nullptr, nullptr, 1, 0, 0, 0, noGpu},
      {PLATFORM_SDL, "software", nullptr, 1, 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_SDL, "software", "1", 1, 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_SDL, "gl", nullptr, 0, 1, 1, 1, ""},
      {PLATFORM_SDL, "gl", nullptr, 1, 0, 1, 1, ""},    // forced on a machine without a GPU
      {PLATFORM_HEADLESS, nullptr, nullptr, 1, 1, 0, 0, notAsked},
      {PLATFORM_HEADLESS, nullptr, "1", 1, 0, 1, 1, ""},
      {PLATFORM_HEADLESS, "gl", nullptr, 0, 0, 1, 1, ""},
      {PLATFORM_HEADLESS, "software", "1", 1, 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_HEADLESS, "other", nullptr, 1, 1, 0, 0, notAsked},
  };
  // Two stand-in /dev folders: one with a DRM render node, one empty.
  qvtest::ScratchFolder withGpu("gpu_nodes"), withoutGpu("gpu_none");
  std::filesystem::create_directories(withGpu.path() / "dri");
  std::ofstream(withGpu.path() / "dri" / "renderD128").put('\0');
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(std::string(c.backend == PLATFORM_SDL ? "sdl" : "headless") + " QV_RENDERER=" +
                 (c.renderer ? c.renderer : "-") + " QV_GL=" + (c.gl ? c.gl : "-") +
                 " wish=" + std::to_string(c.programWish) + " gpu=" + std::to_string(c.gpuNode));
    GlTestSetDeviceNodeDir((c.gpuNode ? withGpu : withoutGpu).str().c_str());
    PlatSetBackend(c.backend);
    SetOrUnset("QV_RENDERER", c.renderer);
    SetOrUnset("QV_GL", c.gl);
    PlatGpuSetProgramWish(c.programWish);
    EXPECT_EQ(PlatGpuWanted(), c.wanted);
    const char* reason = nullptr;
    EXPECT_EQ(PlatGpuSelect(&reason), c.selected);
    EXPECT_STREQ(reason, c.reason);
    EXPECT_STREQ(PlatGpu().name, c.selected ? "gl" : "none");
    // Both backends offer the GL device alone: the log names it either way.
    EXPECT_STREQ(PlatGpuLogName(), "OpenGL");
  }
  unsetenv("QV_RENDERER");
  unsetenv("QV_GL");
  GlTestSetDeviceNodeDir(nullptr);
  PlatGpuSetProgramWish(1);
  PlatSetBackend(PLATFORM_HEADLESS);
  PlatGpuSelect(nullptr);
}

TEST(GpuSelect, CpuRasterizersAreToldFromHardware) {
  const struct {
    const char* renderer;
    int cpu;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
      {"softpipe", 1},
      {"Mesa X11 Software Rasterizer", 1},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", 0},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GlIsSoftwareRasterizer(c.renderer), c.cpu) << c.renderer;
}

}  // namespace
