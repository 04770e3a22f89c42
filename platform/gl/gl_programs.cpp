// Shader programs from the GLSL sources the engine hands the device
// (GpuPresentParams::readShaderSource, from the archive compiled into the
// library), each after the dialect's header.
#include <string>

#include "platform/gl/gl_internal.h"

namespace {

// Fills out with the named source through the engine's reader, then lets the dialect rewrite it.
// Returns -1 when no reader is set, when the reader returns nonzero, or when the source comes back
// empty, so an empty file counts as missing.
int ReadSource(const char* name, std::string* out) {
  const auto read = GlDev.params.readShaderSource;
  if (!read || read(name, out) != 0 || out->empty()) return -1;
  if (GlDev.dialect->adaptSource) GlDev.dialect->adaptSource(out);
  return 0;
}

// Returns 0 on a failed compile, after deleting the shader, so callers test the returned name
// rather than GL state; the info log is never read.
GLuint Compile(GLenum kind, const std::string& source) {
  GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

// Every program pairs the shared screen vertex shader with fs_common and the given fragment file.
// The defines go right after the dialect header so they come before both fragment parts. On any
// failure it returns -1 and leaves out untouched.
int GlBuildProgram(const char* fragmentFile, const std::string& defines, GlProgram* out) {
  std::string vs, common, fs;
  if (ReadSource("vs_screen.glsl", &vs) < 0 || ReadSource("fs_common.glsl", &common) < 0 ||
      ReadSource(fragmentFile, &fs) < 0)
    return -1;
  const std::string head = GlDev.dialect->shaderHeader;
  GLuint v = Compile(GL_VERTEX_SHADER, head + vs);
  GLuint f = Compile(GL_FRAGMENT_SHADER, head + defines + common + fs);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return -1;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Shaders still attached are only flagged here; GL frees them when the program goes.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p);
    return -1;
  }
  out->id = p;
  out->targetSize = glGetUniformLocation(p, "uTargetSize");
  out->flat = glGetUniformLocation(p, "uFlat");
  out->alphaTest = glGetUniformLocation(p, "uAlphaTest");
  out->alphaFunc = glGetUniformLocation(p, "uAlphaFunc");
  out->alphaRef = glGetUniformLocation(p, "uAlphaRef");
  out->tfactor = glGetUniformLocation(p, "uTFactor");
  out->colorStage = glGetUniformLocation(p, "uColorStage");
  out->alphaStage = glGetUniformLocation(p, "uAlphaStage");
  out->stageTexture = glGetUniformLocation(p, "uStageTexture");
  // Sampler units are fixed once at build time: uTex0 reads unit 0 and uTex1 reads unit 1. This
  // leaves the new program bound.
  glUseProgram(p);
  glUniform1i(glGetUniformLocation(p, "uTex0"), 0);
  glUniform1i(glGetUniformLocation(p, "uTex1"), 1);
  return 0;
}

void GlDeleteProgram(GlProgram* program) {
  // Zeroing id makes a second call do nothing.
  if (program->id) glDeleteProgram(program->id);
  program->id = 0;
}
