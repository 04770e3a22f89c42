// The fast paths of the image transfers, as a table in the manner of
// pixman: each row names the combination it serves, the loop that draws it,
// and whether that loop gives exactly the general rule's picture. The first
// matching row wins; a call no row serves takes its specialisation of the
// general rule (transfer_rule.h). The rows themselves are in
// transfer_fast.cpp, next to their loops.
#pragma once
#include "engine/soft/transfer_rule.h"

namespace soft {

// The combination a transfer call draws.
struct LoopKey {
  int fmt;      // 0 or 1
  int kind;     // SrcKind
  int mode;     // 0-4, 10, 11 after the parameter shortcuts
  int P;        // blend parameter
  bool blend, bright, trans;
};

// The loop shape a member hands its rows to. The affine members have no
// fast paths.
enum LoopShape { SHAPE_ROW = 0, SHAPE_COLUMN = 1 };

// A row field that matches every value.
constexpr int ANY = -1;

// One fast path. Every row draws without a blend image and with the
// bright colour at white; other calls always take the general loops.
struct FastPath {
  const char* name;
  int fmt;        // target format 0 (R5G6B5), 1 (X8R8G8B8) or ANY
  int kind;       // SrcKind
  int mode;       // blend mode after the parameter shortcuts
  int param;      // 128, 255 or ANY
  int trans;      // 0, 1 or ANY
  int mmx;        // 0, 1 or ANY: the packed-byte forms stand for the MMX loops
  RowFn row;      // the loop of a row-shape path, else null
  ColumnFn column;  // the loop of a column-shape path, else null
  // True when the loop's picture equals the general rule's bit for bit;
  // false for the renderer's defined shortcuts, whose low bits differ.
  bool exact;
  // True for straight copies: the target row depends on the source row
  // alone, so a repeated source row may repeat the target row above it, and
  // a scaled copy may gather through a column plan.
  bool copy;
  uint32_t matchMask, matchBits;  // the fields above packed for the lookup
};

// A scaled copy's column table cut into 16-byte chunks of the target row.
// For an enlarged picture the source pixels behind one chunk lie within 16
// bytes of the source row, so one load and one byte shuffle draw the chunk.
constexpr int PLAN_MAX_CHUNKS = 1024;
struct ColumnPlan {
  int chunks;                           // whole chunks of the row
  int32_t from[PLAN_MAX_CHUNKS];        // byte offset of the chunk's load, -1: pixel by pixel
  alignas(16) uint8_t shuffle[PLAN_MAX_CHUNKS][16];  // source byte of each target byte
};

// Plans the target row cols[0 .. n) of pixels of the given bytes over a
// source row of srcWidth pixels, in scratch shared by all calls; null when
// the processor lacks the byte shuffle or no chunk can use it.
const ColumnPlan* PlanColumns(const int32_t* cols, int n, int srcWidth, int bytes);

// The first row serving the combination in this shape, or null.
const FastPath* FindFastPath(const LoopKey& k, LoopShape shape, bool mmx);

}  // namespace soft
