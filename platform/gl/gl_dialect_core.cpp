// The device's calls for desktop OpenGL 3.3 core: everything it needs is in
// the core API.
#include "platform/gl/gl_dialect.h"

#include "platform/gpu.h"

namespace {

// Sets the swizzle of the texture bound to GL_TEXTURE_2D on the active unit, so the caller binds
// the texture first.
void CoreSwizzle(const GLint swizzle[4]) {
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// GL 3.3 core accepts only GL_FRONT_AND_BACK here; any value other than point or wireframe draws
// filled.
void CoreFillMode(uint32_t fill) {
  switch (fill) {
    case GPU_FILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case GPU_FILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
  }
}

// GL_BGRA as the size reads the bytes in B, G, R, A memory order and hands the shader R, G, B, A,
// so programs need no adapting.
void CoreColorAttribute(GLuint index, GLsizei stride, uintptr_t offset) {
  glVertexAttribPointer(index, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offset));
}

void CoreFirstVertexProvokes() { glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); }

// With the reversed 8_8_8_8 type, each pixel lands as one 0xAARRGGBB word.
void CoreReadBgra(int width, int height, void* out) {
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
}

}  // namespace

// Null adaptSource keeps archive shaders unchanged.
const GlDialect kGlCore33 = {
    "OpenGL 3.3 core",  33, "OpenGL 3.3 is not available", "#version 330 core\n",
    GlCore33Format,     GL_CLAMP_TO_BORDER,
    CoreSwizzle,        CoreFillMode, CoreColorAttribute, CoreFirstVertexProvokes,
    CoreReadBgra,       nullptr,
};
