// The device's states and draws: Direct3D's render, sampler and
// texture-stage states become GL state, and the fixed-function texture
// stages (or the bound pixel shader) become a program built for the state
// of each draw. The viewport and scissor rectangle clip as Direct3D's do
// for screen-space vertices.
#include <cstring>
#include <string>

#include "platform/gl/gl_internal.h"

namespace {

// The viewport clips like a scissor (screen-space vertices ignore its
// mapping); the scissor rectangle narrows it further when enabled.
GpuRect ClipArea() {
  GpuRect r{GlDev.viewport.x, GlDev.viewport.y, GlDev.viewport.x + GlDev.viewport.width,
            GlDev.viewport.y + GlDev.viewport.height};
  if (GlDev.rs[GPU_RS_SCISSORTESTENABLE]) {
    if (GlDev.scissor.x1 > r.x1) r.x1 = GlDev.scissor.x1;
    if (GlDev.scissor.y1 > r.y1) r.y1 = GlDev.scissor.y1;
    if (GlDev.scissor.x2 < r.x2) r.x2 = GlDev.scissor.x2;
    if (GlDev.scissor.y2 < r.y2) r.y2 = GlDev.scissor.y2;
  }
  if (r.x2 < r.x1) r.x2 = r.x1;
  if (r.y2 < r.y1) r.y2 = r.y1;
  return r;
}

// A whole-target depth clear is kept on the depth surface until a draw
// tests depth: most 2D frames clear depth and never use it, and the clear
// writes the whole (power-of-two sized) surface every frame.
void RunPendingDepthClear() {
  GpuSurface* d = GlDev.depth;
  if (!d || !d->clearPending) return;
  d->clearPending = 0;
  GlScissorTo(d->clearRect);
  glClearDepth(d->clearZ);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GlDev.rs[GPU_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  GlApplyClip();
}

// The depth surface's renderbuffer when it covers the target, else 0.
GLuint UsableDepth() {
  GpuSurface* t = GlDev.target;
  const GpuSurface* d = GlDev.depth;
  if (!t || !d || d->width < t->width || d->height < t->height) return 0;
  return d->renderbuffer;
}

// The depth surface goes on the target's framebuffer only while something
// reads or writes it: with the depth test off GL leaves depth alone, as the
// device does, and a colour-only framebuffer lets Mesa's software
// rasterizer use its rectangle and span fast paths.
void AttachDepth(int wanted) {
  const GLuint rb = wanted ? UsableDepth() : 0;
  if (rb != GlDev.attachedDepth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    GlDev.attachedDepth = rb;
  }
  if (rb) RunPendingDepthClear();
}

// Alpha 0 under these factors leaves every channel of an 8-bit target as it
// was, so testing for alpha above 0 first changes nothing that shows.
bool AlphaZeroKeepsTarget() {
  const uint32_t* rs = GlDev.rs;
  if (!rs[GPU_RS_ALPHABLENDENABLE] || rs[GPU_RS_SRCBLEND] != GPU_BLEND_SRCALPHA) return false;
  if (rs[GPU_RS_DESTBLEND] != GPU_BLEND_ONE && rs[GPU_RS_DESTBLEND] != GPU_BLEND_INVSRCALPHA)
    return false;
  if (rs[GPU_RS_BLENDOP] != GPU_BLENDOP_ADD && rs[GPU_RS_BLENDOP] != GPU_BLENDOP_REVSUBTRACT)
    return false;
  if (rs[GPU_RS_ZENABLE] && rs[GPU_RS_ZWRITEENABLE]) return false;   // discard also skips depth
  switch (GlDev.target ? GlDev.target->format : GPU_FMT_UNKNOWN) {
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
  switch (GlDev.target ? GlDev.target->format : GPU_FMT_UNKNOWN) {
    case GPU_FMT_V8U8: case GPU_FMT_R16F: case GPU_FMT_G16R16F: case GPU_FMT_A16B16G16R16F:
    case GPU_FMT_R32F: case GPU_FMT_G32R32F: case GPU_FMT_A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

// The comparison a fragment must pass, 0 for none.
int EffectiveAlphaFunc() {
  if (!GlDev.rs[GPU_RS_ALPHATESTENABLE]) return 0;
  const uint32_t func = GlDev.rs[GPU_RS_ALPHAFUNC];
  if (func == GPU_CMP_ALWAYS) return 0;
  if (func == GPU_CMP_GREATER && (GlDev.rs[GPU_RS_ALPHAREF] & 255) == 0 && AlphaZeroKeepsTarget())
    return 0;
  return static_cast<int>(func);
}

std::string StageCodes(int stage, GpuTextureStageState op, GpuTextureStageState a1,
                       GpuTextureStageState a2) {
  return std::to_string(GlDev.tss[stage][op]) + "," + std::to_string(GlDev.tss[stage][a1]) + "," +
         std::to_string(GlDev.tss[stage][a2]);
}

// The general program turned into constants for the current state: the
// shader compiler folds the state switches away, which is most of a
// fragment's cost on a software rasterizer. Falls back to the general
// program when the table is full or the variant does not build.
const GlProgram& CurrentProgram(int flat) {
  const GlProgram& general = GlDev.shader ? GlDev.shader->program : GlDev.stages;
  constexpr size_t kMaxVariants = 256;
  const int func = EffectiveAlphaFunc();
  std::string defines = "#define FIXED_STATE 1\n#define FIXED_FLAT " +
                        std::to_string(flat) +
                        "\n#define FIXED_ALPHA_TEST " + std::to_string(func != 0) +
                        "\n#define FIXED_ALPHA_FUNC " + std::to_string(func) +
                        "\n#define FIXED_CLAMP " + std::to_string(TargetNeedsClamp()) + "\n";
  if (GlDev.shader) {
    defines += GlDev.shader->defines;
  } else {
    for (int st = 0; st < 2; ++st) {
      const std::string n = std::to_string(st);
      defines += "#define FIXED_COLOR" + n + " " +
                 StageCodes(st, GPU_TSS_COLOROP, GPU_TSS_COLORARG1, GPU_TSS_COLORARG2) + "\n";
      defines += "#define FIXED_ALPHA" + n + " " +
                 StageCodes(st, GPU_TSS_ALPHAOP, GPU_TSS_ALPHAARG1, GPU_TSS_ALPHAARG2) + "\n";
      defines += "#define FIXED_TEX" + n + " " + std::to_string(GlDev.textures[st] != nullptr) +
                 "\n";
    }
  }
  const std::string& file = GlDev.shader ? GlDev.shader->file : std::string("fs_stages.glsl");
  std::string key = file + "\n" + defines;
  auto it = GlDev.variants.find(key);
  if (it == GlDev.variants.end()) {
    if (GlDev.variants.size() >= kMaxVariants) return general;
    GlProgram built{};
    if (GlBuildProgram(file.c_str(), defines, &built) != 0) built = GlProgram{};
    it = GlDev.variants.emplace(std::move(key), built).first;
  }
  return it->second.id ? it->second : general;
}

void ApplyProgram(int flat) {
  const GlProgram& p = CurrentProgram(flat);
  glUseProgram(p.id);
  if (GlDev.target)
    glUniform2f(p.targetSize, static_cast<float>(GlDev.target->width),
                static_cast<float>(GlDev.target->height));
  glUniform1i(p.flat, flat);
  glUniform1i(p.alphaTest, GlDev.rs[GPU_RS_ALPHATESTENABLE] ? 1 : 0);
  glUniform1i(p.alphaFunc, static_cast<GLint>(GlDev.rs[GPU_RS_ALPHAFUNC]));
  glUniform1f(p.alphaRef, static_cast<float>(GlDev.rs[GPU_RS_ALPHAREF] & 255));
  float tf[4];
  GlColorOf(GlDev.rs[GPU_RS_TEXTUREFACTOR], tf);
  glUniform4fv(p.tfactor, 1, tf);
  if (!GlDev.shader && p.colorStage >= 0) {
    GLint color[6], alpha[6], tex[2];
    for (int s = 0; s < 2; ++s) {
      color[s * 3] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_COLOROP]);
      color[s * 3 + 1] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_COLORARG1]);
      color[s * 3 + 2] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_COLORARG2]);
      alpha[s * 3] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_ALPHAOP]);
      alpha[s * 3 + 1] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_ALPHAARG1]);
      alpha[s * 3 + 2] = static_cast<GLint>(GlDev.tss[s][GPU_TSS_ALPHAARG2]);
      tex[s] = GlDev.textures[s] != nullptr;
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

}  // namespace

void GlScissorTo(const GpuRect& r) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
}

void GlApplyClip() { GlScissorTo(ClipArea()); }

void GlApplyDrawTarget() {
  GpuSurface* t = GlDev.target;
  if (!t) return;
  glBindFramebuffer(GL_FRAMEBUFFER, GlSurfaceFbo(t));
  GlDev.attachedDepth = ~0u;   // this framebuffer's attachment is not known yet
  AttachDepth(GlDev.rs[GPU_RS_ZENABLE] != 0);
  glViewport(0, 0, t->width, t->height);
}

void GlApplyBlend() {
  if (GlDev.rs[GPU_RS_ALPHABLENDENABLE]) glEnable(GL_BLEND);
  else glDisable(GL_BLEND);
  glBlendFunc(GlBlendFactor(GlDev.rs[GPU_RS_SRCBLEND]), GlBlendFactor(GlDev.rs[GPU_RS_DESTBLEND]));
  glBlendEquation(GlBlendEquation(GlDev.rs[GPU_RS_BLENDOP]));
}

void GlApplyDepth() {
  AttachDepth(GlDev.rs[GPU_RS_ZENABLE] != 0);
  if (GlDev.rs[GPU_RS_ZENABLE]) glEnable(GL_DEPTH_TEST);
  else glDisable(GL_DEPTH_TEST);
  glDepthMask(GlDev.rs[GPU_RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
  glDepthFunc(GlCompareFunc(GlDev.rs[GPU_RS_ZFUNC]));
}

void GlApplyRaster() {
  switch (GlDev.rs[GPU_RS_CULLMODE]) {
    case GPU_CULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case GPU_CULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    default: glDisable(GL_CULL_FACE); break;
  }
  GlDev.dialect->setFillMode(GlDev.rs[GPU_RS_FILLMODE]);
}

void GlApplySampler(int stage) {
  GLuint sm = GlDev.samplers[stage];
  const uint32_t* s = GlDev.samp[stage];
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, GlAddressMode(s[GPU_SAMP_ADDRESSU]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, GlAddressMode(s[GPU_SAMP_ADDRESSV]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, GlAddressMode(s[GPU_SAMP_ADDRESSW]));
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
  if (GlDev.anisotropic) {
    float a = s[GPU_SAMP_MINFILTER] == GPU_TEXF_ANISOTROPIC
                  ? static_cast<float>(s[GPU_SAMP_MAXANISOTROPY] ? s[GPU_SAMP_MAXANISOTROPY] : 1)
                  : 1.0f;
    glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
  }
}

void GlColorOf(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.0f;
  out[1] = ((argb >> 8) & 255) / 255.0f;
  out[2] = (argb & 255) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

void GlSetUpVertexArrays() {
  glGenBuffers(1, &GlDev.vbo);
  glGenVertexArrays(3, GlDev.vao);
  const uint32_t fvfs[3] = {GPU_FVF_XYZRHW_DIFFUSE, GPU_FVF_XYZRHW_DIFFUSE_TEX1,
                            GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2};
  for (int i = 0; i < 3; ++i) {
    glBindVertexArray(GlDev.vao[i]);
    glBindBuffer(GL_ARRAY_BUFFER, GlDev.vbo);
    const GLsizei stride = GpuFvfStride(fvfs[i]);
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(0));
    glEnableVertexAttribArray(1);
    GlDev.dialect->colorAttribute(1, stride, 16);
    if (i == 1) {
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(20));
    } else if (i == 2) {
      glEnableVertexAttribArray(2);
      GlDev.dialect->colorAttribute(2, stride, 20);
      glEnableVertexAttribArray(3);
      glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(24));
      glEnableVertexAttribArray(4);
      glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(32));
    }
  }
  glBindVertexArray(0);
  glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
}

int GlSetRenderTarget(int index, GpuSurface* s) {
  if (!GlDev.open || index != 0 || !s || s->kind == GpuSurface::DEPTH ||
      s->kind == GpuSurface::SYSMEM || !GlSurfaceFbo(s))
    return -1;
  GlDev.target = s;
  // Setting a render target resets the viewport to the whole target.
  GlDev.viewport = {0, 0, s->width, s->height, 0.0f, 1.0f};
  GlApplyDrawTarget();
  GlApplyClip();
  return 0;
}

int GlSetDepthStencilSurface(GpuSurface* s) {
  if (!GlDev.open || (s && s->kind != GpuSurface::DEPTH)) return -1;
  GlDev.depth = s;
  GlApplyDrawTarget();
  return 0;
}

int GlSetViewport(const GpuViewport* v) {
  if (!GlDev.open || !v || v->width < 0 || v->height < 0) return -1;
  GlDev.viewport = *v;
  GlApplyClip();
  return 0;
}

int GlSetScissorRect(const GpuRect* r) {
  if (!GlDev.open || !r) return -1;
  GlDev.scissor = *r;
  GlApplyClip();
  return 0;
}

int GlClear(int count, const GpuRect* rects, int flags, uint32_t color, float z, uint32_t stencil) {
  if (!GlDev.open || GlLost() || !GlDev.target) return -1;
  GLbitfield bits = 0;
  if (flags & GPU_CLEAR_TARGET) {
    float c[4];
    GlColorOf(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  const bool whole = !rects || count <= 0;
  if ((flags & GPU_CLEAR_ZBUFFER) && whole && UsableDepth()) {
    GpuSurface* d = GlDev.depth;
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
    GlApplyClip();
    if (bits) glClear(bits);
  } else {
    for (int i = 0; i < count; ++i) {
      const GpuRect& r = rects[i];
      const GpuViewport& v = GlDev.viewport;
      int x1 = r.x1 > v.x ? r.x1 : v.x;
      int y1 = r.y1 > v.y ? r.y1 : v.y;
      int x2 = r.x2 < v.x + v.width ? r.x2 : v.x + v.width;
      int y2 = r.y2 < v.y + v.height ? r.y2 : v.y + v.height;
      if (x2 <= x1 || y2 <= y1) continue;
      glScissor(x1, y1, x2 - x1, y2 - y1);
      glClear(bits);
    }
    GlApplyClip();
  }
  GlApplyDepth();
  return 0;
}

void GlSetRenderState(GpuRenderState state, uint32_t value) {
  if (state < 0 || state >= GPU_RS_COUNT) return;
  ++GlDev.stats.renderStateCalls;
  GlDev.rs[state] = value;
  if (!GlDev.open) return;
  switch (state) {
    case GPU_RS_ALPHABLENDENABLE: case GPU_RS_SRCBLEND: case GPU_RS_DESTBLEND:
    case GPU_RS_BLENDOP:
      GlApplyBlend();
      break;
    case GPU_RS_ZENABLE: case GPU_RS_ZWRITEENABLE: case GPU_RS_ZFUNC:
      GlApplyDepth();
      break;
    case GPU_RS_CULLMODE: case GPU_RS_FILLMODE:
      GlApplyRaster();
      break;
    case GPU_RS_SCISSORTESTENABLE:
      GlApplyClip();
      break;
    default:
      break;   // read at draw time
  }
}

void GlSetTextureStageState(int stage, GpuTextureStageState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_TSS_COUNT) return;
  ++GlDev.stats.textureStageStateCalls;
  GlDev.tss[stage][type] = value;
}

void GlSetSamplerState(int stage, GpuSamplerState type, uint32_t value) {
  if (stage < 0 || stage >= GPU_MAX_STAGES || type < 0 || type >= GPU_SAMP_COUNT) return;
  ++GlDev.stats.samplerStateCalls;
  GlDev.samp[stage][type] = value;
  if (GlDev.open) GlApplySampler(stage);
}

void GlSetTexture(int stage, GpuTexture* t) {
  if (stage < 0 || stage >= GPU_MAX_STAGES) return;
  ++GlDev.stats.textureBinds;
  GlDev.textures[stage] = t;
  if (!GlDev.open) return;
  glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
  glActiveTexture(GL_TEXTURE0);
}

void GlSetFvf(uint32_t fvf) { GlDev.fvf = fvf; }

// "ps_blend1_type2_igcolor0_igtalpha1.pso" and its siblings: one GLSL
// family source ("ps_blend.glsl") with the numbers as defines.
GpuShader* GlCreatePixelShader(const char* name) {
  GpuShaderName parsed;
  if (!GlDev.open || GpuParseShaderName(name, &parsed) != 0) return nullptr;
  auto* s = new GpuShader{};
  s->file = std::string(parsed.family) + ".glsl";
  s->defines = parsed.defines;
  if (GlBuildProgram(s->file.c_str(), s->defines, &s->program) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

void GlReleasePixelShader(GpuShader* s) {
  if (!s) return;
  if (GlDev.shader == s) GlDev.shader = nullptr;
  if (GlDev.open) GlDeleteProgram(&s->program);
  delete s;
}

void GlSetPixelShader(GpuShader* s) { GlDev.shader = s; }

int GlBeginScene() { return GlDev.open ? 0 : -1; }

int GlEndScene() {
  if (!GlDev.open) return -1;
  glFlush();
  return 0;
}

int GlDrawPrimitiveUP(GpuPrimitiveType type, int count, const void* vertices, int stride) {
  if (!GlDev.open || !vertices || count <= 0) return -1;
  if (GlLost()) return 0;
  const int vao = VaoIndex(GlDev.fvf);
  const int n = GpuPrimitiveVertexCount(type, count);
  if (vao < 0 || n <= 0 || stride != GpuFvfStride(GlDev.fvf)) return -1;
  ++GlDev.stats.drawCalls;
  // Flat shading takes each triangle's first colour. When every vertex has
  // the same colour smooth shading gives the same pixels, and a program
  // without flat inputs lets Mesa's software rasterizer draw quads as
  // rectangles through its 8-bit span path (about a third less CPU for
  // sprites).
  ApplyProgram(GlDev.rs[GPU_RS_SHADEMODE] != GPU_SHADE_GOURAUD &&
               !SameDiffuseEverywhere(vertices, n, stride));
  glBindVertexArray(GlDev.vao[vao]);
  glBindBuffer(GL_ARRAY_BUFFER, GlDev.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
  glDrawArrays(GlPrimitive(type), 0, n);
  glBindVertexArray(0);
  return 0;
}
