// The blend modes as device blend states: factors, operation, whether
// blending is on, and what happens to the source colour first.
#pragma once

enum BlendFactor {
  BF_KEEP = 0,               // leave the factor as it was last set
  BF_ZERO, BF_ONE, BF_SRCCOLOR, BF_INVSRCCOLOR, BF_SRCALPHA, BF_INVSRCALPHA,
  BF_DESTALPHA, BF_INVDESTALPHA, BF_DESTCOLOR, BF_INVDESTCOLOR,
};
enum BlendOp { BOP_ADD = 1, BOP_SUBTRACT, BOP_REVSUBTRACT };

// What the colour stage does to the source colour before blending.
enum SourceColorOp {
  SRCOP_PLAIN = 0,           // source colour as it is
  SRCOP_INVERT,              // 1 - C
  SRCOP_MUL_TOWARD_WHITE,    // white + (C - white) * P
  SRCOP_TIMES4,              // C * 4, saturated
};

struct BlendState {
  int Enable;
  int Src, Dest;             // BlendFactor
  int Op;                    // BlendOp
  int SourceOp;              // SourceColorOp
};

constexpr int BLEND_TABLE_MODES = 16;

// The device state for a blend mode. hwSubtract 0 gives mode 3 the factors
// its emulation relies on (INVDESTCOLOR / ZERO, which inverts the target).
// Modes outside 0-15 read as BLEND_NONE.
const BlendState& BlendStateFor(int mode, int hwSubtract);
// 1 when the hardware renderer draws mode 3 by inverting around the draw.
int NeedsSubtractEmulation(int mode, int hwSubtract);
