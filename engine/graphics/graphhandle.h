// Graphics handle records: a handle shows a sub-rectangle of a shared,
// reference-counted master image and may share what a restore needs.
#pragma once
#include <cstdint>

#include "engine/core/handle.h"
#include "engine/graphics/drawstate.h"
#include "engine/graphics/texcells.h"
#include "engine/soft/memimg.h"
#include "qvlib/image.h"

struct GpuTexture;
struct GpuSurface;

struct ImageFormatRequest {
  int Hardware;
  int Alpha;
  int Drawable;
  int ManagedPool;
  int CompressedType;
  int MipLevels;
  int AlphaTest;
  int ColorBits;
  int Palette;
};

// One texture of a hardware master image.
struct HwTextureCell {
  TextureCellLayout Layout;
  GpuTexture* Texture;       // null while the device is released
  GpuSurface* Surface;       // level 0
  GpuSurface* Depth;         // drawable images that asked for one
};

struct GraphMasterImage {
  int RefCount;
  ImageFormatRequest Request;
  uint32_t TransColor;       // 0x00RRGGBB at creation
  int MasterWidth, MasterHeight;
  int BlendImage;             // one byte per pixel that weighs other draws (blendimage.h)
  MEMIMG Image;              // the whole image (software renderer)
  // Hardware renderer: the texture kind and the cells, laid out once and
  // kept across device loss (only the textures are made again).
  int Kind;
  int MipLevels;
  int WantDepth;
  int CellCount;
  HwTextureCell* TexCells;
  // The creation settings, so a kept image can be stored anew for another
  // screen or renderer after a mode change.
  ImageCreateSettings Create;
  int Released;              // storage given up for a mode change, not yet rebuilt
};

enum GraphRestoreKind {
  RESTORE_FILE = 1,          // the full path of the file
  RESTORE_MEMORY = 2,        // copies of the file bytes
  RESTORE_BASEIMAGE = 3,     // copies of the decoded images
};

struct GraphRestoreData {
  int RefCount;
  int Kind;
  int Flip;
  char* Path;
  void* Data;
  int DataSize;
  void* AlphaData;
  int AlphaSize;
  BASEIMAGE Image;
  BASEIMAGE AlphaImage;
  int HasAlphaImage;
};

struct GraphHandle {
  HandleHeader Header;
  int* DeletedFlag;
  int Movie;
  GraphRestoreData* Restore;
  int PosInMasterX, PosInMasterY;
  GraphMasterImage* Master;
  int SrcX, SrcY, Width, Height;
  MEMIMG Cells;              // view of the master image (software)
  int DrawCellCount;         // hardware: the texture cells this handle shows
  DrawCellLayout* DrawCells;
};

void RegisterGraphHandleType();
// The renderer fell back to software: every image leaves its textures for
// a memory image (empty until the restore routine refills it), and every
// handle's view follows.
void MoveGraphsToSoftware();
GraphHandle* GetGraphHandle(int handle);   // null when invalid or being deleted
// Gives a handle its view of its master image's storage (draw cells over
// the textures, or a memory image over the master's). 0 or -1.
int BuildGraphView(GraphHandle* g);
// A new zeroed master image of width x height for g, with g viewing all of
// it; null (logged) when memory runs out. DropGraphMaster undoes it after a
// failed build: the textures, the memory image and the record go.
GraphMasterImage* NewGraphMaster(GraphHandle* g, int width, int height);
void DropGraphMaster(GraphHandle* g);
// Loads an image file into a new handle: a picture, or with blend = 1 a
// blend image of its grey values. The handle, or -1 (logged).
int LoadGraphFile(const char* path, int blend);
