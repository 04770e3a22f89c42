// Blend images: graphics handles holding one byte per pixel that weigh the
// pixels of the images drawn while one is set (LoadBlendImage,
// SetBlendImage). Software: a one-byte memory image read by the transfer
// family; device: a one-channel texture read by the blend shader.
#pragma once
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/hwbatch.h"

// Makes the handle's store a blend image of width x height (nothing
// filled). 0, or -1 with the failing step logged.
int CreateBlendGraphData(GraphHandle* g, int width, int height);
// The storage of a blend master image of its size (nothing filled).
int BuildBlendMasterStorage(GraphMasterImage* m);
// Writes the grey values of the block (srcX, srcY, w, h) of image at
// (dx, dy) of the blend image's master. The caller keeps the block inside
// both. 0 / -1.
int TransferToBlendImage(GraphMasterImage* m, const BASEIMAGE* image, int srcX, int srcY, int w,
                         int h, int dx, int dy);

// The blend image that applies to a draw of `image` now: null when none is
// set or the set one was deleted. *refuse becomes 1 when one is set but
// cannot weigh this image (smaller than it, from the other renderer, or a
// device without the blend shader): the draw is then not made.
GraphHandle* BlendImageForDraw(const GraphHandle* image, int* refuse);
// Appends quad q of an image drawn with its pixel edges at (ox, oy) to the
// batch, with the blend image's coordinates of the same image pixels and
// the threshold ramp of the draw state. 0 / -1.
int AppendBlendImageQuad(const TexQuad& q, float ox, float oy, const GraphHandle* blend,
                         uint32_t diffuse);
