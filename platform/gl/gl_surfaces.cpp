// The device's textures and surfaces: every picture is a GL texture stored
// top row first (drawable ones get a framebuffer on first use), and a lock
// hands out a shadow copy in the device's memory layout that the unlock
// uploads.
#include <vector>

#include "platform/gl/gl_internal.h"

// Creates the framebuffer lazily, and only for TARGET, BACK and LEVEL kinds; any other kind, or a
// surface that already has one, just gets its current fbo back. An incomplete framebuffer is
// deleted and 0 is returned, so the next call tries again. Binding GL_FRAMEBUFFER changes both the
// read and draw bindings, so the current draw target is rebound afterwards, or 0 when there is
// none.
GLuint GlSurfaceFbo(GpuSurface* s) {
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
  glBindFramebuffer(GL_FRAMEBUFFER, GlDev.target ? GlDev.target->fbo : 0);
  return s->fbo;
}

GpuSurface* GlNewSurface(GpuSurface::Kind kind, int w, int h, GpuFormat format) {
  auto* s = new GpuSurface{};
  s->kind = kind;
  s->width = w;
  s->height = h;
  s->format = format;
  // The generation stamp lets GlDeleteSurface tell whether the surface's GL names belong to the
  // current device.
  s->device = GlDev.generation;
  return s;
}

void GlDeleteSurface(GpuSurface* s) {
  if (!s) return;
  // Names from another device generation are not deleted, only the struct is freed. A LEVEL
  // surface never deletes its texture, because the owning GpuTexture does.
  if (GlOwnsObjectsOf(s->device)) {
    if (s->fbo) glDeleteFramebuffers(1, &s->fbo);
    if (s->renderbuffer) glDeleteRenderbuffers(1, &s->renderbuffer);
    if ((s->kind == GpuSurface::TARGET || s->kind == GpuSurface::BACK) && s->texture)
      glDeleteTextures(1, &s->texture);
  }
  delete s;
}

namespace {

// Creating and filling textures binds them on unit 0; the stage's own
// texture goes back afterwards, so quads already batched for it still
// sample what the caller set.
void RestoreStageZeroTexture() {
  glBindTexture(GL_TEXTURE_2D, GlDev.textures[0] ? GlDev.textures[0]->id : 0);
}

}  // namespace

// Returns 0 for unknown or depth formats, for compressed formats without S3TC, and when any GL
// call made during creation raised an error. Pending errors are drained first so the final check
// only sees this texture's. With MAX_LEVEL at levels-1, a texture with fewer levels than a full
// chain still samples.
GLuint GlNewTexture(int w, int h, int levels, GpuFormat format) {
  GlFormat f;
  if (!GlLookupFormat(format, &f) || f.depth) return 0;
  if (f.compressed && !GlDev.s3tc) return 0;
  while (glGetError() != GL_NO_ERROR) {}
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  GlDev.dialect->setSwizzle(f.swizzle);
  for (int l = 0; l < levels; ++l) {
    const int lw = GpuLevelSize(w, l), lh = GpuLevelSize(h, l);
    if (f.compressed) {
      // Compressed levels get zero-filled data of GpuRowBytes times GpuRowCount bytes, which is
      // the size passed as the call's image size.
      std::vector<uint8_t> zero(static_cast<size_t>(GpuRowBytes(format, lw)) *
                                GpuRowCount(format, lh));
      glCompressedTexImage2D(GL_TEXTURE_2D, l, f.internalFormat, lw, lh, 0,
                             static_cast<GLsizei>(zero.size()), zero.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, l, f.internalFormat, lw, lh, 0, f.format, f.type, nullptr);
    }
  }
  // This must happen before the error check so that the unit-0 binding is restored on the failure
  // path too.
  RestoreStageZeroTexture();
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

namespace {

// Reads a drawable surface into its shadow (whole surface).
int ReadBack(GpuSurface* s, std::vector<uint8_t>* into) {
  // Returns -1 for surfaces without a framebuffer and for compressed formats. Pack alignment 1 and
  // row length 0 keep the rows tightly packed, so the result is exactly row bytes times height.
  GlFormat f;
  GLuint fbo = GlSurfaceFbo(s);
  if (!fbo || !GlLookupFormat(s->format, &f) || f.compressed) return -1;
  into->resize(static_cast<size_t>(GpuRowBytes(s->format, s->width)) * s->height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (f.fromGl) {
    // For example, a 4x2 surface gives 8 pixels and a temporary buffer of 8*readBytes bytes, which
    // fromGl converts into the device layout.
    const int pixels = s->width * s->height;
    std::vector<uint8_t> gl(static_cast<size_t>(pixels) * f.readBytes);
    glReadPixels(0, 0, s->width, s->height, f.readFormat, f.readType, gl.data());
    f.fromGl(gl.data(), into->data(), pixels);
  } else {
    glReadPixels(0, 0, s->width, s->height, f.format, f.type, into->data());
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return 0;
}

// Copies rectangle r of the shadow into level s->level of the texture.
void Upload(GpuSurface* s, const GpuRect& r) {
  GlFormat f;
  if (!s->texture || !GlLookupFormat(s->format, &f)) return;
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A compressed level is always re-sent whole from the full shadow, whatever r is.
  if (f.compressed) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, s->level, 0, 0, s->width, s->height,
                              f.internalFormat, static_cast<GLsizei>(s->shadow.size()),
                              s->shadow.data());
  } else if (f.toGl) {
    // The rectangle's rows in the GL's layout, packed.
    const int bpp = GpuFormatBytes(s->format), w = r.x2 - r.x1, h = r.y2 - r.y1;
    std::vector<uint8_t> gl(static_cast<size_t>(w) * h * f.glBytes);
    // Each rectangle row is converted into a packed buffer. For example, r=(2,1)-(6,3) on a
    // surface of width 8 with bpp 2 gives w=4 and h=2, and source row 0 starts at shadow byte
    // (1*8+2)*2=20.
    for (int y = 0; y < h; ++y)
      f.toGl(s->shadow.data() + (static_cast<size_t>(r.y1 + y) * s->width + r.x1) * bpp,
             gl.data() + static_cast<size_t>(y) * w * f.glBytes, w);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, s->level, r.x1, r.y1, w, h, f.format, f.type, gl.data());
  } else {
    const int bpp = GpuFormatBytes(s->format);
    // A row length equal to the surface width lets GL read the rectangle in place from the shadow.
    // It is reset afterwards so that later packed uploads are not skewed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s->width);
    const uint8_t* first =
        s->shadow.data() + (static_cast<size_t>(r.y1) * s->width + r.x1) * bpp;
    glTexSubImage2D(GL_TEXTURE_2D, s->level, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, f.format,
                    f.type, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  RestoreStageZeroTexture();
}

// A negative result means the rectangle was rejected; out then holds the rectangle used.
int ClipRect(const GpuSurface* s, const GpuRect* in, GpuRect* out) {
  return GpuCheckRect(s->width, s->height, in, out);
}

}  // namespace

GpuTexture* GlCreateTexture(int width, int height, int levels, GpuUsage usage, GpuFormat format) {
  // Depth-stencil usage is refused, and so is a compressed render target. The level count is
  // normalised by GpuMipCountFor before any GL work.
  if (!GlDev.open || GlLost() || width <= 0 || height <= 0 || usage == GPU_USAGE_DEPTHSTENCIL)
    return nullptr;
  levels = GpuMipCountFor(width, height, levels);
  if (usage == GPU_USAGE_RENDERTARGET && GpuFormatIsCompressed(format)) return nullptr;
  GLuint id = GlNewTexture(width, height, levels, format);
  if (!id) return nullptr;
  auto* t = new GpuTexture{};
  t->id = id;
  t->format = format;
  t->usage = usage;
  t->width = width;
  t->height = height;
  t->levels = levels;
  t->device = GlDev.generation;
  // Each mip level gets one LEVEL surface that shares the texture name. Its owner pointer is what
  // GlLockSurface uses to spot render-target textures.
  for (int l = 0; l < levels; ++l) {
    GpuSurface* s = GlNewSurface(GpuSurface::LEVEL, GpuLevelSize(width, l),
                                 GpuLevelSize(height, l), format);
    s->texture = id;
    s->level = l;
    s->owner = t;
    t->surfaces.push_back(s);
  }
  return t;
}

void GlReleaseTexture(GpuTexture* t) {
  if (!t) return;
  // Stage bindings and the draw target are cleared before freeing, so the device keeps no pointer
  // to the deleted objects.
  for (int s = 0; s < GPU_MAX_STAGES; ++s)
    if (GlDev.textures[s] == t) GlDev.textures[s] = nullptr;
  for (GpuSurface* s : t->surfaces) {
    if (GlDev.target == s) GlDev.target = GlDev.back;
    GlDeleteSurface(s);
  }
  if (GlOwnsObjectsOf(t->device)) glDeleteTextures(1, &t->id);
  delete t;
}

int GlGetLevelCount(GpuTexture* t) { return t ? t->levels : 0; }

GpuSurface* GlGetSurfaceLevel(GpuTexture* t, int level) {
  // An index outside 0..levels-1 yields nullptr, which makes the lock and unlock wrappers fail
  // with -1.
  if (!t || level < 0 || level >= t->levels) return nullptr;
  return t->surfaces[level];
}

// A second lock of the same surface and any lock of a depth surface fail. Pitch is the full-width
// row size, and GpuLockOffset finds where the rectangle starts within the shadow.
int GlLockSurface(GpuSurface* s, GpuLockedRect* out, const GpuRect* rect, int flags) {
  if (!s || !out || s->locked || s->kind == GpuSurface::DEPTH) return -1;
  GpuRect r;
  if (ClipRect(s, rect, &r) < 0) return -1;
  const int pitch = GpuRowBytes(s->format, s->width);
  size_t offset = 0;
  if (GpuLockOffset(s->format, pitch, r, &offset) < 0) return -1;
  const size_t bytes = static_cast<size_t>(pitch) * GpuRowCount(s->format, s->height);
  const int drawable = s->kind == GpuSurface::TARGET || s->kind == GpuSurface::BACK ||
                       (s->owner && s->owner->usage == GPU_USAGE_RENDERTARGET);
  // Drawable surfaces are read back first, unless DISCARD is set, so the caller sees what was
  // rendered.
  if (drawable && !(flags & GPU_LOCK_DISCARD)) {
    if (GlLost() || ReadBack(s, &s->shadow) < 0) return -1;
  }
  // A shadow that is not full size (a first lock, for instance) is replaced with zeros; a
  // full-size one keeps its bytes.
  if (s->shadow.size() != bytes) s->shadow.assign(bytes, 0);
  out->pitch = pitch;
  out->bits = s->shadow.data() + offset;
  s->locked = 1;
  s->lockFlags = flags;
  s->lockRect = r;
  return 0;
}

int GlUnlockSurface(GpuSurface* s) {
  if (!s || !s->locked) return -1;
  s->locked = 0;
  // Only the locked rectangle is uploaded, and nothing at all for READONLY locks, SYSMEM surfaces
  // or a lost device. The lock ends in every case.
  if (!(s->lockFlags & GPU_LOCK_READONLY) && s->kind != GpuSurface::SYSMEM && !GlLost())
    Upload(s, s->lockRect);
  return 0;
}

int GlLockTexture(GpuTexture* t, int level, GpuLockedRect* out, const GpuRect* rect, int flags) {
  return GlLockSurface(GlGetSurfaceLevel(t, level), out, rect, flags);
}

int GlUnlockTexture(GpuTexture* t, int level) {
  return GlUnlockSurface(GlGetSurfaceLevel(t, level));
}

GpuSurface* GlCreateRenderTarget(int width, int height, GpuFormat format) {
  if (!GlDev.open || GlLost() || width <= 0 || height <= 0) return nullptr;
  GLuint id = GlNewTexture(width, height, 1, format);
  if (!id) return nullptr;
  GpuSurface* s = GlNewSurface(GpuSurface::TARGET, width, height, format);
  s->texture = id;
  // Without a complete framebuffer the surface is deleted, and since it is a TARGET, its texture
  // is deleted with it.
  if (!GlSurfaceFbo(s)) {
    GlDeleteSurface(s);
    return nullptr;
  }
  return s;
}

GpuSurface* GlCreateDepthStencilSurface(int width, int height, GpuFormat format) {
  GlFormat f;
  if (!GlDev.open || GlLost() || width <= 0 || height <= 0 || !GlLookupFormat(format, &f) ||
      !f.depth)
    return nullptr;
  // Errors are drained first so the check after storage reflects only the renderbuffer allocation.
  while (glGetError() != GL_NO_ERROR) {}
  GpuSurface* s = GlNewSurface(GpuSurface::DEPTH, width, height, format);
  glGenRenderbuffers(1, &s->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, f.internalFormat, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    GlDeleteSurface(s);
    return nullptr;
  }
  return s;
}

GpuSurface* GlCreateOffscreenPlainSurface(int width, int height, GpuFormat format) {
  // A format with zero bytes per pixel is refused. SYSMEM surfaces have no GL object, and the
  // zeroed shadow is their only storage.
  if (!GlDev.open || width <= 0 || height <= 0 || !GpuFormatBytes(format)) return nullptr;
  GpuSurface* s = GlNewSurface(GpuSurface::SYSMEM, width, height, format);
  s->shadow.assign(static_cast<size_t>(GpuRowBytes(format, width)) * GpuRowCount(format, height),
                   0);
  return s;
}

GpuSurface* GlGetBackBuffer() { return GlDev.back; }

void GlReleaseSurface(GpuSurface* s) {
  // LEVEL and BACK surfaces belong to their texture or to the device, so they are ignored here.
  if (!s || s->kind == GpuSurface::LEVEL || s->kind == GpuSurface::BACK) return;
  if (GlDev.target == s) GlDev.target = GlDev.back;
  if (GlDev.depth == s) GlDev.depth = nullptr;
  // Deleting a renderbuffer detaches it; its name may come back for another.
  if (s->renderbuffer && s->renderbuffer == GlDev.attachedDepth) GlDev.attachedDepth = ~0u;
  // Once the device is closed, only the struct is freed and no GL calls are made.
  if (GlDev.open) GlDeleteSurface(s);
  else delete s;
}

int GlGetSurfaceDesc(GpuSurface* s, int* w, int* h, GpuFormat* format) {
  if (!s) return -1;
  if (w) *w = s->width;
  if (h) *h = s->height;
  if (format) *format = s->format;
  return 0;
}

int GlStretchRect(GpuSurface* src, const GpuRect* srcRect, GpuSurface* dst,
                  const GpuRect* dstRect, int filter) {
  if (!GlDev.open || GlLost() || !src || !dst) return -1;
  GpuRect a, b;
  if (ClipRect(src, srcRect, &a) < 0 || ClipRect(dst, dstRect, &b) < 0) return -1;
  GLuint from = GlSurfaceFbo(src), to = GlSurfaceFbo(dst);
  if (!from || !to) return -1;
  // Scissoring would cut the blit, so it is turned off, and the draw target and clip are restored
  // afterwards. Rows are copied in surface order without a flip.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2, GL_COLOR_BUFFER_BIT,
                    filter == GPU_STRETCH_LINEAR ? GL_LINEAR : GL_NEAREST);
  GlApplyDrawTarget();
  GlApplyClip();
  return 0;
}

int GlGetRenderTargetData(GpuSurface* rt, GpuSurface* sys) {
  // The render target and the SYSMEM surface must match in width, height and format; the pixels
  // land straight in the SYSMEM shadow.
  if (!GlDev.open || GlLost() || !rt || !sys || sys->kind != GpuSurface::SYSMEM ||
      rt->width != sys->width || rt->height != sys->height || rt->format != sys->format)
    return -1;
  return ReadBack(rt, &sys->shadow);
}

int GlColorFill(GpuSurface* s, const GpuRect* rect, uint32_t color) {
  if (!GlDev.open || GlLost() || !s) return -1;
  GpuRect r;
  if (ClipRect(s, rect, &r) < 0) return -1;
  GLuint fbo = GlSurfaceFbo(s);
  if (!fbo) return -1;
  float c[4];
  GlColorOf(color, c);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  // The fill is a clear limited to r by the scissor. The color mask is opened because glClear
  // honours it.
  GlScissorTo(r);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  GlApplyDrawTarget();
  GlApplyClip();
  return 0;
}

