// The vertex batch; see hwbatch.h.
#include "engine/graphics/hwbatch.h"

#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/pump.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"

// The shared batch state. Vertices of one format and primitive type gather here until a change of
// either, a full array or a device flush draws them in one call.
VertexBatchRecord VertexBatch;

namespace {

// These are indexed by batch format 0 to 2. Each FVF and stride must match the vertex struct that
// the same format uses in the arrays and appends.
constexpr uint32_t kFvf[3] = {GPU_FVF_XYZRHW_DIFFUSE, GPU_FVF_XYZRHW_DIFFUSE_TEX1,
                              GPU_FVF_XYZRHW_DIFFUSE_SPECULAR_TEX2};
constexpr int kStride[3] = {sizeof(GpuVertex2D), sizeof(GpuVertex2DTex), sizeof(GpuVertex2DTex2)};

struct BatchArrays {
  // There is one vertex array per format, each holding BATCH_CAPACITY[format] vertices of
  // kStride[format] bytes, from InitVertexBatch until TermVertexBatch.
  uint8_t* Screen[3];
  int Flushing;              // a flush sets the FVF, which would flush again
};
BatchArrays Arrays;

// Turns a vertex count into a primitive count; the default case covers strips and fans. For
// example, 6 vertices make 2 triangles in a list but 4 in a strip.
int PrimitiveCount(int type, int count) {
  switch (type) {
    case GPU_PT_POINTLIST: return count;
    case GPU_PT_LINELIST: return count / 2;
    case GPU_PT_LINESTRIP: return count - 1;
    case GPU_PT_TRIANGLELIST: return count / 3;
    default: return count - 2;
  }
}

// z 0 and rhw 1 in every vertex, specular white in the two-texture layout:
// appends only write the fields that change.
void PresetVertices(int format) {
  uint8_t* p = Arrays.Screen[format];
  for (int i = 0; i < BATCH_CAPACITY[format]; ++i, p += kStride[format]) {
    auto* v = reinterpret_cast<GpuVertex2D*>(p);
    v->z = 0.0f;
    v->rhw = 1.0f;
    if (format == BATCH_TEXTURED2) reinterpret_cast<GpuVertex2DTex2*>(p)->specular = 0xFFFFFFFF;
  }
}

}  // namespace

// Reuses arrays that still exist and allocates missing ones, then presets every vertex, clears the
// batch to a white opaque diffuse and installs the flush hook. Returns -1 when an allocation
// fails, and arrays made before that stay allocated.
int InitVertexBatch() {
  for (int f = 0; f < 3; ++f) {
    if (!Arrays.Screen[f]) {
      Arrays.Screen[f] = static_cast<uint8_t*>(QV_ALLOC_ZERO(
          static_cast<size_t>(BATCH_CAPACITY[f]) * static_cast<size_t>(kStride[f])));
      if (!Arrays.Screen[f]) return -1;
    }
    PresetVertices(f);
  }
  std::memset(&VertexBatch, 0, sizeof VertexBatch);
  VertexBatch.Diffuse = 0xFFFFFFFF;
  SetDeviceFlushHook(FlushVertexBatch);
  return 0;
}

void TermVertexBatch() {
  // The hook is removed first, so no device flush reaches the arrays once they are freed.
  SetDeviceFlushHook(nullptr);
  for (uint8_t*& a : Arrays.Screen) {
    if (a) QV_FREE(a);
    a = nullptr;
  }
  VertexBatch.Count = 0;
}

void FlushVertexBatch() {
  if (VertexBatch.Count <= 0 || Arrays.Flushing) return;
  int count = VertexBatch.Count;
  // Count is cleared before the checks, so during shutdown or with a closed device the gathered
  // vertices are dropped, not kept.
  VertexBatch.Count = 0;
  if (IsShutdownRequested() || !DeviceObjects.Open || !Arrays.Screen[VertexBatch.Format]) return;
  Arrays.Flushing = 1;
  BeginSceneIfNeeded();
  DeviceSetFVF(kFvf[VertexBatch.Format]);
  PlatGpu().drawPrimitiveUP(static_cast<GpuPrimitiveType>(VertexBatch.PrimitiveType),
                            PrimitiveCount(VertexBatch.PrimitiveType, count),
                            Arrays.Screen[VertexBatch.Format], kStride[VertexBatch.Format]);
  Arrays.Flushing = 0;
}

void FlushBatchBeforeTextureWrite() {
  FlushVertexBatch();
  // Texture 0 is unbound and the state marked dirty, so the next draw sets its texture and state
  // again.
  DeviceSetTexture(0, nullptr);
  MarkDeviceStateDirty();
}

void UpdateBatchDiffuse() {
  // Alpha is the blend parameter while a blend mode is on, else 255. For example, Bright 0x808080
  // with parameter 128 gives 0x80808080.
  uint32_t alpha = DrawState.BlendMode != 0 ? static_cast<uint32_t>(DrawState.BlendParam) : 255;
  VertexBatch.Diffuse = (DrawState.Bright & 0xFFFFFF) | alpha << 24;
}

void* ReserveBatchVertices(int format, int primitiveType, int n) {
  if (format < 0 || format > 2 || !Arrays.Screen[format] || n > BATCH_CAPACITY[format])
    return nullptr;
  // A new format or primitive type, or a nonzero Kind, flushes first. So does a near-full array:
  // with capacity 600, 594 queued plus 6 more is at least 600, so it flushes and the 6 start at 0.
  if (VertexBatch.Kind != 0 || VertexBatch.Format != format ||
      VertexBatch.PrimitiveType != primitiveType ||
      VertexBatch.Count + n >= BATCH_CAPACITY[format]) {
    FlushVertexBatch();
    VertexBatch.Kind = 0;
    VertexBatch.Format = format;
    VertexBatch.PrimitiveType = primitiveType;
  }
  void* at = Arrays.Screen[format] + static_cast<size_t>(VertexBatch.Count) * kStride[format];
  VertexBatch.Count += n;
  return at;
}

int AppendTexturedQuad(const TexQuad& q, uint32_t c) {
  // Two triangles share the quad's diagonal from (X2,Y1) to (X1,Y2), and all six vertices carry
  // colour c, DrawZ and rhw 1.
  auto* v = static_cast<GpuVertex2DTex*>(ReserveBatchVertices(BATCH_TEXTURED, GPU_PT_TRIANGLELIST, 6));
  if (!v) return -1;
  const float z = DrawState.DrawZ;
  v[0] = {q.X1, q.Y1, z, 1.0f, c, q.U1, q.V1};
  v[1] = {q.X2, q.Y1, z, 1.0f, c, q.U2, q.V1};
  v[2] = {q.X1, q.Y2, z, 1.0f, c, q.U1, q.V2};
  v[3] = {q.X2, q.Y1, z, 1.0f, c, q.U2, q.V1};
  v[4] = {q.X2, q.Y2, z, 1.0f, c, q.U2, q.V2};
  v[5] = {q.X1, q.Y2, z, 1.0f, c, q.U1, q.V2};
  return 0;
}

// Scales each channel by the batch diffuse and keeps the diffuse alpha. For example, red 100 with
// diffuse red 128 gives 128*100/255 = 50.
uint32_t BatchVertexColor(unsigned int color) {
  int r, g, b;
  SplitColor(color, &r, &g, &b);
  uint32_t d = VertexBatch.Diffuse;
  uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  return (dr * static_cast<uint32_t>(r) / 255) << 16 | (dg * static_cast<uint32_t>(g) / 255) << 8 |
         (db * static_cast<uint32_t>(b) / 255) | (d & 0xFF000000u);
}
