// Graphics handle records: a handle shows a sub-rectangle of a shared,
// reference-counted master image and may share what a restore needs.
#pragma once
#include <cstdint>

#include "engine/core/handle.h"
#include "engine/soft/memimg.h"
#include "qvlib/image.h"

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

struct GraphMasterImage {
  int RefCount;
  ImageFormatRequest Request;
  uint32_t TransColor;       // 0x00RRGGBB at creation
  int MasterWidth, MasterHeight;
  MEMIMG Image;              // the whole image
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
  MEMIMG Cells;              // view of the master image
};

void RegisterGraphHandleType();
GraphHandle* GetGraphHandle(int handle);   // null when invalid or being deleted
