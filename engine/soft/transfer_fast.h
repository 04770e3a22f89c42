// Selection of the fast transfer loops (see transfer_fast.cpp).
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

// A fast row loop of the one-to-one member for the combination, or null.
RowFn SelectFastRow(const LoopKey& k, bool mmx);
// A fast column loop of the scaled member, or null.
ColumnFn SelectFastColumns(const LoopKey& k, bool mmx);

}  // namespace soft
