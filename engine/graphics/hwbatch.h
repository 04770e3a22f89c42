// The hardware renderer's vertex batch: consecutive primitives of one
// kind and vertex format are collected in a system-memory array and sent
// to the device with one draw call. Every device state change flushes it
// first (the device's flush hook), so collected vertices always draw with
// the state they were appended under.
#pragma once
#include <cstdint>

#include "engine/graphics/texcells.h"
#include "platform/gpu.h"

// Vertex formats of screen-space drawing (the batch's Format).
enum BatchFormat { BATCH_UNTEXTURED = 0, BATCH_TEXTURED = 1, BATCH_TEXTURED2 = 2 };

// Capacity in vertices of each screen-space array, and of the shared
// world-space one for its two formats.
constexpr int BATCH_CAPACITY[3] = {3225, 2340, 1638};
constexpr int BATCH_WORLD_CAPACITY[2] = {4096, 2730};

struct VertexBatchRecord {
  int Kind;                  // 0 screen space, 1 world space
  int Format;                // BatchFormat
  int PrimitiveType;         // GpuPrimitiveType
  int Count;                 // vertices collected
  uint32_t Diffuse;          // ARGB: alpha from the blend parameter, rgb from the brightness
};
extern VertexBatchRecord VertexBatch;

// Allocates the arrays once and installs the flush hook; z and rhw of the
// screen-space arrays are set to 0 and 1.
int InitVertexBatch();
void TermVertexBatch();
// Draws what is collected (nothing while the application is quitting).
void FlushVertexBatch();
// Before a texture is made or written: creating and filling textures
// rebinds the device's first stage, and collected quads may still sample
// the texture about to change. Draws what is collected, unbinds the stage
// and has the next draw apply its state again.
void FlushBatchBeforeTextureWrite();
// Recomputes Diffuse from the draw state.
void UpdateBatchDiffuse();

// Room for n more vertices of (format, primitive type): flushes when the
// kind, type or format differs or the array would overflow, then returns
// where to write (in the format's vertex layout). Null without a device.
void* ReserveBatchVertices(int format, int primitiveType, int n);

// Appends a textured quad as two triangles of the same winding (top-left,
// top-right, bottom-left; top-right, bottom-right, bottom-left: drivers
// recognise such pairs as rectangles) at the draw state's depth. 0, or
// -1 without a device.
int AppendTexturedQuad(const TexQuad& quad, uint32_t color);

// Vertex colour of an untextured primitive: the colour value's components
// scaled by the batch diffuse, with its alpha.
uint32_t BatchVertexColor(unsigned int color);
