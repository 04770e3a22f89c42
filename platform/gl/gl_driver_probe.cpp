// Whether a backend tries the GL device without being asked: a GPU driver
// shows itself as a device node, /dev/dri/card* or renderD* for the
// kernel's DRM drivers (Mesa's hardware drivers, AMD, Intel, and NVIDIA's
// open module), /dev/nvidia0 for NVIDIA's own.
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"

namespace {
std::string DeviceNodeDir = "/dev";

int DeviceNodePresent() {
  if (access((DeviceNodeDir + "/nvidia0").c_str(), F_OK) == 0) return 1;
  DIR* dri = opendir((DeviceNodeDir + "/dri").c_str());
  if (!dri) return 0;
  int found = 0;
  while (dirent* e = readdir(dri)) {
    if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) {
      found = 1;
      break;
    }
  }
  closedir(dri);
  return found;
}
}  // namespace

int GlTriedOnRequestOnly(const char** whyNot) {
  *whyNot = "OpenGL not requested (QV_GL=1 or QV_RENDERER=gl)";
  return 0;
}

int GlTriedWithGpuDriver(const char** whyNot) {
  if (DeviceNodePresent()) return 1;
  *whyNot = "no GPU device (/dev/dri, /dev/nvidia0); QV_RENDERER=gl forces OpenGL";
  return 0;
}

void GlTestSetDeviceNodeDir(const char* dir) { DeviceNodeDir = dir ? dir : "/dev"; }
