// Graphics handles on the software renderer: loading image files into
// memory images, empty and derived images, drawing them, and what a
// restore needs to fill them again.
#include "engine/graphics/graphhandle.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/file/stream.h"
#include "engine/graphics/blendimage.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/hwdraw.h"
#include "engine/graphics/hwimage.h"
#include "engine/image/baseimage.h"

namespace {

// Passed to RegisterHandleType as the most graphics handles the handle table will hold.
constexpr int kMaxGraphHandles = 32768;
// Full-path buffers in this file are twice this size, filled by ConvertFullPath or, when that
// fails, by the path as given, cut to fit and terminated.
constexpr int kPathMax = 1024;

// True only for an uncompressed picture of one byte and 8 bits per pixel with no alpha bits;
// FillFromDecoded asks for a palette image only then, and only when no separate alpha picture
// comes with it.
bool IsPaletted(const BASEIMAGE* img) {
  return img->format.compression == 0 && img->format.pixelBytes == 1 &&
         img->format.colorBits == 8 && img->format.alphaWidth == 0;
}

// ---- restore data ------------------------------------------------------------

void DropRestore(GraphRestoreData* r) {
  // Restore data is shared by reference count (DeriveImage adds one per derived handle), so each
  // drop lowers the count and only the last one frees it; null is ignored. The copied base images
  // are released only for RESTORE_BASEIMAGE records, the alpha one only when HasAlphaImage is set.
  if (!r || --r->RefCount > 0) return;
  QV_FREE(r->Path);
  QV_FREE(r->Data);
  QV_FREE(r->AlphaData);
  if (r->Kind == RESTORE_BASEIMAGE) {
    ReleaseBaseImage(&r->Image);
    if (r->HasAlphaImage) ReleaseBaseImage(&r->AlphaImage);
  }
  QV_FREE(r);
}

// Drops the handle's reference to its old record before storing the new one; the new record's
// single reference passes to the handle without being counted again, and null just drops the old
// one.
void SetRestore(GraphHandle* g, GraphRestoreData* r) {
  DropRestore(g->Restore);
  g->Restore = r;
}

// The record is zeroed, so the fields its kind does not use stay null or 0 for DropRestore; it
// starts with one reference, owned by whoever stores it with SetRestore.
GraphRestoreData* NewRestore(int kind) {
  auto* r = static_cast<GraphRestoreData*>(QV_ALLOC_ZERO(sizeof(GraphRestoreData)));
  if (!r) return nullptr;
  r->RefCount = 1;
  r->Kind = kind;
  return r;
}

// Copies the path with its terminator so the record does not depend on the caller's buffer; on any
// allocation failure it logs, frees the record and returns null, and the caller keeps the image
// without restore data.
GraphRestoreData* MakeFileRestore(const char* fullPath, int flip) {
  GraphRestoreData* r = NewRestore(RESTORE_FILE);
  size_t n = std::strlen(fullPath) + 1;
  // The copy is only attempted when the record exists, so one test covers both failed allocations.
  char* copy = r ? static_cast<char*>(QV_ALLOC(n)) : nullptr;
  if (!copy) {
    LogWrite("転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n");
    QV_FREE(r);
    return nullptr;
  }
  std::memcpy(copy, fullPath, n);
  r->Path = copy;
  r->Flip = flip;
  return r;
}

// A copy of a base image with its own pixel block.
int CopyBaseImage(const BASEIMAGE* src, BASEIMAGE* dst) {
  // Zeroing first leaves dst in a known empty state even when CreateBaseImage fails, before the
  // caller releases it.
  std::memset(dst, 0, sizeof(BASEIMAGE));
  if (CreateBaseImage(src->width, src->height, &src->format, dst) != 0) return -1;
  // Copies the whole source into the new pixel block at (0, 0); a failed copy releases the block
  // so no half-made copy is returned.
  if (BltBaseImage(0, 0, src->width, src->height, 0, 0, const_cast<BASEIMAGE*>(src), dst) != 0) {
    ReleaseBaseImage(dst);
    return -1;
  }
  return 0;
}

// Deep copies of the image and its optional alpha picture, so the caller may free its own images
// afterwards; if the alpha copy fails, the main copy is released as well and null comes back.
GraphRestoreData* MakeBaseImageRestore(const BASEIMAGE* image, const BASEIMAGE* alpha) {
  GraphRestoreData* r = NewRestore(RESTORE_BASEIMAGE);
  if (!r || CopyBaseImage(image, &r->Image) != 0) {
    LogWrite("転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
    QV_FREE(r);
    return nullptr;
  }
  if (alpha) {
    if (CopyBaseImage(alpha, &r->AlphaImage) != 0) {
      LogWrite("転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
      ReleaseBaseImage(&r->Image);
      QV_FREE(r);
      return nullptr;
    }
    r->HasAlphaImage = 1;
  }
  return r;
}

// ---- the stored image --------------------------------------------------------

int TermGraphHandle(HandleHeader* header) {
  auto* g = reinterpret_cast<GraphHandle*>(header);
  // Deleting the image currently drawn to first moves drawing to the front screen, so no later
  // draw reaches freed storage.
  if (DrawTargetState.Current == g->Header.handle) ApplyDrawTarget(GRAPH_TARGET_FRONT);
  ReleaseMemImg(&g->Cells);
  FreeHwDrawCells(g);
  // The per-handle view and draw cells are freed for every handle; the master is shared with
  // derived handles, and only the handle that brings its count to zero frees its memory image,
  // textures and record.
  if (g->Master && --g->Master->RefCount <= 0) {
    ReleaseMemImg(&g->Master->Image);
    ReleaseHwTextures(g->Master, 0);
    QV_FREE(g->Master);
  }
  g->Master = nullptr;
  // Drops this handle's reference to the shared restore data.
  SetRestore(g, nullptr);
  // An owner that registered DeletedFlag learns here that the handle is gone.
  if (g->DeletedFlag) *g->DeletedFlag = 1;
  return 0;
}

void InitGraphHandle(HandleHeader* header) {
  auto* g = reinterpret_cast<GraphHandle*>(header);
  // -1 marks a handle with no movie attached.
  g->Movie = -1;
}

// Makes the storage of a master image whose request is filled: textures on
// the hardware renderer (the request picks the kind, the device's limits
// the cut into cells), a memory image on the software one. Nothing filled.
int BuildMasterStorage(GraphMasterImage* m) {
  // Called for fresh masters and again on rebuilds, after Request has been filled by
  // CreateGraphData or FillRendererRequest.
  const ImageCreateSettings* s = &m->Create;
  int width = m->MasterWidth, height = m->MasterHeight;
  // Blend images have their own storage, whatever the renderer.
  if (m->BlendImage) return BuildBlendMasterStorage(m);
  if (m->Request.Hardware) {
    m->Kind = SelectTextureKind(m->Request,
                                DrawableChannels{s->Channels, s->ChannelBits, s->ChannelFloat});
    // A mip chain is made only for non-drawable images asking for more than one level; drawable
    // images get exactly one.
    m->MipLevels = m->Request.MipLevels > 1 && !m->Request.Drawable ? m->Request.MipLevels : 1;
    m->WantDepth = s->DepthSurface;
    // A failed creation releases whatever textures were already made, so the master holds none.
    if (CreateHwMasterImage(m, width, height) != 0) {
      ReleaseHwTextures(m, 0);
      return -1;
    }
    return 0;
  }
  // The software renderer only draws images of the screen's own format,
  // so the depth follows the screen whatever the request says.
  int fmt = ScreenSettings.ColorBits == 16 ? 0 : 1;
  // Palette images take a fixed key here; TransferToGraph later replaces the key with the index of
  // the palette entry showing the transparent colour.
  uint32_t key = 0;
  if (m->Request.Palette) {
    key = 0xFFFF;
  } else {
    // Otherwise the 0x00RRGGBB transparent colour is converted to the pixel value of the chosen
    // format and alpha choice; with no format found the key is 0.
    const COLORFORMAT* cf = GetMemImgColorFormat(fmt, m->Request.Alpha, 0);
    key = cf ? ColorToPixel(cf, (s->TransColor >> 16) & 0xFF, (s->TransColor >> 8) & 0xFF,
                            s->TransColor & 0xFF, 0)
             : 0;
  }
  // Drawable images change under drawing, so no run table is kept for them.
  int aux = m->Request.Drawable ? 0 : 1;
  if (CreateMemImg(&m->Image, width, height, -1, key, fmt, m->Request.Palette, m->Request.Alpha,
                   aux, nullptr) != 0) {
    LogWrite("メモリイメージの作成に失敗しました\n");
    // Releases what a failed creation left so the master holds no half-made image.
    ReleaseMemImg(&m->Image);
    return -1;
  }
  return 0;
}

// Clears a fresh memory image. A drawable one is black, and black is the
// transparent colour: its pixels hold the key as drawing writes it (the
// 32-bit key carries a fourth byte that zeroed memory lacks), so that it is
// transparent where nothing was drawn, as the device's cleared render
// target is.
void ClearSoftImage(GraphMasterImage* m) {
  const MEMIMGBASE* b = m->Image.base;
  // Keyed only for drawable images without palette or alpha; every other image is filled with 0.
  const bool keyed = m->Request.Drawable && !b->paletteFlag && !b->alphaFlag;
  FillMemImg(&m->Image, nullptr, keyed ? b->transColor : 0);
}

// Fills the renderer-dependent part of a request: the renderer, and the
// depth from the creation setting, the alpha channel or the screen.
void FillRendererRequest(GraphMasterImage* m) {
  ImageFormatRequest& q = m->Request;
  // Records the renderer now in use, so a rebuild after a switch stores the image for that
  // renderer.
  q.Hardware = RendererState.UseHardware;
  // Depth by precedence: the creation setting, else 32 when the image has alpha, else the
  // screen's. With ColorBits 0 on a 16-bit screen, an alpha image asks for 32 and an opaque one
  // for 16.
  q.ColorBits = m->Create.ColorBits ? m->Create.ColorBits : q.Alpha ? 32 : ScreenSettings.ColorBits;
}

}  // namespace

GraphMasterImage* NewGraphMaster(GraphHandle* g, int width, int height) {
  // The master starts zeroed with one reference, is attached to g, and g's view becomes the whole
  // master from (0, 0).
  auto* m = static_cast<GraphMasterImage*>(QV_ALLOC_ZERO(sizeof(GraphMasterImage)));
  if (!m) {
    LogWrite("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return nullptr;
  }
  m->RefCount = 1;
  m->MasterWidth = width;
  m->MasterHeight = height;
  g->Master = m;
  g->SrcX = g->SrcY = 0;
  g->Width = width;
  g->Height = height;
  return m;
}

// Frees the master whatever its count, so it suits only a master no other handle shares yet, as in
// CreateGraphData; g->Master must be set.
void DropGraphMaster(GraphHandle* g) {
  GraphMasterImage* m = g->Master;
  ReleaseHwTextures(m, 0);
  ReleaseMemImg(&m->Image);
  QV_FREE(m);
  g->Master = nullptr;
}

namespace {

// Creates the handle's master image and its view (nothing filled yet).
// source, when given, is the decoded image the handle will hold: its DXT
// type and mip count shape the textures.
int CreateGraphData(GraphHandle* g, const ImageCreateSettings* s, int width, int height,
                    int alpha, int palette, const BASEIMAGE* source = nullptr) {
  // Non-positive sizes are refused before anything is allocated.
  if (width <= 0 || height <= 0) return -1;
  GraphMasterImage* m = NewGraphMaster(g, width, height);
  if (!m) return -1;
  m->Create = *s;
  ImageFormatRequest& q = m->Request;
  q.Drawable = s->Drawable;
  // Drawable images take alpha from DrawableAlpha and never use a palette; other images follow the
  // decoded picture.
  q.Alpha = s->Drawable ? s->DrawableAlpha : alpha;
  q.ManagedPool = s->ManagedPool;
  q.AlphaTest = s->AlphaTest;
  q.Palette = s->Drawable ? 0 : palette;
  FillRendererRequest(m);
  // Only a hardware image made from a decoded source takes its compression and mip levels;
  // compression codes above 5 are requested as 0.
  if (q.Hardware && source) {
    q.CompressedType = source->format.compression <= 5 ? source->format.compression : 0;
    q.MipLevels = HwImageMipLevels(source, s->MipLevels);
  }
  m->TransColor = s->TransColor;
  // On any failure the new master is dropped, leaving g without one for the caller to delete.
  if (BuildMasterStorage(m) != 0 || BuildGraphView(g) != 0) {
    DropGraphMaster(g);
    return -1;
  }
  return 0;
}

// Writes the block of a decoded image that starts at (srcX, srcY) into the
// handle's rectangle of its master image.
int TransferToGraph(GraphHandle* g, const BASEIMAGE* image, const BASEIMAGE* alpha, int srcX,
                    int srcY, int useTrans) {
  BASEIMAGE decoded;
  const BASEIMAGE* src = image;
  // A compressed source is decoded into a local copy when an alpha picture must be merged or the
  // device will not store it compressed; the caller's image is not changed.
  if (image->format.compression != 0 && (alpha || !HwKeepsCompressed(g->Master, image))) {
    if (CopyBaseImage(image, &decoded) != 0 || DecodeBaseImageDxt(&decoded) != 0) {
      LogWrite("標準イメージ用のメモリ確保に失敗しました\n");
      ReleaseBaseImage(&decoded);
      return -1;
    }
    src = &decoded;
  }
  MEMIMG* dst = &g->Master->Image;
  int w = g->Width, h = g->Height;
  int dx = g->PosInMasterX, dy = g->PosInMasterY;
  int masterW = g->Master->MasterWidth, masterH = g->Master->MasterHeight;
  // Never write outside the master image nor read outside the source.
  if (dx < 0 || dy < 0 || dx >= masterW || dy >= masterH) w = h = 0;
  if (w > masterW - dx) w = masterW - dx;
  if (h > masterH - dy) h = masterH - dy;
  if (srcX < 0 || srcY < 0 || srcX >= src->width || srcY >= src->height) w = h = 0;
  if (w > src->width - srcX) w = src->width - srcX;
  if (h > src->height - srcY) h = src->height - srcY;
  const BASEIMAGE* a = alpha;
  // An alpha picture too small for the block is ignored rather than read past its edge.
  if (a && (a->width < srcX + w || a->height < srcY + h)) a = nullptr;
  // Keying replaces alpha with "key or not": a picture that brings its own
  // alpha keeps it.
  if (src->format.alphaWidth > 0 || a) useTrans = 0;
  // Each renderer path copies only a non-empty block; an empty one leaves result 0.
  int result = 0;
  if (g->Master->BlendImage) {
    if (w > 0 && h > 0) result = TransferToBlendImage(g->Master, src, srcX, srcY, w, h, dx, dy);
  } else if (g->Master->Request.Hardware) {
    if (w > 0 && h > 0) result = TransferToHwImage(g->Master, src, a, srcX, srcY, w, h, dx, dy, useTrans);
  } else if (w > 0 && h > 0) {
    // Any negative result of the copy becomes -1.
    result = BaseImageToMemImg(src, a, dst, srcX, srcY, w, h, dx, dy, useTrans) < 0 ? -1 : 0;
    MEMIMGBASE* base = dst->base;
    // On a palette image the key becomes the index of the first palette entry matching the
    // transparent colour in screen format, or 0 when none matches. On 16 bits the colour is packed
    // 5-6-5 from its top bits: 0x00FF00FF gives R 31, G 0, B 31, i.e. 0xF81F.
    if (result == 0 && base->paletteFlag) {
      // The palette entry that shows the transparent colour becomes the key.
      uint32_t key = g->Master->TransColor;
      uint32_t want = ScreenSettings.ColorBits == 16
                          ? ((key >> 19) & 0x1F) << 11 | ((key >> 10) & 0x3F) << 5 | ((key >> 3) & 0x1F)
                          : key & 0xFFFFFF;
      int index = 0;
      for (int i = 0; i < 256; ++i) {
        uint32_t entry = ScreenSettings.ColorBits == 16
                             ? reinterpret_cast<const uint16_t*>(base->palette)[i]
                             : reinterpret_cast<const uint32_t*>(base->palette)[i] & 0xFFFFFF;
        if (entry == want) {
          index = i;
          break;
        }
      }
      base->transColor = static_cast<uint32_t>(index);
    }
  }
  // The decoded copy is freed on every path that made it.
  if (src == &decoded) ReleaseBaseImage(&decoded);
  return result;
}

GraphHandle* CreateGraphRecord(int* handleOut) {
  // -1 from CreateHandle means no handle could be made, and handleOut is then left untouched.
  int h = CreateHandle(HTYPE_GRAPHIC, -1);
  if (h == -1) return nullptr;
  *handleOut = h;
  return reinterpret_cast<GraphHandle*>(GetHandleRecord(h));
}

// Both images are zeroed so FreeLoaded has defined input; a result of 0 from the reader means an
// alpha picture came too, a positive one that none did, a negative one failure.
int LoadFileImage(const char* path, int flip, BASEIMAGE* image, BASEIMAGE* alpha, int* hasAlpha) {
  std::memset(image, 0, sizeof(BASEIMAGE));
  std::memset(alpha, 0, sizeof(BASEIMAGE));
  int rc = ReadBaseImageWithAlpha(path, nullptr, 0, 0, nullptr, 0, 0, image, alpha, flip);
  if (rc < 0) return -1;
  *hasAlpha = rc == 0 ? 1 : 0;
  return 0;
}

void FreeLoaded(BASEIMAGE* image, BASEIMAGE* alpha, int hasAlpha) {
  ReleaseBaseImage(image);
  // The alpha picture is released only when one was loaded.
  if (hasAlpha) ReleaseBaseImage(alpha);
}

void LogMissing(const char* path) {
  char full[kPathMax * 2];
  if (ConvertFullPath(path, full, nullptr) != 0) {
    std::strncpy(full, path, sizeof full - 1);
    full[sizeof full - 1] = 0;
  }
  // Opening the file tells a file present but not decodable apart from a missing one, so the log
  // names the right cause.
  FileHandle fh = FileOpen(path, 0, 1, 0);
  if (fh) {
    // The file is there but no decoder took it; movies are not played here.
    FileClose(fh);
    LogFormat("右記のグラフィックファイルのロードに失敗しました：%s ", full);
  } else {
    LogFormat("画像ファイル %s がありません", full);
  }
}

// Creates the handle's stored image for a decoded picture (and its optional
// alpha picture) and fills it.
int FillFromDecoded(GraphHandle* g, const ImageCreateSettings* s, const BASEIMAGE* image,
                    const BASEIMAGE* alpha, int blend, int useTrans) {
  // The image gets alpha when its pixels carry alpha bits or a separate alpha picture is given; a
  // palette only when there is no alpha picture.
  int alphaFlag = image->format.alphaWidth > 0 || alpha;
  int palette = !alpha && IsPaletted(image);
  // A separate alpha picture is merged into decoded pixels, never into DXT blocks.
  BASEIMAGE shape = *image;
  if (alpha) shape.format.compression = 0;
  int rc = blend ? CreateBlendGraphData(g, image->width, image->height)
                 : CreateGraphData(g, s, image->width, image->height, alphaFlag, palette, &shape);
  // The whole picture is written at (0, 0) of the freshly made storage.
  if (rc == 0) rc = TransferToGraph(g, image, alpha, 0, 0, useTrans);
  return rc;
}

int LoadIntoHandle(GraphHandle* g, const char* path, int flip, const ImageCreateSettings* s,
                   int blend) {
  BASEIMAGE image, alpha;
  int hasAlpha = 0;
  // A failed load returns before anything was decoded, so there is nothing to free.
  if (LoadFileImage(path, flip, &image, &alpha, &hasAlpha) != 0) {
    LogMissing(path);
    return -1;
  }
  // Keying follows the AlphaTest setting snapshotted when the load began.
  int rc = FillFromDecoded(g, s, &image, hasAlpha ? &alpha : nullptr, blend, s->AlphaTest);
  // Restore data is kept only after a successful fill and when enabled; failing to make it does
  // not fail the load.
  if (rc == 0 && s->KeepRestoreData) {
    char full[kPathMax * 2];
    if (ConvertFullPath(path, full, nullptr) != 0) {
      std::strncpy(full, path, sizeof full - 1);
      full[sizeof full - 1] = 0;
    }
    GraphRestoreData* r = MakeFileRestore(full, flip);
    if (r) SetRestore(g, r);
  }
  FreeLoaded(&image, &alpha, hasAlpha);
  return rc;
}

}  // namespace

int BuildGraphView(GraphHandle* g) {
  // Hardware handles draw through cells built from the textures; software ones through a view of
  // the master image at (SrcX, SrcY) of the handle's size, checked for validity.
  if (g->Master->Request.Hardware) return BuildHwDrawCells(g);
  CreateMemImgView(&g->Cells, &g->Master->Image, g->SrcX, g->SrcY, g->Width, g->Height);
  return IsMemImgValid(&g->Cells) ? 0 : -1;
}

void MoveGraphsToSoftware() {
  HandleListNode* head = GetHandleListHead(HTYPE_GRAPHIC);
  // Walks every graphics handle; since the first handle of a shared master clears
  // Request.Hardware, later handles of that master skip the conversion and only rebuild their own
  // view.
  for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next) {
    auto* g = reinterpret_cast<GraphHandle*>(n->record);
    GraphMasterImage* m = g->Master;
    if (!m) continue;
    FreeHwDrawCells(g);
    if (m->Request.Hardware) {   // the first handle of a shared master moves it
      ReleaseHwTextures(m, 0);
      m->Request.Hardware = 0;
      // A memory image has neither compressed blocks nor a mip chain, so both requests are reset.
      m->Request.CompressedType = 0;
      m->Request.MipLevels = 0;
      BuildMasterStorage(m);   // a failure leaves an image that draws nothing
    }
    // The view is built only when storage exists; otherwise the handle stays unusable for
    // GetGraphHandle.
    if (IsMemImgValid(&m->Image)) BuildGraphView(g);
  }
}

void RegisterGraphHandleType() {
  RegisterHandleType(HTYPE_GRAPHIC, sizeof(GraphHandle), kMaxGraphHandles, InitGraphHandle,
                     TermGraphHandle, "グラフィック");
}

GraphHandle* GetGraphHandle(int handle) {
  if (handle < 0) return nullptr;
  // A usable handle needs a master and a view: at least one draw cell on hardware, a valid
  // memory-image view on software; handles whose rebuild failed read as unusable.
  auto* g = CheckHandleAs<GraphHandle>(handle, HTYPE_GRAPHIC);
  if (!g || !g->Master) return nullptr;
  if (g->Master->Request.Hardware ? g->DrawCellCount <= 0 : !IsMemImgValid(&g->Cells))
    return nullptr;
  return g;
}

MEMIMG* GetGraphMemImg(int handle) {
  GraphHandle* g = GetGraphHandle(handle);
  return g ? &g->Cells : nullptr;
}

int IsGraphDrawable(int handle) {
  GraphHandle* g = GetGraphHandle(handle);
  // Drawable-ness comes from the shared master's request.
  return g && g->Master->Request.Drawable ? 1 : 0;
}

// Copies the current creation settings; later changes to DrawState do not reach the copy.
void GetImageCreateSettings(ImageCreateSettings* out) { *out = DrawState.Create; }

namespace {

// A new handle filled by fill(g, settings); the handle, or -1 with nothing
// left behind.
template <class Fill>
int CreateFilledHandle(Fill fill) {
  // Settings are snapshotted before filling, so the fill uses the values of the moment the
  // creation began.
  if (!ScreenSettings.Ready) return -1;
  ImageCreateSettings s = DrawState.Create;
  WaitWhileInactive();
  int handle;
  GraphHandle* g = CreateGraphRecord(&handle);
  if (!g) return -1;
  if (fill(g, &s) != 0) {
    // Deleting the handle runs TermGraphHandle, which frees whatever the fill had already
    // attached.
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

}  // namespace

int LoadGraphFile(const char* path, int blend) {
  if (!path) return -1;
  return CreateFilledHandle([&](GraphHandle* g, const ImageCreateSettings* s) {
    return LoadIntoHandle(g, path, 0, s, blend);
  });
}

extern "C" int LoadImageFile(const char* path, int flag) {
  (void)flag;
  return LoadGraphFile(path, 0);
}


extern "C" int LoadImageMemory(const void* data, int size) {
  // The callback decodes from memory, uses only the main picture, and, when restore data is kept,
  // stores a copy of the bytes so the caller's buffer may go away.
  if (!data || size <= 0) return LogFormat("LoadImageMemory: 画像データがありません( サイズ %d )", size);
  return CreateFilledHandle([&](GraphHandle* g, const ImageCreateSettings* s) {
    BASEIMAGE image, alpha;
    std::memset(&image, 0, sizeof image);
    if (ReadBaseImageWithAlpha(nullptr, data, size, 1, nullptr, 0, 2, &image, &alpha, 0) < 0) {
      LogWrite("メモリからの画像データのローができませんでした");
      return -1;
    }
    int rc = FillFromDecoded(g, s, &image, nullptr, 0, s->AlphaTest);
    ReleaseBaseImage(&image);
    // A failed fill is passed on; with restore data off the image is done.
    if (rc != 0 || !s->KeepRestoreData) return rc;
    // The restore decodes the same bytes again: keep a copy of them.
    GraphRestoreData* r = NewRestore(RESTORE_MEMORY);
    void* copy = r ? QV_ALLOC(static_cast<size_t>(size)) : nullptr;
    if (!copy) {
      LogWrite("転送する画像データを保存するメモリ領域の確保に失敗しました\n");
      QV_FREE(r);
      return 0;   // the image is there; only a later restore would miss it
    }
    std::memcpy(copy, data, static_cast<size_t>(size));
    r->Data = copy;
    r->DataSize = size;
    SetRestore(g, r);
    return 0;
  });
}

extern "C" int MakeImageFromBaseImage(const BASEIMAGE* image, const BASEIMAGE* alpha) {
  // The image must have pixels and a positive size; a given alpha picture must cover it entirely.
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
    return LogFormat("MakeImageFromBaseImage: 元になる画像がありません");
  if (alpha && (!alpha->pixels || alpha->width < image->width || alpha->height < image->height))
    return LogFormat("MakeImageFromBaseImage: アルファ画像が元の画像より小さいか空です");
  return CreateFilledHandle([&](GraphHandle* g, const ImageCreateSettings* s) {
    // Keying follows AlphaTest; the restore copy is made only after a successful fill.
    if (FillFromDecoded(g, s, image, alpha, 0, s->AlphaTest) != 0) return -1;
    if (s->KeepRestoreData) {
      GraphRestoreData* r = MakeBaseImageRestore(image, alpha);
      if (r) SetRestore(g, r);
    }
    return 0;
  });
}

int MakeEmptyImage(const ImageCreateSettings* settings, int width, int height) {
  if (!ScreenSettings.Ready || width <= 0 || height <= 0) return -1;
  // A null settings pointer means the current creation settings.
  ImageCreateSettings s = settings ? *settings : DrawState.Create;
  int handle;
  GraphHandle* g = CreateGraphRecord(&handle);
  if (!g) return -1;
  // Empty images take alpha from DrawableAlpha and never use a palette.
  if (CreateGraphData(g, &s, width, height, s.DrawableAlpha, 0) != 0) {
    DeleteHandle(handle);
    return -1;
  }
  // Fresh memory would show whatever was there before.
  if (g->Master->Request.Hardware)
    ClearHwImage(g->Master);
  else
    ClearSoftImage(g->Master);
  return handle;
}

extern "C" int MakeDrawableImage(int width, int height, int useAlpha) {
  if (!ScreenSettings.Ready) return LogWrite("MakeDrawableImage: グラフィックが初期化されていません\n");
  // Positive sizes only; settings are forced to drawable with the requested alpha, other fields
  // from the current draw state.
  if (width <= 0 || height <= 0) return LogFormat("%d x %d の画像は作れません", width, height);
  ImageCreateSettings s = DrawState.Create;
  s.Drawable = 1;
  s.DrawableAlpha = useAlpha ? 1 : 0;
  return MakeEmptyImage(&s, width, height);
}

extern "C" int DeriveImage(int x, int y, int width, int height, int source) {
  GraphHandle* src = GetGraphHandle(source);
  // An invalid source is reported before any handle is created.
  if (!src) return LogUnusableHandle(source);
  int handle;
  GraphHandle* g = CreateGraphRecord(&handle);
  if (!g) return -1;
  src = GetGraphHandle(source);   // the table may have moved while growing
  // The start must lie inside the source and the size be positive; a new handle failing this is
  // deleted again.
  if (!src || x < 0 || y < 0 || x >= src->Width || y >= src->Height || width <= 0 ||
      height <= 0) {
    DeleteHandle(handle);
    return LogFormat("DeriveImage: 位置 (%d, %d) 大きさ %d x %d は元の画像の中にありません", x, y, width, height);
  }
  // The size is cut to the source's edge: source 100 wide, x 80, width 50 gives width 20.
  if (width > src->Width - x) width = src->Width - x;
  if (height > src->Height - y) height = src->Height - y;
  // Master and restore data are shared, each count raised, so TermGraphHandle and DropRestore free
  // them only after the last handle.
  g->Master = src->Master;
  ++g->Master->RefCount;
  g->Restore = src->Restore;
  if (g->Restore) ++g->Restore->RefCount;
  // Offsets add up along a chain: a source at SrcX 10 derived again at x 5 gives SrcX 15.
  g->SrcX = src->SrcX + x;
  g->SrcY = src->SrcY + y;
  g->PosInMasterX = src->PosInMasterX + x;
  g->PosInMasterY = src->PosInMasterY + y;
  g->Width = width;
  g->Height = height;
  if (BuildGraphView(g) != 0) {
    DeleteHandle(handle);
    return -1;
  }
  return handle;
}

int BltBaseImageToImage(const BASEIMAGE* image, const BASEIMAGE* alpha, int destX, int destY,
                        int handle, int useTransColor) {
  GraphHandle* g = GetGraphHandle(handle);
  if (!g || !image) return -1;
  // The destination becomes the handle's stored position in its master, also used by later file
  // and memory restores of this handle.
  g->PosInMasterX = destX;
  g->PosInMasterY = destY;
  return TransferToGraph(g, image, alpha, 0, 0, useTransColor ? 1 : 0);
}

int BltBaseImageToImageKeep(const BASEIMAGE* image, const BASEIMAGE* alpha, int destX, int destY,
                            int handle) {
  // Writes with keying on, then replaces the handle's restore data with a copy of this image when
  // the global setting keeps restore data.
  if (BltBaseImageToImage(image, alpha, destX, destY, handle, 1) != 0) return -1;
  GraphHandle* g = GetGraphHandle(handle);
  if (g && DrawState.Create.KeepRestoreData) {
    GraphRestoreData* r = MakeBaseImageRestore(image, alpha);
    if (r) SetRestore(g, r);
  }
  return 0;
}

namespace {

// Carries DrawImage's arguments through WithSubtractEmulation's void* callback.
struct HwImageDraw {
  GraphHandle* g;
  const GraphHandle* blend;
  int x, y, trans;
};

int DrawHwImageThunk(void* ctx) {
  auto* d = static_cast<HwImageDraw*>(ctx);
  return DrawHwImage(d->g, d->x, d->y, d->trans, d->blend);
}

}  // namespace

extern "C" int DrawImage(int x, int y, int handle, int trans) {
  if (!ScreenSettings.Ready) return LogNotStarted("DrawImage");
  // An empty draw area draws nothing and succeeds without looking at the handle.
  if (DrawState.DrawAreaEmpty) return 0;
  if (!GetGraphHandle(handle)) return LogUnusableHandle(handle);
  WaitWhileInactive();
  // Looked up again after WaitWhileInactive, which may have let the handle change.
  GraphHandle* g = GetGraphHandle(handle);
  if (!g) return LogUnusableHandle(handle);
  // Blend images weigh draws, they are not drawn.
  if (g->Master->BlendImage) return LogFormat("DrawImage: ブレンド画像は描画できません");
  int refuse = 0;
  // BlendImageForDraw may refuse the draw through refuse, and the draw then fails.
  GraphHandle* blend = BlendImageForDraw(g, &refuse);
  if (refuse) return -1;
  if (g->Master->Request.Hardware) {
    // A hardware image cannot be drawn while the software renderer is active.
    if (!RendererState.UseHardware) return -1;
    HwImageDraw d{g, blend, x, y, trans};
    // The subtract wrapper gets the rectangle the image covers and runs the draw through the
    // thunk.
    return WithSubtractEmulation(x, y, x + g->Width, y + g->Height, DrawHwImageThunk, &d);
  }
  MEMIMG* target = GetSoftDrawTarget();
  if (!target) return -1;
  // Software draw of the handle's view, with trans reduced to 0 or 1 and the blend image's view
  // when there is one.
  DrawMemImg(target, &g->Cells, x, y, trans ? 1 : 0, blend ? &blend->Cells : nullptr);
  return 0;
}

extern "C" int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height,
                             int handle, int trans) {
  if (width <= 0 || height <= 0) return LogFormat("DrawImageRect: 大きさ %d x %d の範囲は描けません", width, height);
  if (!ScreenSettings.Ready) return LogNotStarted("DrawImageRect");
  // The draw area is narrowed to the target rectangle for one draw and put back on every path.
  int saved[4];
  float savedF[4];
  std::memcpy(saved, DrawState.DrawArea, sizeof saved);
  std::memcpy(savedF, DrawState.DrawAreaF, sizeof savedF);
  int savedEmpty = DrawState.DrawAreaEmpty;
  // Overflow-safe right and bottom edges of the requested rectangle.
  int64_t x2 = static_cast<int64_t>(x) + width, y2 = static_cast<int64_t>(y) + height;
  // The clip is the intersection of the current area and the destination rectangle, its edges
  // computed in 64 bits.
  int area[4] = {
      x > saved[0] ? x : saved[0],
      y > saved[1] ? y : saved[1],
      static_cast<int>(x2 < saved[2] ? x2 : saved[2]),
      static_cast<int>(y2 < saved[3] ? y2 : saved[3]),
  };
  int result;
  // An empty intersection draws nothing; the result only says whether the handle is usable.
  if (area[0] >= area[2] || area[1] >= area[3]) {
    result = GetGraphHandle(handle) ? 0 : -1;
  } else {
    for (int i = 0; i < 4; ++i) {
      DrawState.DrawArea[i] = area[i];
      DrawState.DrawAreaF[i] = static_cast<float>(area[i]);
    }
    DrawState.DrawAreaEmpty = 0;
    SetMemImgDrawArea(area);
    // The whole image is drawn shifted so source pixel (srcX, srcY) lands at (x, y): x 50, srcX 20
    // draws at 30. An offset beyond int range cannot reach the area and is treated like an empty
    // draw.
    int64_t dx = static_cast<int64_t>(x) - srcX, dy = static_cast<int64_t>(y) - srcY;
    if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX)
      result = GetGraphHandle(handle) ? 0 : -1;
    else
      result = DrawImage(static_cast<int>(dx), static_cast<int>(dy), handle, trans);
  }
  std::memcpy(DrawState.DrawArea, saved, sizeof saved);
  std::memcpy(DrawState.DrawAreaF, savedF, sizeof savedF);
  DrawState.DrawAreaEmpty = savedEmpty;
  // The software renderer's copy of the area is put back as well.
  SetMemImgDrawArea(saved);
  return result;
}

extern "C" int GetImageSize(int handle, int* width, int* height) {
  int w, h;
  // The two screen target values report the screen size.
  if (handle == GRAPH_TARGET_BACK || handle == GRAPH_TARGET_FRONT) {
    w = ScreenSettings.Width;
    h = ScreenSettings.Height;
  } else {
    GraphHandle* g = GetGraphHandle(handle);
    if (!g) return -1;
    w = g->Width;
    h = g->Height;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

extern "C" int DeleteImage(int handle) {
  // Only a live graphics handle is deleted; anything else returns -1.
  if (handle < 0 || !CheckHandle(handle, HTYPE_GRAPHIC)) return -1;
  return DeleteHandle(handle);
}


namespace {

// Every graphics handle in slot order (what restores and rebuilds walk);
// the count, with *out to free, or -1 when the list cannot be made.
int GraphHandlesInSlotOrder(GraphHandle*** out) {
  *out = nullptr;
  HandleListNode* head = GetHandleListHead(HTYPE_GRAPHIC);
  int count = 0;
  for (HandleListNode* n = head ? head->next : nullptr; n && n->record; n = n->next) ++count;
  // One extra slot keeps the allocation non-empty when there are no handles.
  auto** order = static_cast<GraphHandle**>(QV_ALLOC(sizeof(GraphHandle*) * (count + 1)));
  if (!order) return -1;
  int k = 0;
  for (HandleListNode* n = head ? head->next : nullptr; n && n->record && k < count; n = n->next)
    order[k++] = reinterpret_cast<GraphHandle*>(n->record);
  // Sorted by slot bits of the handle value, so restores and rebuilds visit handles in the same
  // order each time.
  std::sort(order, order + k, [](const GraphHandle* a, const GraphHandle* b) {
    return (a->Header.handle & HANDLE_SLOT_MASK) < (b->Header.handle & HANDLE_SLOT_MASK);
  });
  *out = order;
  return k;
}

// Only stored and read through the two calls below.
int g_keepImagesOnModeChange = 0;

}  // namespace

extern "C" int SetKeepImagesOnModeChange(int flag) {
  g_keepImagesOnModeChange = flag ? 1 : 0;
  return 0;
}

int KeepsImagesOnModeChange() { return g_keepImagesOnModeChange; }

void ReleaseAllGraphStorage() {
  GraphHandle** order = nullptr;
  // If the list cannot be made, k is -1 and nothing is released.
  int k = GraphHandlesInSlotOrder(&order);
  for (int i = 0; i < k; ++i) {
    GraphHandle* g = order[i];
    ReleaseMemImg(&g->Cells);
    FreeHwDrawCells(g);
    GraphMasterImage* m = g->Master;
    // Released marks a shared master already freed, so its other handles free only their own
    // views.
    if (!m || m->Released) continue;
    ReleaseMemImg(&m->Image);
    ReleaseHwTextures(m, 0);
    m->Released = 1;
  }
  QV_FREE(order);
}

int RebuildAllGraphStorage() {
  GraphHandle** order = nullptr;
  int k = GraphHandlesInSlotOrder(&order);
  if (k < 0) return -1;
  int result = 0;
  for (int i = 0; i < k; ++i) {
    GraphHandle* g = order[i];
    GraphMasterImage* m = g->Master;
    if (!m) continue;
    // Released 1 means freed and waiting; a failed rebuild sets 2, so every handle sharing that
    // master is deleted below and the master is not rebuilt again.
    if (m->Released == 1) {
      // Stored for the screen and renderer now in use, and cleared: an
      // image nothing can refill comes back empty, as after a lost device.
      if (m->BlendImage)
        m->Request.Hardware = RendererState.UseHardware;
      else
        FillRendererRequest(m);
      m->Released = BuildMasterStorage(m) == 0 ? 0 : 2;
      if (m->Released == 0) {
        if (m->Request.Hardware)
          ClearHwImage(m);
        else
          ClearSoftImage(m);
      }
    }
    // A handle whose master or view could not be rebuilt is deleted, the result marked failed, and
    // the loop goes on.
    if (m->Released != 0 || BuildGraphView(g) != 0) {
      LogFormat("画面モード変更後にグラフィックハンドル %x を作り直せませんでした", g->Header.handle);
      DeleteHandle(g->Header.handle);
      result = -1;
    }
  }
  QV_FREE(order);
  // Contents are refilled only after every storage has been rebuilt.
  if (RestoreGraphicsContents() != 0) result = -1;
  return result;
}

extern "C" int RestoreAllGraphics(void) {
  LogWrite("グラフィックを復帰します\n");
  // A handle that cannot be refilled is skipped and the others go on; the
  // result then says that one failed.
  int result = 0;
  // Consecutive handles of one file decode it once.
  const char* lastPath = nullptr;
  int lastFlip = 0;
  const void* lastData = nullptr;
  BASEIMAGE image, alpha;
  int hasAlpha = 0, loaded = 0;
  std::memset(&image, 0, sizeof image);
  std::memset(&alpha, 0, sizeof alpha);
  GraphHandle** order = nullptr;
  int k = GraphHandlesInSlotOrder(&order);
  if (k < 0) {
    k = 0;
    result = -1;
  }
  for (int i = 0; i < k; ++i) {
    GraphHandle* g = order[i];
    GraphRestoreData* r = g->Restore;
    if (!r || !g->Master) continue;
    // Base image restores write the stored copy at (0, 0) of the source with keying on, into the
    // handle's stored position.
    if (r->Kind == RESTORE_BASEIMAGE) {
      if (TransferToGraph(g, &r->Image, r->HasAlphaImage ? &r->AlphaImage : nullptr, 0, 0, 1) != 0)
        result = -1;
      continue;
    }
    if (r->Kind == RESTORE_FILE) {
      // File restores reuse the last decode only when path and flip both match.
      bool same = loaded && lastPath && r->Flip == lastFlip && std::strcmp(lastPath, r->Path) == 0;
      if (!same) {
        if (loaded) FreeLoaded(&image, &alpha, hasAlpha);
        loaded = 0;
        lastPath = nullptr;
        lastData = nullptr;
        // A file that cannot be decoded skips this handle; loaded stays 0 so the next handle tries
        // again.
        if (LoadFileImage(r->Path, r->Flip, &image, &alpha, &hasAlpha) != 0) {
          LogFormat("ファイル:%s がロードできませんでした", r->Path);
          result = -1;
          continue;
        }
        loaded = 1;
        lastPath = r->Path;
        lastFlip = r->Flip;
      }
    } else if (r->Kind == RESTORE_MEMORY) {
      // Memory restores reuse the last decode only for the same data block, as shared by derived
      // handles.
      if (!(loaded && lastData == r->Data)) {
        if (loaded) FreeLoaded(&image, &alpha, hasAlpha);
        loaded = 0;
        lastPath = nullptr;
        lastData = nullptr;
        // The copied bytes are decoded again with the record's alpha data and flip.
        int rc = ReadBaseImageWithAlpha(nullptr, r->Data, r->DataSize, 1, r->AlphaData,
                                        r->AlphaSize, 1, &image, &alpha, r->Flip);
        if (rc < 0) {
          LogWrite("メモリからの画像データのローができませんでした");
          result = -1;
          continue;
        }
        hasAlpha = rc == 0 ? 1 : 0;
        loaded = 1;
        lastData = r->Data;
      }
    } else {
      // Records of any other kind are skipped.
      continue;
    }
    // The file is the whole master image: a derived handle takes its own block.
    if (TransferToGraph(g, &image, hasAlpha ? &alpha : nullptr, g->PosInMasterX, g->PosInMasterY,
                        g->Master->Request.AlphaTest) != 0)
      result = -1;
  }
  // Frees the last decoded image kept for reuse.
  if (loaded) FreeLoaded(&image, &alpha, hasAlpha);
  QV_FREE(order);
  LogWrite("グラフィックの復帰が完了しました\n");
  return result;
}
