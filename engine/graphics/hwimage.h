// Graphics handles on the hardware renderer: the textures of a master
// image, the transfer of decoded pixels into them, the draw cells of a
// handle, and the release / re-creation of every texture around device loss.
#pragma once
#include "engine/graphics/graphhandle.h"
#include "platform/gpu.h"

// The pixel layout of a device format, for converting pixels into and out
// of locks. 0, or -1 for formats without one (DXT).
int GpuColorFormat(GpuFormat f, COLORFORMAT* out);

// Lays out and creates the master image's textures (empty; drawable ones
// filled with 0). 0 / -1 with the failing step logged.
int CreateHwMasterImage(GraphMasterImage* m, int width, int height);
// Releases the textures; with keepLayout the cell table stays for a later
// CreateHwTextures (device loss), else it is freed too.
void ReleaseHwTextures(GraphMasterImage* m, int keepLayout);
int CreateHwTextures(GraphMasterImage* m);
// The handle's draw cells over its master's textures. 0 / -1.
int BuildHwDrawCells(GraphHandle* g);
void FreeHwDrawCells(GraphHandle* g);
// The mip levels a texture of this source gets: a DXT source's own count
// (its levels are copied as they are), a plain source's count when it
// carries a chain, else the levels the creation settings ask for
// (0 or 1 = none). source may be null (empty images).
int HwImageMipLevels(const BASEIMAGE* source, int requested);
// 1 when the source is DXT data of exactly the master's texture format, so
// its blocks go in as they are; otherwise it is decoded to pixels first.
int HwKeepsCompressed(const GraphMasterImage* m, const BASEIMAGE* image);
// Writes the block (srcX, srcY, w, h) of image (and alpha) at (dx, dy) of
// the master image. useTrans: pixels of the transparent colour get alpha 0.
int TransferToHwImage(GraphMasterImage* m, const BASEIMAGE* image, const BASEIMAGE* alpha,
                      int srcX, int srcY, int w, int h, int dx, int dy, int useTrans);
// Fills the whole master image with 0 (drawable and empty images).
void ClearHwImage(GraphMasterImage* m);
// Device loss: every master image's textures go, and come back empty.
void ReleaseAllHwImages();
void RecreateAllHwImages();
// Draws the handle with its top-left at (x, y) through the batch.
// With a blend image, each pixel is weighed by the blend image's byte at
// the same image coordinates.
int DrawHwImage(GraphHandle* g, int x, int y, int trans, const GraphHandle* blend = nullptr);
