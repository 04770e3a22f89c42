// Direct3D 9's state values (platform/gpu.h) in GL's terms.
#include "platform/gl/gl_internal.h"

// Any value not listed becomes GL_ONE.
GLenum GlBlendFactor(uint32_t v) {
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

// GPU_BLENDOP_ADD and any unlisted value give GL_FUNC_ADD.
GLenum GlBlendEquation(uint32_t v) {
  switch (v) {
    case GPU_BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case GPU_BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case GPU_BLENDOP_MIN: return GL_MIN;
    case GPU_BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Direct3D's comparisons 1 to 8 and GL_NEVER to GL_ALWAYS run in the same order, so an offset maps
// them. For example, 5 (greater) gives GL_NEVER + 4, which is GL_GREATER. Zero and values above 8
// become GL_ALWAYS.
GLenum GlCompareFunc(uint32_t v) { return v >= 1 && v <= 8 ? GL_NEVER + (v - 1) : GL_ALWAYS; }

// BORDER takes the open device's dialect: border clamping on desktop core, edge clamping on ES, so
// GlDev.dialect must be set. Clamp and unlisted modes clamp to the edge.
GLint GlAddressMode(uint32_t v) {
  switch (v) {
    case GPU_TADDRESS_WRAP: return GL_REPEAT;
    case GPU_TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case GPU_TADDRESS_BORDER: return GlDev.dialect->borderAddress;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// Triangle lists and any unlisted type draw as GL_TRIANGLES.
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
