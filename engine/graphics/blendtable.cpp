// One row per blend mode; see blendtable.h.
#include "engine/graphics/blendtable.h"

namespace {

constexpr BlendState kTable[BLEND_TABLE_MODES] = {
    {0, BF_KEEP, BF_KEEP, BOP_ADD, SRCOP_PLAIN},                // 0 none
    {1, BF_SRCALPHA, BF_INVSRCALPHA, BOP_ADD, SRCOP_PLAIN},     // 1 alpha
    {1, BF_SRCALPHA, BF_ONE, BOP_ADD, SRCOP_PLAIN},             // 2 add
    {1, BF_INVDESTCOLOR, BF_ZERO, BOP_ADD, SRCOP_PLAIN},        // 3 sub, emulated: invert
    {1, BF_ZERO, BF_SRCCOLOR, BOP_ADD, SRCOP_PLAIN},            // 4 mul
    {1, BF_SRCALPHA, BF_ONE, BOP_ADD, SRCOP_PLAIN},             // 5 add (device only)
    {0, BF_KEEP, BF_KEEP, BOP_ADD, SRCOP_PLAIN},                // 6
    {1, BF_KEEP, BF_KEEP, BOP_ADD, SRCOP_PLAIN},                // 7 previous factors
    {1, BF_ZERO, BF_ONE, BOP_ADD, SRCOP_PLAIN},                 // 8 destination only
    {1, BF_INVDESTCOLOR, BF_ZERO, BOP_ADD, SRCOP_PLAIN},        // 9 inverted destination
    {1, BF_SRCALPHA, BF_INVSRCALPHA, BOP_ADD, SRCOP_INVERT},    // 10 invert
    {1, BF_ZERO, BF_SRCCOLOR, BOP_ADD, SRCOP_MUL_TOWARD_WHITE}, // 11 mul with alpha
    {1, BF_SRCALPHA, BF_INVSRCALPHA, BOP_ADD, SRCOP_TIMES4},    // 12 alpha, bright x4
    {1, BF_SRCALPHA, BF_ONE, BOP_ADD, SRCOP_TIMES4},            // 13 add, bright x4
    {1, BF_ONE, BF_ZERO, BOP_ADD, SRCOP_PLAIN},                 // 14 source copy
    {1, BF_ONE, BF_INVSRCALPHA, BOP_ADD, SRCOP_PLAIN},          // 15 premultiplied alpha
};

// Mode 3 on a device that subtracts natively.
constexpr BlendState kRevSubtract = {1, BF_SRCALPHA, BF_ONE, BOP_REVSUBTRACT, SRCOP_PLAIN};

}  // namespace

const BlendState& BlendStateFor(int mode, int hwSubtract) {
  if (mode == 3 && hwSubtract) return kRevSubtract;
  if (mode < 0 || mode >= BLEND_TABLE_MODES) return kTable[0];
  return kTable[mode];
}

int NeedsSubtractEmulation(int mode, int hwSubtract) { return mode == 3 && !hwSubtract; }
