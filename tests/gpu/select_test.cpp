// Which renderer a start tries: the user's QV_RENDERER / QV_GL first, then
// the program's SetUseHardwareRenderer on a backend with a real window; the
// headless backend stays on software unless asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/gpu.h"

namespace {

struct SelectCase {
  PlatformBackend backend;
  const char* renderer;   // QV_RENDERER, null: unset
  const char* gl;         // QV_GL, null: unset
  int programWish;        // SetUseHardwareRenderer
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
  const SelectCase cases[] = {
      {PLATFORM_SDL, nullptr, nullptr, 1, 1, 1, ""},
      {PLATFORM_SDL, nullptr, nullptr, 0, 0, 1, ""},   // the engine itself skips the start
      {PLATFORM_SDL, "software", nullptr, 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_SDL, "software", "1", 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_SDL, "gl", nullptr, 0, 1, 1, ""},
      {PLATFORM_HEADLESS, nullptr, nullptr, 1, 0, 0, notAsked},
      {PLATFORM_HEADLESS, nullptr, "1", 1, 1, 1, ""},
      {PLATFORM_HEADLESS, "gl", nullptr, 0, 1, 1, ""},
      {PLATFORM_HEADLESS, "software", "1", 1, 0, 0, "QV_RENDERER=software"},
      {PLATFORM_HEADLESS, "other", nullptr, 1, 0, 0, notAsked},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(std::string(c.backend == PLATFORM_SDL ? "sdl" : "headless") + " QV_RENDERER=" +
                 (c.renderer ? c.renderer : "-") + " QV_GL=" + (c.gl ? c.gl : "-") +
                 " wish=" + std::to_string(c.programWish));
    PlatSetBackend(c.backend);
    SetOrUnset("QV_RENDERER", c.renderer);
    SetOrUnset("QV_GL", c.gl);
    PlatGpuSetProgramWish(c.programWish);
    EXPECT_EQ(PlatGpuWanted(), c.wanted);
    const char* reason = nullptr;
    EXPECT_EQ(PlatGpuSelect(&reason), c.selected);
    EXPECT_STREQ(reason, c.reason);
    EXPECT_STREQ(PlatGpu().name, c.selected ? "gl" : "none");
  }
  unsetenv("QV_RENDERER");
  unsetenv("QV_GL");
  PlatGpuSetProgramWish(1);
  PlatSetBackend(PLATFORM_HEADLESS);
  PlatGpuSelect(nullptr);
}

}  // namespace
