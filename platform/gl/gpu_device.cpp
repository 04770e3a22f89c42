// Format facts shared by every device, and the choice of device.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gpu.h"
#include "platform/services.h"
#include "qv_build_config.h"
#if QV_GPU_GL
#include "platform/gl/gl_device.h"
#endif

// Each enumerated format maps to its D3DFMT_ name as a string literal, so the pointer stays valid
// for the program's life and is never freed; GPU_FMT_UNKNOWN and any value outside the enum fall
// to "D3DFMT_UNKNOWN".
const char* GpuFormatName(GpuFormat format) {
  switch (format) {
    case GPU_FMT_A8R8G8B8: return "D3DFMT_A8R8G8B8";
    case GPU_FMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case GPU_FMT_R5G6B5: return "D3DFMT_R5G6B5";
    case GPU_FMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    case GPU_FMT_A1R5G5B5: return "D3DFMT_A1R5G5B5";
    case GPU_FMT_A4R4G4B4: return "D3DFMT_A4R4G4B4";
    case GPU_FMT_A8B8G8R8: return "D3DFMT_A8B8G8R8";
    case GPU_FMT_G16R16: return "D3DFMT_G16R16";
    case GPU_FMT_A16B16G16R16: return "D3DFMT_A16B16G16R16";
    case GPU_FMT_L8: return "D3DFMT_L8";
    case GPU_FMT_A8L8: return "D3DFMT_A8L8";
    case GPU_FMT_V8U8: return "D3DFMT_V8U8";
    case GPU_FMT_D32: return "D3DFMT_D32";
    case GPU_FMT_D24X8: return "D3DFMT_D24X8";
    case GPU_FMT_D16: return "D3DFMT_D16";
    case GPU_FMT_L16: return "D3DFMT_L16";
    case GPU_FMT_R16F: return "D3DFMT_R16F";
    case GPU_FMT_G16R16F: return "D3DFMT_G16R16F";
    case GPU_FMT_A16B16G16R16F: return "D3DFMT_A16B16G16R16F";
    case GPU_FMT_R32F: return "D3DFMT_R32F";
    case GPU_FMT_G32R32F: return "D3DFMT_G32R32F";
    case GPU_FMT_A32B32G32R32F: return "D3DFMT_A32B32G32R32F";
    case GPU_FMT_DXT1: return "D3DFMT_DXT1";
    case GPU_FMT_DXT2: return "D3DFMT_DXT2";
    case GPU_FMT_DXT3: return "D3DFMT_DXT3";
    case GPU_FMT_DXT4: return "D3DFMT_DXT4";
    case GPU_FMT_DXT5: return "D3DFMT_DXT5";
    default: return "D3DFMT_UNKNOWN";
  }
}

// Only the five DXTn formats count; GpuRowBytes, GpuRowCount and GpuLockOffset switch to 4x4-block
// arithmetic on this answer.
int GpuFormatIsCompressed(GpuFormat format) {
  return format == GPU_FMT_DXT1 || format == GPU_FMT_DXT2 || format == GPU_FMT_DXT3 ||
         format == GPU_FMT_DXT4 || format == GPU_FMT_DXT5;
}

// For DXTn the result is per 4x4 block: DXT1 packs 16 pixels into 8 bytes, DXT2 to DXT5 into 16.
// Unknown formats give 0, which makes row sizes derived from it zero rather than failing.
int GpuFormatBytes(GpuFormat format) {
  switch (format) {
    case GPU_FMT_L8: return 1;
    case GPU_FMT_R5G6B5: case GPU_FMT_X1R5G5B5: case GPU_FMT_A1R5G5B5: case GPU_FMT_A4R4G4B4:
    case GPU_FMT_A8L8: case GPU_FMT_V8U8: case GPU_FMT_L16: case GPU_FMT_R16F:
    case GPU_FMT_D16:
      return 2;
    case GPU_FMT_A8R8G8B8: case GPU_FMT_X8R8G8B8: case GPU_FMT_A8B8G8R8: case GPU_FMT_G16R16:
    case GPU_FMT_G16R16F: case GPU_FMT_R32F: case GPU_FMT_D24X8: case GPU_FMT_D32:
      return 4;
    case GPU_FMT_A16B16G16R16: case GPU_FMT_A16B16G16R16F: case GPU_FMT_G32R32F:
      return 8;
    case GPU_FMT_A32B32G32R32F: return 16;
    case GPU_FMT_DXT1: return 8;
    case GPU_FMT_DXT2: case GPU_FMT_DXT3: case GPU_FMT_DXT4: case GPU_FMT_DXT5: return 16;
    default: return 0;
  }
}

// The strides must equal the vertex structs' sizes: GpuVertex2D is five 4-byte fields (20),
// GpuVertex2DTex adds u and v (28), GpuVertex2DTex2 ten fields (40). Any other code, including
// other mixes of the same bits, gives 0.
int GpuFvfStride(uint32_t fvf) {
  switch (fvf) {
    case GPU_FVF_XYZRHW_DIFFUSE: return 20;
    case GPU_FVF_XYZRHW_DIFFUSE_TEX1: return 28;
    case GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2: return 40;
    default: return 0;
  }
}

namespace {
// Null until a PlatGpuSelect, and PlatGpu then answers with the null device.
const GpuDeviceService* Current = nullptr;
int ProgramWantsDevice = 1;   // SetUseHardwareRenderer's default
// Root that DeviceNodePresent searches; GpuTestSetDeviceNodeDir points it at a test tree.
std::string DeviceNodeDir = "/dev";

// A GPU driver shows itself as a device node: /dev/dri/card* or renderD*
// for the kernel's DRM drivers (Mesa's hardware drivers, AMD, Intel, and
// NVIDIA's open module), /dev/nvidia0 for NVIDIA's own. Without one,
// OpenGL can only rasterise on the CPU, slower than the engine's own
// software renderer.
int DeviceNodePresent() {
  // Only existence is checked (F_OK), not whether the node can be opened.
  if (access((DeviceNodeDir + "/nvidia0").c_str(), F_OK) == 0) return 1;
  // A missing or unreadable dri directory counts as no DRM node.
  DIR* dri = opendir((DeviceNodeDir + "/dri").c_str());
  if (!dri) return 0;
  int found = 0;
  while (dirent* e = readdir(dri)) {
    // Prefix match, so card0, card1 and renderD128 all count, while "." and ".." never do.
    if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) {
      found = 1;
      break;
    }
  }
  // Reached after the break as well, so the directory handle is closed on both outcomes.
  closedir(dri);
  return found;
}
}  // namespace

const GpuDeviceService& PlatGpu() { return Current ? *Current : *GpuNullDevice(); }

// QV_RENDERER wins when it is "software" or "gl"; any other value falls through to QV_GL, which
// must be exactly "1". For example QV_RENDERER=foo with QV_GL=1 gives 1.
int PlatGpuUserChoice() {
  const char* renderer = std::getenv("QV_RENDERER");
  if (renderer && std::strcmp(renderer, "software") == 0) return 0;
  if (renderer && std::strcmp(renderer, "gl") == 0) return 1;
  const char* gl = std::getenv("QV_GL");
  return gl && std::strcmp(gl, "1") == 0 ? 1 : -1;
}

// Any nonzero value is stored as 1.
void PlatGpuSetProgramWish(int wanted) { ProgramWantsDevice = wanted ? 1 : 0; }

// An explicit user choice skips the device-node probe, so QV_RENDERER=gl yields 1 with no /dev/dri
// at all; the default path short-circuits, probing the filesystem only when the program wants a
// device and the context is on by default.
int PlatGpuWanted() {
  if (!QV_GPU_GL) return 0;   // a build without a GPU device
  const int user = PlatGpuUserChoice();
  if (user >= 0) return user;
  return ProgramWantsDevice && PlatGetServices().glContext->byDefault && DeviceNodePresent();
}

int PlatGpuSelect(const char** reason) {
  const char* ignored;
  // A null reason is redirected to a local so the branches below can write it unconditionally.
  if (!reason) reason = &ignored;
  // Reset first, so every early return below leaves the null device current.
  Current = GpuNullDevice();
  const int user = PlatGpuUserChoice();
  if (user == 0) {
    *reason = "QV_RENDERER=software";
    return 0;
  }
  // Both checks apply only when neither variable is set; QV_RENDERER=gl or QV_GL=1 (user 1)
  // bypasses them and goes straight to the build-dependent branch.
  if (user < 0 && !PlatGetServices().glContext->byDefault) {
    *reason = "OpenGL not requested (QV_GL=1 or QV_RENDERER=gl)";
    return 0;
  }
  if (user < 0 && !DeviceNodePresent()) {
    *reason = "no GPU device (/dev/dri, /dev/nvidia0); QV_RENDERER=gl forces OpenGL";
    return 0;
  }
#if QV_GPU_GL
  // Success leaves an empty reason; in a build without GL even a forced choice ends in the branch
  // below and returns 0.
  Current = GlDevice();
  *reason = "";
  return 1;
#else
  *reason = "no GPU device in this build (QV_GPU_DEVICE=none)";
  return 0;
#endif
}

#if QV_GPU_GL
// Each hook calls the GL device directly; builds without it get the empty versions below.
void GpuForceDeviceLost() { GlMarkDeviceLost(); }
void GpuTestSetMaxTextureSize(int size) { GlSetForcedMaxTextureSize(size); }
void GpuTestHideCompressedFormats(int hide) { GlHideCompressedFormats(hide); }
void GpuTestFailNextCreate(const char* reason) { GlFailNextCreate(reason); }
#else
void GpuForceDeviceLost() {}
void GpuTestSetMaxTextureSize(int) {}
void GpuTestHideCompressedFormats(int) {}
void GpuTestFailNextCreate(const char*) {}
#endif
// Null restores "/dev"; the std::string keeps its own copy, so the caller's buffer need not
// outlive the call.
void GpuTestSetDeviceNodeDir(const char* dir) { DeviceNodeDir = dir ? dir : "/dev"; }

// Case-sensitive substring match against the driver's renderer string, e.g. "llvmpipe (LLVM
// 15.0.6, 256 bits)" contains "llvmpipe" and gives 1; null gives 0.
int GpuIsSoftwareRasterizer(const char* renderer) {
  static const char* const kCpuRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer",
                                              "SWR", "swrast"};
  if (!renderer) return 0;
  for (const char* name : kCpuRenderers)
    if (std::strstr(renderer, name)) return 1;
  return 0;
}
