// The device over OpenGL 3.3 core. Every picture (back buffer, render
// targets, textures) is a GL texture stored top row first; drawing goes
// into framebuffer objects. The backend's context (PlatGlContextService)
// decides presentation: a window context gets the back buffer blitted into
// its own framebuffer and swapped; a context without a window reads the
// back buffer back and hands it to the backend's presentation.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_device.h"
#include "platform/gl/gl_internal.h"
#include "platform/present.h"
#include "platform/services.h"

struct GpuSurface {
  enum Kind { LEVEL, TARGET, DEPTH, BACK, SYSMEM } kind;
  GpuFormat format;
  int width, height;
  GLuint texture;            // LEVEL, TARGET, BACK
  int level;
  GLuint renderbuffer;       // DEPTH
  int clearPending;          // DEPTH: a clear to clearZ over clearRect waits for first use
  float clearZ;
  GpuRect clearRect;
  GLuint fbo;                // drawable surfaces, made on first use
  GpuTexture* owner;
  std::vector<uint8_t> shadow;   // lock memory in the device layout, whole surface
  int locked, lockFlags;
  GpuRect lockRect;
};

struct GpuTexture {
  GLuint id;
  GpuFormat format;
  GpuUsage usage;
  int width, height, levels;
  std::vector<GpuSurface*> surfaces;
};

struct GpuShader {
  GlProgram program;
  std::string file, defines;   // what its fixed-state variants are built from
};

namespace {

struct GlDeviceRecord {
  int open;
  int lost;                  // 0 fine, 1 lost (first query), 2 ready to re-create
  GpuPresentParams params;
  GpuCaps caps;
  GpuAdapterInfo adapter;
  GpuSurface* back;
  GpuSurface* target;
  GpuSurface* depth;
  GLuint vao[3], vbo;
  GLuint samplers[GPU_MAX_STAGES];
  GlProgram stages;
  GpuShader* shader;
  // Programs built for one fixed state (shading, alpha test, texture
  // stages), by file and defines; a program id of 0 remembers a failed build.
  std::unordered_map<std::string, GlProgram> variants;
  uint32_t fvf;
  uint32_t rs[GPU_RS_COUNT];
  uint32_t tss[GPU_MAX_STAGES][GPU_TSS_COUNT];
  uint32_t samp[GPU_MAX_STAGES][GPU_SAMP_COUNT];
  GpuTexture* textures[GPU_MAX_STAGES];
  GpuViewport viewport;
  GpuRect scissor;
  int anisotropic;           // GL has anisotropic filtering
  int s3tc;
  GpuStats stats;
  std::vector<uint8_t> presentPixels;
  const PlatGlContextService* context;
  int swapInterval;          // as last handed to the context; -1 before the first present
  GLuint attachedDepth;      // depth renderbuffer on the target's framebuffer, ~0 unknown
};
GlDeviceRecord Dev;
int ForcedMaxTextureSize = 0;
int HideCompressedFormats = 0;
const char* FailNextCreate = nullptr;

GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case GPU_BLEND_ZERO: return GL_ZERO;
    case GPU_BLEND_ONE: return GL_ONE;
    case GPU_BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GPU_BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GPU_BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GPU_BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GPU_BLEND_DESTALPHA: return GL_DST_ALPHA;
    case GPU_BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GPU_BLEND_DESTCOLOR: return GL_DST_COLOR;
    case GPU_BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(uint32_t v) {
  switch (v) {
    case GPU_BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GPU_BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GPU_BLENDOP_MIN: return GL_MIN;
    case GPU_BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum CompareFunc(uint32_t v) { return v >= 1 && v <= 8 ? GL_NEVER + (v - 1) : GL_ALWAYS; }

GLenum AddressMode(uint32_t v) {
  switch (v) {
    case GPU_TADDRESS_WRAP: return GL_REPEAT;
    case GPU_TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case GPU_TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
  }
}

int Lost() { return Dev.lost != 0; }

// ---- surfaces --------------------------------------------------------------------
GLuint SurfaceFbo(GpuSurface* s) {
  if (s->fbo || !(s->kind == GpuSurface::TARGET || s->kind == GpuSurface::BACK ||
                  s->kind == GpuSurface::LEVEL))
    return s->fbo;
  glGenFramebuffers(1, &s->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture,
                         s->level);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &s->fbo);
    s->fbo = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, Dev.target ? Dev.target->fbo : 0);
  return s->fbo;
}

GpuSurface* NewSurface(GpuSurface::Kind kind, int w, int h, GpuFormat format) {
  auto* s = new GpuSurface{};
  s->kind = kind;
  s->width = w;
  s->height = h;
  s->format = format;
  return s;
}

void DeleteSurface(GpuSurface* s) {
  if (!s) return;
  if (s->fbo) glDeleteFramebuffers(1, &s->fbo);
  if (s->renderbuffer) glDeleteRenderbuffers(1, &s->renderbuffer);
  if ((s->kind == GpuSurface::TARGET || s->kind == GpuSurface::BACK) && s->texture)
    glDeleteTextures(1, &s->texture);
  delete s;
}

// Creating and filling textures binds them on unit 0; the stage's own
// texture goes back afterwards, so quads already batched for it still
// sample what the caller set.
void RestoreStageZeroTexture() {
  glBindTexture(GL_TEXTURE_2D, Dev.textures[0] ? Dev.textures[0]->id : 0);
}

GLuint NewTexture(int w, int h, int levels, GpuFormat format) {
  GlFormat f;
  if (!GlLookupFormat(format, &f) || f.depth) return 0;
  if (f.compressed && !Dev.s3tc) return 0;
  while (glGetError() != GL_NO_ERROR) {}
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  for (int l = 0; l < levels; ++l) {
    int lw = w >> l > 0 ? w >> l : 1, lh = h >> l > 0 ? h >> l : 1;
    if (f.compressed) {
      std::vector<uint8_t> zero(static_cast<size_t>(GlRowBytes(format, lw)) *
                                GlRowCount(format, lh));
      glCompressedTexImage2D(GL_TEXTURE_2D, l, f.internalFormat, lw, lh, 0,
                             static_cast<GLsizei>(zero.size()), zero.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, l, f.internalFormat, lw, lh, 0, f.format, f.type, nullptr);
    }
  }
  RestoreStageZeroTexture();
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

// Reads a drawable surface into its shadow (whole surface).
int ReadBack(GpuSurface* s, std::vector<uint8_t>* into) {
  GlFormat f;
  GLuint fbo = SurfaceFbo(s);
  if (!fbo || !GlLookupFormat(s->format, &f) || f.compressed) return -1;
  into->resize(static_cast<size_t>(GlRowBytes(s->format, s->width)) * s->height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, s->width, s->height, f.format, f.type, into->data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return 0;
}

void Upload(GpuSurface* s, const GpuRect& r) {
  GlFormat f;
  if (!s->texture || !GlLookupFormat(s->format, &f)) return;
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (f.compressed) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, s->level, 0, 0, s->width, s->height,
                              f.internalFormat, static_cast<GLsizei>(s->shadow.size()),
                              s->shadow.data());
  } else {
    const int bpp = GpuFormatBytes(s->format);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s->width);
    const uint8_t* first =
        s->shadow.data() + (static_cast<size_t>(r.y1) * s->width + r.x1) * bpp;
    glTexSubImage2D(GL_TEXTURE_2D, s->level, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, f.format,
                    f.type, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  RestoreStageZeroTexture();
}

int ClipRect(const GpuSurface* s, const GpuRect* in, GpuRect* out) {
  GpuRect r = in ? *in : GpuRect{0, 0, s->width, s->height};
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > s->width || r.y2 > s->height || r.x1 >= r.x2 ||
      r.y1 >= r.y2)
    return -1;
  *out = r;
  return 0;
}

// ---- draw state application ------------------------------------------------------
// The viewport clips like a scissor (screen-space vertices ignore its
// mapping); the scissor rectangle narrows it further when enabled.
GpuRect ClipArea() {
  GpuRect r{Dev.viewport.x, Dev.viewport.y, Dev.viewport.x + Dev.viewport.width,
            Dev.viewport.y + Dev.viewport.height};
  if (Dev.rs[GPU_RS_SCISSORTESTENABLE]) {
    if (Dev.scissor.x1 > r.x1) r.x1 = Dev.scissor.x1;
    if (Dev.scissor.y1 > r.y1) r.y1 = Dev.scissor.y1;
    if (Dev.scissor.x2 < r.x2) r.x2 = Dev.scissor.x2;
    if (Dev.scissor.y2 < r.y2) r.y2 = Dev.scissor.y2;
  }
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

void ScissorTo(const GpuRect& r) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

void ApplyClip() { ScissorTo(ClipArea()); }

// A whole-target depth clear is kept on the depth surface until a draw
// tests depth: most 2D frames clear depth and never use it, and the clear
// writes the whole (power-of-two sized) surface every frame.
void RunPendingDepthClear() {
  GpuSurface* d = Dev.depth;
  if (!d || !d->clearPending) return;
  d->clearPending = 0;
  ScissorTo(d->clearRect);
  glClearDepth(d->clearZ);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(Dev.rs[GPU_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  ApplyClip();
}

// The depth surface's renderbuffer when it covers the target, else 0.
GLuint UsableDepth() {
  GpuSurface* t = Dev.target;
  if (!t || !Dev.depth || Dev.depth->width < t->width || Dev.depth->height < t->height) return 0;
  return Dev.depth->renderbuffer;
}

// The depth surface goes on the target's framebuffer only while something
// reads or writes it: with the depth test off GL leaves depth alone, as the
// device does, and a colour-only framebuffer lets Mesa's software
// rasterizer use its rectangle and span fast paths.
void AttachDepth(int wanted) {
  const GLuint rb = wanted ? UsableDepth() : 0;
  if (rb != Dev.attachedDepth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    Dev.attachedDepth = rb;
  }
  if (rb) RunPendingDepthClear();
}

void ApplyDrawTarget() {
  GpuSurface* t = Dev.target;
  if (!t) return;
  glBindFramebuffer(GL_FRAMEBUFFER, SurfaceFbo(t));
  Dev.attachedDepth = ~0u;   // this framebuffer's attachment is not known yet
  AttachDepth(Dev.rs[GPU_RS_ZENABLE] != 0);
  glViewport(0, 0, t->width, t->height);
}

void ApplyBlend() {
  if (Dev.rs[GPU_RS_ALPHABLENDENABLE]) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  glBlendFunc(BlendFactor(Dev.rs[GPU_RS_SRCBLEND]), BlendFactor(Dev.rs[GPU_RS_DESTBLEND]));
  glBlendEquation(BlendEquation(Dev.rs[GPU_RS_BLENDOP]));
}

void ApplyDepth() {
  AttachDepth(Dev.rs[GPU_RS_ZENABLE] != 0);
  if (Dev.rs[GPU_RS_ZENABLE]) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glDepthMask(Dev.rs[GPU_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  glDepthFunc(CompareFunc(Dev.rs[GPU_RS_ZFUNC]));
}

void ApplyRaster() {
  switch (Dev.rs[GPU_RS_CULLMODE]) {
    case GPU_CULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case GPU_CULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
  }
  switch (Dev.rs[GPU_RS_FILLMODE]) {
    case GPU_FILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case GPU_FILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
  }
}

void ApplySampler(int stage) {
  GLuint sm = Dev.samplers[stage];
  const uint32_t* s = Dev.samp[stage];
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, AddressMode(s[GPU_SAMP_ADDRESSU]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, AddressMode(s[GPU_SAMP_ADDRESSV]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, AddressMode(s[GPU_SAMP_ADDRESSW]));
  const int magLinear = s[GPU_SAMP_MAGFILTER] >= GPU_TEXF_LINEAR;
  const int minLinear = s[GPU_SAMP_MINFILTER] >= GPU_TEXF_LINEAR;
  GLenum min;
  switch (s[GPU_SAMP_MIPFILTER]) {
    case GPU_TEXF_POINT:
      min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    case GPU_TEXF_LINEAR: case GPU_TEXF_ANISOTROPIC:
      min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    default: min = minLinear ? GL_LINEAR : GL_NEAREST; break;
  }
  glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  if (Dev.anisotropic) {
    float a = s[GPU_SAMP_MINFILTER] == GPU_TEXF_ANISOTROPIC
                  ? static_cast<float>(s[GPU_SAMP_MAXANISOTROPY] ? s[GPU_SAMP_MAXANISOTROPY] : 1)
                  : 1.0f;
    glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
  }
}

void ColorOf(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.0f;
  out[1] = ((argb >> 8) & 255) / 255.0f;
  out[2] = (argb & 255) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

// Alpha 0 under these factors leaves every channel of an 8-bit target as it
// was, so testing for alpha above 0 first changes nothing that shows.
bool AlphaZeroKeepsTarget() {
  const uint32_t* rs = Dev.rs;
  if (!rs[GPU_RS_ALPHABLENDENABLE] || rs[GPU_RS_SRCBLEND] != GPU_BLEND_SRCALPHA) return false;
  if (rs[GPU_RS_DESTBLEND] != GPU_BLEND_ONE && rs[GPU_RS_DESTBLEND] != GPU_BLEND_INVSRCALPHA)
    return false;
  if (rs[GPU_RS_BLENDOP] != GPU_BLENDOP_ADD && rs[GPU_RS_BLENDOP] != GPU_BLENDOP_REVSUBTRACT)
    return false;
  if (rs[GPU_RS_ZENABLE] && rs[GPU_RS_ZWRITEENABLE]) return false;   // discard also skips depth
  switch (Dev.target ? Dev.target->format : GPU_FMT_UNKNOWN) {
    case GPU_FMT_A8R8G8B8: case GPU_FMT_X8R8G8B8: case GPU_FMT_R5G6B5:
    case GPU_FMT_X1R5G5B5: case GPU_FMT_A1R5G5B5: case GPU_FMT_A4R4G4B4:
      return true;
    default:
      return false;
  }
}

int SameDiffuseEverywhere(const void* vertices, int n, int stride) {
  constexpr int kDiffuseOffset = 16;   // after x, y, z, rhw in every format
  const auto* at = static_cast<const uint8_t*>(vertices) + kDiffuseOffset;
  uint32_t first;
  std::memcpy(&first, at, 4);
  for (int i = 1; i < n; ++i) {
    uint32_t c;
    std::memcpy(&c, at + static_cast<size_t>(i) * stride, 4);
    if (c != first) return 0;
  }
  return 1;
}

// Float and signed targets store values outside 0..1, so the program
// clamps its colour for them; fixed-point targets clamp by themselves.
bool TargetNeedsClamp() {
  switch (Dev.target ? Dev.target->format : GPU_FMT_UNKNOWN) {
    case GPU_FMT_V8U8: case GPU_FMT_R16F: case GPU_FMT_G16R16F: case GPU_FMT_A16B16G16R16F:
    case GPU_FMT_R32F: case GPU_FMT_G32R32F: case GPU_FMT_A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

// The comparison a fragment must pass, 0 for none.
int EffectiveAlphaFunc() {
  if (!Dev.rs[GPU_RS_ALPHATESTENABLE]) return 0;
  const uint32_t func = Dev.rs[GPU_RS_ALPHAFUNC];
  if (func == GPU_CMP_ALWAYS) return 0;
  if (func == GPU_CMP_GREATER && (Dev.rs[GPU_RS_ALPHAREF] & 255) == 0 && AlphaZeroKeepsTarget())
    return 0;
  return static_cast<int>(func);
}

std::string StageCodes(int stage, GpuTextureStageState op, GpuTextureStageState a1,
                       GpuTextureStageState a2) {
  return std::to_string(Dev.tss[stage][op]) + "," + std::to_string(Dev.tss[stage][a1]) + "," +
         std::to_string(Dev.tss[stage][a2]);
}

// The general program turned into constants for the current state: the
// shader compiler folds the state switches away, which is most of a
// fragment's cost on a software rasterizer. Falls back to the general
// program when the table is full or the variant does not build.
const GlProgram& CurrentProgram(int flat) {
  const GlProgram& general = Dev.shader ? Dev.shader->program : Dev.stages;
  constexpr size_t kMaxVariants = 256;
  const int func = EffectiveAlphaFunc();
  std::string defines = "#define FIXED_STATE 1\n#define FIXED_FLAT " +
                        std::to_string(flat) +
                        "\n#define FIXED_ALPHA_TEST " + std::to_string(func != 0) +
                        "\n#define FIXED_ALPHA_FUNC " + std::to_string(func) +
                        "\n#define FIXED_CLAMP " + std::to_string(TargetNeedsClamp()) + "\n";
  if (Dev.shader) {
    defines += Dev.shader->defines;
  } else {
    for (int st = 0; st < 2; ++st) {
      const std::string n = std::to_string(st);
      defines += "#define FIXED_COLOR" + n + " " +
                 StageCodes(st, GPU_TSS_COLOROP, GPU_TSS_COLORARG1, GPU_TSS_COLORARG2) + "\n";
      defines += "#define FIXED_ALPHA" + n + " " +
                 StageCodes(st, GPU_TSS_ALPHAOP, GPU_TSS_ALPHAARG1, GPU_TSS_ALPHAARG2) + "\n";
      defines += "#define FIXED_TEX" + n + " " + std::to_string(Dev.textures[st] != nullptr) + "\n";
    }
  }
  const std::string& file = Dev.shader ? Dev.shader->file : std::string("fs_stages.glsl");
  std::string key = file + "\n" + defines;
  auto it = Dev.variants.find(key);
  if (it == Dev.variants.end()) {
    if (Dev.variants.size() >= kMaxVariants) return general;
    GlProgram built{};
    if (GlBuildProgram(file.c_str(), defines, &built) != 0) built = GlProgram{};
    it = Dev.variants.emplace(std::move(key), built).first;
  }
  return it->second.id ? it->second : general;
}

void ApplyProgram(int flat) {
  const GlProgram& p = CurrentProgram(flat);
  glUseProgram(p.id);
  if (Dev.target)
    glUniform2f(p.targetSize, static_cast<float>(Dev.target->width),
                static_cast<float>(Dev.target->height));
  glUniform1i(p.flat, flat);
  glUniform1i(p.alphaTest, Dev.rs[GPU_RS_ALPHATESTENABLE] ? 1 : 0);
  glUniform1i(p.alphaFunc, static_cast<GLint>(Dev.rs[GPU_RS_ALPHAFUNC]));
  glUniform1f(p.alphaRef, static_cast<float>(Dev.rs[GPU_RS_ALPHAREF] & 255));
  float tf[4];
  ColorOf(Dev.rs[GPU_RS_TEXTUREFACTOR], tf);
  glUniform4fv(p.tfactor, 1, tf);
  if (!Dev.shader && p.colorStage >= 0) {
    GLint color[6], alpha[6], tex[2];
    for (int s = 0; s < 2; ++s) {
      color[s * 3] = static_cast<GLint>(Dev.tss[s][GPU_TSS_COLOROP]);
      color[s * 3 + 1] = static_cast<GLint>(Dev.tss[s][GPU_TSS_COLORARG1]);
      color[s * 3 + 2] = static_cast<GLint>(Dev.tss[s][GPU_TSS_COLORARG2]);
      alpha[s * 3] = static_cast<GLint>(Dev.tss[s][GPU_TSS_ALPHAOP]);
      alpha[s * 3 + 1] = static_cast<GLint>(Dev.tss[s][GPU_TSS_ALPHAARG1]);
      alpha[s * 3 + 2] = static_cast<GLint>(Dev.tss[s][GPU_TSS_ALPHAARG2]);
      tex[s] = Dev.textures[s] != nullptr;
    }
    glUniform3iv(p.colorStage, 2, color);
    glUniform3iv(p.alphaStage, 2, alpha);
    glUniform1iv(p.stageTexture, 2, tex);
  }
}

int VaoIndex(uint32_t fvf) {
  switch (fvf) {
    case GPU_FVF_XYZRHW_DIFFUSE: return 0;
    case GPU_FVF_XYZRHW_DIFFUSE_TEX1: return 1;
    case GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2: return 2;
    default: return -1;
  }
}

void SetUpVertexArrays() {
  glGenBuffers(1, &Dev.vbo);
  glGenVertexArrays(3, Dev.vao);
  const uint32_t fvfs[3] = {GPU_FVF_XYZRHW_DIFFUSE, GPU_FVF_XYZRHW_DIFFUSE_TEX1,
                            GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2};
  for (int i = 0; i < 3; ++i) {
    glBindVertexArray(Dev.vao[i]);
    glBindBuffer(GL_ARRAY_BUFFER, Dev.vbo);
    const GLsizei stride = GpuFvfStride(fvfs[i]);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(16));
    if (i == 1) {
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(20));
    } else if (i == 2) {
      glEnableVertexAttribArray(2);
      glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(20));
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(24));
      glEnableVertexAttribArray(4);
      glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(32));
    }
  }
  glBindVertexArray(0);
  glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
}

int ProbeTexture(GpuFormat format, int renderTarget) {
  GLuint id = NewTexture(4, 4, 1, format);
  if (!id) return 0;
  int ok = 1;
  if (renderTarget) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id, 0);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
  }
  glDeleteTextures(1, &id);
  return ok;
}

// ---- device table entries ------------------------------------------------------------
int GetAdapterInfo(GpuAdapterInfo* info) {
  if (!Dev.open) return -1;
  *info = Dev.adapter;
  return 0;
}

void ReleaseDevice();

int CreateDevice(const GpuPresentParams* params, const char** failedStep) {
  const char* ignored;
  if (!failedStep) failedStep = &ignored;
  if (Dev.open) ReleaseDevice();
  if (FailNextCreate) {
    *failedStep = FailNextCreate;
    FailNextCreate = nullptr;
    return -1;
  }
  if (!params || params->backBufferWidth <= 0 || params->backBufferHeight <= 0) {
    *failedStep = "bad present parameters";
    return -1;
  }
  const PlatGlContextService* context = PlatGetServices().glContext;
  if (context->create(params->window, failedStep) != 0) return -1;
  if (epoxy_gl_version() < 33) {
    *failedStep = "OpenGL 3.3 is not available";
    context->destroy();
    return -1;
  }
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (PlatGpuUserChoice() < 0 && GpuIsSoftwareRasterizer(renderer)) {
    *failedStep = "OpenGL draws on the CPU here (no GPU driver); QV_RENDERER=gl forces it";
    context->destroy();
    return -1;
  }
  Dev = GlDeviceRecord{};
  Dev.params = *params;
  Dev.open = 1;
  Dev.context = context;
  Dev.swapInterval = -1;
  Dev.anisotropic = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                    epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  Dev.s3tc = !HideCompressedFormats && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  std::snprintf(Dev.adapter.driver, sizeof Dev.adapter.driver, "OpenGL %s",
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  std::snprintf(Dev.adapter.description, sizeof Dev.adapter.description, "%s",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  Dev.adapter.desktopFormat = GPU_FMT_X8R8G8B8;

  if (GlBuildProgram("fs_stages.glsl", "", &Dev.stages) != 0) {
    *failedStep = "the texture-stage program does not build";
    ReleaseDevice();
    return -1;
  }
  GLuint backTex = NewTexture(params->backBufferWidth, params->backBufferHeight, 1,
                              params->backBufferFormat);
  if (!backTex) {
    *failedStep = "no back buffer of that format";
    ReleaseDevice();
    return -1;
  }
  Dev.back = NewSurface(GpuSurface::BACK, params->backBufferWidth, params->backBufferHeight,
                        params->backBufferFormat);
  Dev.back->texture = backTex;
  if (!SurfaceFbo(Dev.back)) {
    *failedStep = "the back buffer cannot be drawn into";
    ReleaseDevice();
    return -1;
  }
  SetUpVertexArrays();
  glGenSamplers(GPU_MAX_STAGES, Dev.samplers);
  for (int s = 0; s < GPU_MAX_STAGES; ++s) {
    Dev.samp[s][GPU_SAMP_ADDRESSU] = Dev.samp[s][GPU_SAMP_ADDRESSV] =
        Dev.samp[s][GPU_SAMP_ADDRESSW] = GPU_TADDRESS_WRAP;
    Dev.samp[s][GPU_SAMP_MAGFILTER] = Dev.samp[s][GPU_SAMP_MINFILTER] = GPU_TEXF_POINT;
    Dev.samp[s][GPU_SAMP_MAXANISOTROPY] = 1;
    ApplySampler(s);
    glBindSampler(s, Dev.samplers[s]);
    Dev.tss[s][GPU_TSS_COLOROP] = s == 0 ? GPU_TOP_MODULATE : GPU_TOP_DISABLE;
    Dev.tss[s][GPU_TSS_COLORARG1] = GPU_TA_TEXTURE;
    Dev.tss[s][GPU_TSS_COLORARG2] = GPU_TA_CURRENT;
    Dev.tss[s][GPU_TSS_ALPHAOP] = s == 0 ? GPU_TOP_SELECTARG1 : GPU_TOP_DISABLE;
    Dev.tss[s][GPU_TSS_ALPHAARG1] = GPU_TA_TEXTURE;
    Dev.tss[s][GPU_TSS_ALPHAARG2] = GPU_TA_CURRENT;
  }
  // The device's own defaults for the states the engine reads back.
  Dev.rs[GPU_RS_ZENABLE] = 0;
  Dev.rs[GPU_RS_ZWRITEENABLE] = 1;
  Dev.rs[GPU_RS_ZFUNC] = GPU_CMP_LESSEQUAL;
  Dev.rs[GPU_RS_SRCBLEND] = GPU_BLEND_ONE;
  Dev.rs[GPU_RS_DESTBLEND] = GPU_BLEND_ZERO;
  Dev.rs[GPU_RS_BLENDOP] = GPU_BLENDOP_ADD;
  Dev.rs[GPU_RS_CULLMODE] = GPU_CULL_CCW;
  Dev.rs[GPU_RS_FILLMODE] = GPU_FILL_SOLID;
  Dev.rs[GPU_RS_SHADEMODE] = GPU_SHADE_GOURAUD;
  Dev.rs[GPU_RS_ALPHAFUNC] = GPU_CMP_ALWAYS;
  Dev.rs[GPU_RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // A 16-bit target takes colours by rounding, as the software renderer
  // stores them; dithering would scatter them by a step.
  glDisable(GL_DITHER);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Dev.target = Dev.back;
  Dev.viewport = {0, 0, params->backBufferWidth, params->backBufferHeight, 0.0f, 1.0f};
  ApplyDrawTarget();
  ApplyClip();
  ApplyBlend();
  ApplyDepth();
  ApplyRaster();

  GLint maxTex = 0, maxRt = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &maxRt);
  GpuCaps& c = Dev.caps;
  c.maxTextureWidth = c.maxTextureHeight = maxTex;
  c.textureCaps = 0;
  c.primitiveMiscCaps = GPU_PMISCCAPS_BLENDOP | GPU_PMISCCAPS_TSSARGTEMP;
  c.maxPrimitiveCount = 0xFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.numSimultaneousRTs = maxRt;
  c.vertexShaderVersion = 0xFFFE0300u;
  c.pixelShaderVersion = 0xFFFF0300u;
  GLfloat aniso = 1.0f;
  if (Dev.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
  c.maxAnisotropy = static_cast<int>(aniso);
  return 0;
}

void ReleaseDevice() {
  if (!Dev.open) return;
  GlDeleteProgram(&Dev.stages);
  for (auto& v : Dev.variants) GlDeleteProgram(&v.second);
  Dev.variants.clear();
  DeleteSurface(Dev.back);
  if (Dev.vbo) glDeleteBuffers(1, &Dev.vbo);
  if (Dev.vao[0]) glDeleteVertexArrays(3, Dev.vao);
  if (Dev.samplers[0]) glDeleteSamplers(GPU_MAX_STAGES, Dev.samplers);
  const PlatGlContextService* context = Dev.context;
  Dev = GlDeviceRecord{};
  context->destroy();   // after every GL object: deleting one needs the context
}

int GetCaps(GpuCaps* caps) {
  if (!Dev.open) return -1;
  *caps = Dev.caps;
  if (ForcedMaxTextureSize > 0) {
    if (caps->maxTextureWidth > ForcedMaxTextureSize) caps->maxTextureWidth = ForcedMaxTextureSize;
    if (caps->maxTextureHeight > ForcedMaxTextureSize)
      caps->maxTextureHeight = ForcedMaxTextureSize;
  }
  return 0;
}

int CheckFormat(GpuFormat, GpuUsage usage, GpuFormat format) {
  if (!Dev.open) return 0;
  GlFormat f;
  if (!GlLookupFormat(format, &f)) return 0;
  if (usage == GPU_USAGE_DEPTHSTENCIL) return f.depth;
  if (f.depth) return 0;
  if (usage == GPU_USAGE_RENDERTARGET && f.compressed) return 0;
  return ProbeTexture(format, usage == GPU_USAGE_RENDERTARGET);
}

int TestCooperativeLevel() {
  if (!Dev.open) return GPU_DEVICELOST;
  if (Dev.lost == 1) {
    Dev.lost = 2;
    return GPU_DEVICELOST;
  }
  return Dev.lost == 2 ? GPU_DEVICENOTRESET : GPU_OK;
}

GpuTexture* CreateTexture(int width, int height, int levels, GpuUsage usage, GpuFormat format) {
  if (!Dev.open || Lost() || width <= 0 || height <= 0 || usage == GPU_USAGE_DEPTHSTENCIL)
    return nullptr;
  int full = 1;
  for (int w = width, h = height; w > 1 || h > 1; w /= 2, h /= 2) ++full;
  if (levels <= 0 || levels > full) levels = full;
  if (usage == GPU_USAGE_RENDERTARGET && GpuFormatIsCompressed(format)) return nullptr;
  GLuint id = NewTexture(width, height, levels, format);
  if (!id) return nullptr;
  auto* t = new GpuTexture{};
  t->id = id;
  t->format = format;
  t->usage = usage;
  t->width = width;
  t->height = height;
  t->levels = levels;
  for (int l = 0; l < levels; ++l) {
    GpuSurface* s = NewSurface(GpuSurface::LEVEL, width >> l > 0 ? width >> l : 1,
                               height >> l > 0 ? height >> l : 1, format);
    s->texture = id;
    s->level = l;
    s->owner = t;
    t->surfaces.push_back(s);
  }
  return t;
}

void ReleaseTexture(GpuTexture* t) {
  if (!t) return;
  for (int s = 0; s < GPU_MAX_STAGES; ++s)
    if (Dev.textures[s] == t) Dev.textures[s] = nullptr;
  for (GpuSurface* s : t->surfaces) {
    if (Dev.target == s) Dev.target = Dev.back;
    DeleteSurface(s);
  }
  if (Dev.open) glDeleteTextures(1, &t->id);
  delete t;
}

int GetLevelCount(GpuTexture* t) { return t ? t->levels : 0; }

GpuSurface* GetSurfaceLevel(GpuTexture* t, int level) {
  if (!t || level < 0 || level >= t->levels) return nullptr;
  return t->surfaces[level];
}

int LockSurface(GpuSurface* s, GpuLockedRect* out, const GpuRect* rect, int flags) {
  if (!s || !out || s->locked || s->kind == GpuSurface::DEPTH) return -1;
  GpuRect r;
  if (ClipRect(s, rect, &r) < 0) return -1;
  const int compressed = GpuFormatIsCompressed(s->format);
  if (compressed && (r.x1 % 4 || r.y1 % 4)) return -1;
  const size_t bytes = static_cast<size_t>(GlRowBytes(s->format, s->width)) *
                       GlRowCount(s->format, s->height);
  const int drawable = s->kind == GpuSurface::TARGET || s->kind == GpuSurface::BACK ||
                       (s->owner && s->owner->usage == GPU_USAGE_RENDERTARGET);
  if (drawable && !(flags & GPU_LOCK_DISCARD)) {
    if (Lost() || ReadBack(s, &s->shadow) < 0) return -1;
  }
  if (s->shadow.size() != bytes) s->shadow.assign(bytes, 0);
  const int pitch = GlRowBytes(s->format, s->width);
  const int bpp = GpuFormatBytes(s->format);
  out->pitch = pitch;
  out->bits = s->shadow.data() + (compressed ? static_cast<size_t>(r.y1 / 4) * pitch +
                                                   static_cast<size_t>(r.x1 / 4) * bpp
                                             : static_cast<size_t>(r.y1) * pitch +
                                                   static_cast<size_t>(r.x1) * bpp);
  s->locked = 1;
  s->lockFlags = flags;
  s->lockRect = r;
  return 0;
}

int UnlockSurface(GpuSurface* s) {
  if (!s || !s->locked) return -1;
  s->locked = 0;
  if (!(s->lockFlags & GPU_LOCK_READONLY) && s->kind != GpuSurface::SYSMEM && !Lost())
    Upload(s, s->lockRect);
  return 0;
}

int LockTexture(GpuTexture* t, int level, GpuLockedRect* out, const GpuRect* rect, int flags) {
  return LockSurface(GetSurfaceLevel(t, level), out, rect, flags);
}

int UnlockTexture(GpuTexture* t, int level) { return UnlockSurface(GetSurfaceLevel(t, level)); }

GpuSurface* CreateRenderTarget(int width, int height, GpuFormat format) {
  if (!Dev.open || Lost() || width <= 0 || height <= 0) return nullptr;
  GLuint id = NewTexture(width, height, 1, format);
  if (!id) return nullptr;
  GpuSurface* s = NewSurface(GpuSurface::TARGET, width, height, format);
  s->texture = id;
  if (!SurfaceFbo(s)) {
    DeleteSurface(s);
    return nullptr;
  }
  return s;
}

GpuSurface* CreateDepthStencilSurface(int width, int height, GpuFormat format) {
  GlFormat f;
  if (!Dev.open || Lost() || width <= 0 || height <= 0 || !GlLookupFormat(format, &f) ||
      !f.depth)
    return nullptr;
  while (glGetError() != GL_NO_ERROR) {}
  GpuSurface* s = NewSurface(GpuSurface::DEPTH, width, height, format);
  glGenRenderbuffers(1, &s->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, f.internalFormat, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    DeleteSurface(s);
    return nullptr;
  }
  return s;
}

GpuSurface* CreateOffscreenPlainSurface(int width, int height, GpuFormat format) {
  if (!Dev.open || width <= 0 || height <= 0 || !GpuFormatBytes(format)) return nullptr;
  GpuSurface* s = NewSurface(GpuSurface::SYSMEM, width, height, format);
  s->shadow.assign(static_cast<size_t>(GlRowBytes(format, width)) * GlRowCount(format, height), 0);
  return s;
}

GpuSurface* GetBackBuffer() { return Dev.back; }

void ReleaseSurface(GpuSurface* s) {
  if (!s || s->kind == GpuSurface::LEVEL || s->kind == GpuSurface::BACK) return;
  if (Dev.target == s) Dev.target = Dev.back;
  if (Dev.depth == s) Dev.depth = nullptr;
  // Deleting a renderbuffer detaches it; its name may come back for another.
  if (s->renderbuffer && s->renderbuffer == Dev.attachedDepth) Dev.attachedDepth = ~0u;
  if (Dev.open) DeleteSurface(s);
  else delete s;
}

int GetSurfaceDesc(GpuSurface* s, int* w, int* h, GpuFormat* format) {
  if (!s) return -1;
  if (w) *w = s->width;
  if (h) *h = s->height;
  if (format) *format = s->format;
  return 0;
}

int StretchRect(GpuSurface* src, const GpuRect* srcRect, GpuSurface* dst,
                const GpuRect* dstRect, int filter) {
  if (!Dev.open || Lost() || !src || !dst) return -1;
  GpuRect a, b;
  if (ClipRect(src, srcRect, &a) < 0 || ClipRect(dst, dstRect, &b) < 0) return -1;
  GLuint from = SurfaceFbo(src), to = SurfaceFbo(dst);
  if (!from || !to) return -1;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2, GL_COLOR_BUFFER_BIT,
                    filter == GPU_STRETCH_LINEAR ? GL_LINEAR : GL_NEAREST);
  ApplyDrawTarget();
  ApplyClip();
  return 0;
}

int GetRenderTargetData(GpuSurface* rt, GpuSurface* sys) {
  if (!Dev.open || Lost() || !rt || !sys || sys->kind != GpuSurface::SYSMEM ||
      rt->width != sys->width || rt->height != sys->height || rt->format != sys->format)
    return -1;
  return ReadBack(rt, &sys->shadow);
}

int ColorFill(GpuSurface* s, const GpuRect* rect, uint32_t color) {
  if (!Dev.open || Lost() || !s) return -1;
  GpuRect r;
  if (ClipRect(s, rect, &r) < 0) return -1;
  GLuint fbo = SurfaceFbo(s);
  if (!fbo) return -1;
  float c[4];
  ColorOf(color, c);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  ScissorTo(r);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ApplyDrawTarget();
  ApplyClip();
  return 0;
}

int SetRenderTarget(int index, GpuSurface* s) {
  if (!Dev.open || index != 0 || !s || s->kind == GpuSurface::DEPTH ||
      s->kind == GpuSurface::SYSMEM || !SurfaceFbo(s))
    return -1;
  Dev.target = s;
  // Setting a render target resets the viewport to the whole target.
  Dev.viewport = {0, 0, s->width, s->height, 0.0f, 1.0f};
  ApplyDrawTarget();
  ApplyClip();
  return 0;
}

int SetDepthStencilSurface(GpuSurface* s) {
  if (!Dev.open || (s && s->kind != GpuSurface::DEPTH)) return -1;
  Dev.depth = s;
  ApplyDrawTarget();
  return 0;
}

int SetViewport(const GpuViewport* v) {
  if (!Dev.open || !v || v->width < 0 || v->height < 0) return -1;
  Dev.viewport = *v;
  ApplyClip();
  return 0;
}

int SetScissorRect(const GpuRect* r) {
  if (!Dev.open || !r) return -1;
  Dev.scissor = *r;
  ApplyClip();
  return 0;
}

int Clear(int count, const GpuRect* rects, int flags, uint32_t color, float z, uint32_t stencil) {
  if (!Dev.open || Lost() || !Dev.target) return -1;
  GLbitfield bits = 0;
  if (flags & GPU_CLEAR_TARGET) {
    float c[4];
    ColorOf(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  const bool whole = !rects || count <= 0;
  if ((flags & GPU_CLEAR_ZBUFFER) && whole && UsableDepth()) {
    GpuSurface* d = Dev.depth;
    const GpuRect area = ClipArea();
    const GpuRect& was = d->clearRect;
    // A waiting clear this one does not cover has to happen first.
    if (d->clearPending && (area.x1 > was.x1 || area.y1 > was.y1 || area.x2 < was.x2 ||
                            area.y2 < was.y2))
      AttachDepth(1);
    d->clearPending = 1;
    d->clearZ = z;
    d->clearRect = area;
  } else if (flags & GPU_CLEAR_ZBUFFER) {
    AttachDepth(1);   // an older whole clear goes first
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & GPU_CLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(stencil));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  if (whole) {
    ApplyClip();
    if (bits) glClear(bits);
  } else {
    for (int i = 0; i < count; ++i) {
      const GpuRect& r = rects[i];
      int x1 = r.x1 > Dev.viewport.x ? r.x1 : Dev.viewport.x;
      int y1 = r.y1 > Dev.viewport.y ? r.y1 : Dev.viewport.y;
      int x2 = r.x2 < Dev.viewport.x + Dev.viewport.width ? r.x2 : Dev.viewport.x + Dev.viewport.width;
      int y2 = r.y2 < Dev.viewport.y + Dev.viewport.height ? r.y2 : Dev.viewport.y + Dev.viewport.height;
      if (x2 <= x1 || y2 <= y1) continue;
      glScissor(x1, y1, x2 - x1, y2 - y1);
      glClear(bits);
    }
    ApplyClip();
  }
  ApplyDepth();
  return 0;
}

void SetRenderStateEntry(GpuRenderState state, uint32_t value) {
  if (state < 0 || state >= GPU_RS_COUNT) return;
  ++Dev.stats.renderStateCalls;
  Dev.rs[state] = value;
  if (!Dev.open) return;
  switch (state) {
    case GPU_RS_ALPHABLENDENABLE: case GPU_RS_SRCBLEND: case GPU_RS_DESTBLEND:
    case GPU_RS_BLENDOP:
      ApplyBlend();
      break;
    case GPU_RS_ZENABLE: case GPU_RS_ZWRITEENABLE: case GPU_RS_ZFUNC:
      ApplyDepth();
      break;
    case GPU_RS_CULLMODE: case GPU_RS_FILLMODE:
      ApplyRaster();
      break;
    case GPU_RS_SCISSORTESTENABLE:
      ApplyClip();
      break;
    default:
      break;   // read at draw time
  }
}

void SetTextureStageStateEntry(int stage, GpuTextureStageState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_TSS_COUNT) return;
  ++Dev.stats.textureStageStateCalls;
  Dev.tss[stage][type] = value;
}

void SetSamplerStateEntry(int stage, GpuSamplerState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_SAMP_COUNT) return;
  ++Dev.stats.samplerStateCalls;
  Dev.samp[stage][type] = value;
  if (Dev.open) ApplySampler(stage);
}

void SetTextureEntry(int stage, GpuTexture* t) {
  if (stage < 0 || stage >= GPU_MAX_STAGES) return;
  ++Dev.stats.textureBinds;
  Dev.textures[stage] = t;
  if (!Dev.open) return;
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
  glActiveTexture(GL_TEXTURE0);
}

void SetFvfEntry(uint32_t fvf) { Dev.fvf = fvf; }

// "ps_blend1_type2_igcolor0_igtalpha1.pso" and its siblings: one GLSL
// family source with the numbers as defines.
GpuShader* CreatePixelShader(const char* name) {
  if (!Dev.open || !name) return nullptr;
  int b, t, c, a;
  char tail;
  std::string file, defines;
  if (std::sscanf(name, "ps_nonetex_type%1d.pso%c", &t, &tail) == 1 && t >= 0 && t <= 3) {
    file = "ps_nonetex.glsl";
    defines = "#define TYPE " + std::to_string(t) + "\n";
  } else if (std::sscanf(name, "ps_blend%1d_type%1d_igcolor%1d_igtalpha%1d.pso%c", &b, &t, &c,
                         &a, &tail) == 4 &&
             b >= 0 && b <= 3 && t >= 0 && t <= 3 && c >= 0 && c <= 1 && a >= 0 && a <= 1) {
    file = "ps_blend.glsl";
    defines = "#define BLEND " + std::to_string(b) + "\n#define TYPE " + std::to_string(t) +
              "\n#define IGCOLOR " + std::to_string(c) + "\n#define IGTALPHA " +
              std::to_string(a) + "\n";
  } else if (std::strcmp(name, "ps_mask_blend.pso") == 0) {
    file = "ps_mask_blend.glsl";
  } else if (std::strcmp(name, "ps_filter_invert.pso") == 0) {
    file = "ps_filter_invert.glsl";
  } else {
    return nullptr;
  }
  auto* s = new GpuShader{};
  s->file = file;
  s->defines = defines;
  if (GlBuildProgram(file.c_str(), defines, &s->program) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

void ReleasePixelShader(GpuShader* s) {
  if (!s) return;
  if (Dev.shader == s) Dev.shader = nullptr;
  if (Dev.open) GlDeleteProgram(&s->program);
  delete s;
}

void SetPixelShaderEntry(GpuShader* s) { Dev.shader = s; }

int BeginScene() { return Dev.open ? 0 : -1; }
int EndScene() {
  if (!Dev.open) return -1;
  glFlush();
  return 0;
}

int VertexCount(GpuPrimitiveType type, int n) {
  switch (type) {
    case GPU_PT_POINTLIST: return n;
    case GPU_PT_LINELIST: return n * 2;
    case GPU_PT_LINESTRIP: return n + 1;
    case GPU_PT_TRIANGLELIST: return n * 3;
    case GPU_PT_TRIANGLESTRIP: case GPU_PT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

GLenum GlPrimitive(GpuPrimitiveType type) {
  switch (type) {
    case GPU_PT_POINTLIST: return GL_POINTS;
    case GPU_PT_LINELIST: return GL_LINES;
    case GPU_PT_LINESTRIP: return GL_LINE_STRIP;
    case GPU_PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case GPU_PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

int DrawPrimitiveUP(GpuPrimitiveType type, int count, const void* vertices, int stride) {
  if (!Dev.open || !vertices || count <= 0) return -1;
  if (Lost()) return 0;
  const int vao = VaoIndex(Dev.fvf);
  const int n = VertexCount(type, count);
  if (vao < 0 || n <= 0 || stride != GpuFvfStride(Dev.fvf)) return -1;
  ++Dev.stats.drawCalls;
  // Flat shading takes each triangle's first colour. When every vertex has
  // the same colour smooth shading gives the same pixels, and a program
  // without flat inputs lets Mesa's software rasterizer draw quads as
  // rectangles through its 8-bit span path (about a third less CPU for
  // sprites).
  ApplyProgram(Dev.rs[GPU_RS_SHADEMODE] != GPU_SHADE_GOURAUD &&
               !SameDiffuseEverywhere(vertices, n, stride));
  glBindVertexArray(Dev.vao[vao]);
  glBindBuffer(GL_ARRAY_BUFFER, Dev.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
  glDrawArrays(GlPrimitive(type), 0, n);
  glBindVertexArray(0);
  return 0;
}

// Client coordinates to drawable pixels (they differ on high-DPI outputs
// or when the window was resized behind the engine's back).
GpuRect ToDrawable(const GpuRect& r, int clientWidth, int clientHeight, int dw, int dh) {
  if (clientWidth <= 0) clientWidth = dw;
  if (clientHeight <= 0) clientHeight = dh;
  return GpuRect{static_cast<int>(static_cast<int64_t>(r.x1) * dw / clientWidth),
                 static_cast<int>(static_cast<int64_t>(r.y1) * dh / clientHeight),
                 static_cast<int>(static_cast<int64_t>(r.x2) * dw / clientWidth),
                 static_cast<int>(static_cast<int64_t>(r.y2) * dh / clientHeight)};
}

// Blits src of the back buffer onto dst of the window's framebuffer with
// nearest-pixel stretching (as a device context stretches a bitmap), black
// around it, and swaps. Framebuffer 0 counts rows from the bottom.
int PresentToWindow(const GpuRect& src, const GpuRect& dst, int clientWidth, int clientHeight) {
  int dw = 0, dh = 0;
  Dev.context->drawableSize(&dw, &dh);
  if (dw <= 0 || dh <= 0) return GPU_FAILED;   // the window is gone
  const GpuRect out = ToDrawable(dst, clientWidth, clientHeight, dw, dh);
  const int interval = Dev.params.presentIntervalOne ? 1 : 0;
  if (interval != Dev.swapInterval) {
    Dev.context->setSwapInterval(interval);
    Dev.swapInterval = interval;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, Dev.back->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (out.x1 > 0 || out.y1 > 0 || out.x2 < dw || out.y2 < dh) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBlitFramebuffer(src.x1, src.y1, src.x2, src.y2, out.x1, dh - out.y1, out.x2, dh - out.y2,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const int rc = Dev.context->swap();
  ApplyDrawTarget();
  ApplyClip();
  return rc == 0 ? GPU_OK : GPU_FAILED;
}

// Reads the back buffer back and hands it to the backend's presentation.
int PresentByReadBack(const GpuRect& src, const GpuRect* dstRect, int clientWidth,
                      int clientHeight) {
  // Without a swap chain of its own the picture goes to the backend's
  // presentation, so the backend's blank stands in for the swap interval
  // (and a headless run's clock moves one frame per present, as with the
  // software renderer).
  if (Dev.params.presentIntervalOne) PlatWaitVBlank();
  GpuSurface* b = Dev.back;
  Dev.presentPixels.resize(static_cast<size_t>(b->width) * b->height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, b->fbo);
  glReadPixels(0, 0, b->width, b->height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               Dev.presentPixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  PresentBitmap bm{Dev.presentPixels.data(), b->width * 4, b->width, b->height, 32,
                   0xFF0000u, 0x00FF00u, 0x0000FFu};
  int rc;
  // An unscaled picture from the corner goes over as it is; stretching
  // would only cost a division per pixel.
  const bool unscaled = !dstRect || (dstRect->x1 == 0 && dstRect->y1 == 0 &&
                                     dstRect->x2 - dstRect->x1 == src.x2 - src.x1 &&
                                     dstRect->y2 - dstRect->y1 == src.y2 - src.y1);
  if (unscaled && src.x1 == 0 && src.y1 == 0 && src.x2 == b->width && src.y2 == b->height) {
    rc = PlatSetBitsToDevice(Dev.params.window, &bm, 0, 0, clientWidth, clientHeight);
  } else {
    GpuRect dst = dstRect ? *dstRect : GpuRect{0, 0, src.x2 - src.x1, src.y2 - src.y1};
    PresentRect s{src.x1, src.y1, src.x2, src.y2}, d{dst.x1, dst.y1, dst.x2, dst.y2};
    rc = PlatStretchBitsToDevice(Dev.params.window, &bm, &s, &d, clientWidth, clientHeight);
  }
  return rc == 0 ? GPU_OK : GPU_FAILED;
}

int Present(const GpuRect* srcRect, const GpuRect* dstRect, int clientWidth, int clientHeight) {
  if (!Dev.open) return GPU_FAILED;
  if (Lost()) return GPU_DEVICELOST;
  ++Dev.stats.presents;
  GpuSurface* b = Dev.back;
  GpuRect src = srcRect ? *srcRect : GpuRect{0, 0, b->width, b->height};
  if (src.x1 < 0 || src.y1 < 0 || src.x2 > b->width || src.y2 > b->height ||
      src.x2 <= src.x1 || src.y2 <= src.y1)
    return GPU_FAILED;
  if (!Dev.context->hasWindowFramebuffer())
    return PresentByReadBack(src, dstRect, clientWidth, clientHeight);
  GpuRect dst = dstRect ? *dstRect : GpuRect{0, 0, src.x2 - src.x1, src.y2 - src.y1};
  if (dst.x2 <= dst.x1 || dst.y2 <= dst.y1) return GPU_FAILED;
  return PresentToWindow(src, dst, clientWidth, clientHeight);
}

void SetPresentInterval(int one) { Dev.params.presentIntervalOne = one ? 1 : 0; }

void GetStats(GpuStats* stats) { *stats = Dev.stats; }
void ResetStats() { Dev.stats = GpuStats{}; }

const GpuDeviceService kGlDevice = {
    "gl",
    GetAdapterInfo,
    CreateDevice,
    ReleaseDevice,
    GetCaps,
    CheckFormat,
    TestCooperativeLevel,
    CreateTexture,
    ReleaseTexture,
    GetLevelCount,
    GetSurfaceLevel,
    LockTexture,
    UnlockTexture,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    CreateOffscreenPlainSurface,
    GetBackBuffer,
    ReleaseSurface,
    GetSurfaceDesc,
    LockSurface,
    UnlockSurface,
    StretchRect,
    GetRenderTargetData,
    ColorFill,
    SetRenderTarget,
    SetDepthStencilSurface,
    SetViewport,
    SetScissorRect,
    Clear,
    SetRenderStateEntry,
    SetTextureStageStateEntry,
    SetSamplerStateEntry,
    SetTextureEntry,
    SetFvfEntry,
    CreatePixelShader,
    ReleasePixelShader,
    SetPixelShaderEntry,
    BeginScene,
    EndScene,
    DrawPrimitiveUP,
    Present,
    SetPresentInterval,
    GetStats,
    ResetStats,
};

}  // namespace

const GpuDeviceService* GlDevice() { return &kGlDevice; }

void GlMarkDeviceLost() {
  if (Dev.open) Dev.lost = 1;
}

void GlSetForcedMaxTextureSize(int size) { ForcedMaxTextureSize = size > 0 ? size : 0; }
void GlHideCompressedFormats(int hide) { HideCompressedFormats = hide ? 1 : 0; }

void GlFailNextCreate(const char* reason) { FailNextCreate = reason; }
