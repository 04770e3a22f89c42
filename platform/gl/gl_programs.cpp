// Shader programs from the GLSL sources packed into the library as an
// archive image (generated at build time by the archive writer); read
// through the engine's in-memory archive reader.
#include <cstring>
#include <string>
#include <vector>

#include "engine/file/archive.h"
#include "engine/file/lz.h"
#include "platform/gl/gl_internal.h"

// The generated archive image. Weak, so that programs built without it (the
// packing tool itself) still link; the device then reports no shaders.
extern "C" const unsigned char QvGlslArchive[] __attribute__((weak));
extern "C" const unsigned long QvGlslArchiveSize __attribute__((weak));

namespace {

// One copy of the image the reader may use in place.
std::vector<uint8_t>& ArchiveCopy() {
  static std::vector<uint8_t> copy;
  if (copy.empty() && &QvGlslArchive && &QvGlslArchiveSize)
    copy.assign(QvGlslArchive, QvGlslArchive + QvGlslArchiveSize);
  return copy;
}

// A member of the image, decoded when it was stored compressed. The reader
// works on the image in place (it unscrambles on open and restores on close),
// so the copy stays private to this file.
int ReadSource(const char* name, std::string* out) {
  std::vector<uint8_t>& image = ArchiveCopy();
  if (image.empty()) return -1;
  ArchiveReader reader{};
  if (OpenArchiveMem(&reader, image.data(), image.size(), nullptr) < 0) return -1;
  ArchiveFileEntry entry{};
  uint64_t offset = 0;
  uint32_t stored = 0;
  int result = -1;
  if (FindArchiveEntry(&reader, name, &entry) == 0 &&
      GetArchiveEntryLocation(&reader, name, &offset, &stored) == 0 &&
      offset + stored <= image.size()) {
    const uint8_t* at = image.data() + offset;
    if (entry.storedSize == ARCHIVE_NOT_COMPRESSED) {
      out->assign(reinterpret_cast<const char*>(at), stored);
      result = 0;
    } else {
      out->assign(entry.size, '\0');
      if (LzDecode(at, stored, out->data(), out->size()) == static_cast<int64_t>(entry.size))
        result = 0;
    }
  }
  CloseArchive(&reader);
  if (result == 0 && out->empty()) result = -1;
  return result;
}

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

int GlBuildProgram(const char* fragmentFile, const std::string& defines, GlProgram* out) {
  std::string vs, common, fs;
  if (ReadSource("vs_screen.glsl", &vs) < 0 || ReadSource("fs_common.glsl", &common) < 0 ||
      ReadSource(fragmentFile, &fs) < 0)
    return -1;
  const std::string head = "#version 330 core\n";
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
  glUseProgram(p);
  glUniform1i(glGetUniformLocation(p, "uTex0"), 0);
  glUniform1i(glGetUniformLocation(p, "uTex1"), 1);
  return 0;
}

void GlDeleteProgram(GlProgram* program) {
  if (program->id) glDeleteProgram(program->id);
  program->id = 0;
}
