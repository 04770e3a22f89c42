// The GL API the device is compiled against: libepoxy's headers on the
// desktop (every GL version and extension, resolved at run time), the
// OpenGL ES 3.0 headers under emscripten, whose GL is WebGL 2.
#pragma once
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

// The context's version as major * 10 + minor (30 for ES 3.0 / WebGL 2),
// and whether it offers an extension ("GL_EXT_..."): the web context's
// (platform/web/gl_context_web.cpp).
int GlContextVersion();
int GlHasExtension(const char* name);

// ES names the double-precision clear depth of desktop GL with a float.
inline void glClearDepth(double depth) { glClearDepthf(static_cast<GLfloat>(depth)); }
#else
#include <epoxy/gl.h>

inline int GlContextVersion() { return epoxy_gl_version(); }
inline int GlHasExtension(const char* name) { return epoxy_has_gl_extension(name) ? 1 : 0; }
#endif
