// Every specialisation of the per-pixel rule in the column loop shape.
#include <utility>

#include "engine/soft/transfer_rule.h"

namespace soft {
namespace {
template <size_t... I>
constexpr std::array<ColumnFn, LOOP_COUNT> Make(std::index_sequence<I...>) {
  return {{&ColumnLoop<typename Combo<int(I)>::R>...}};
}
}  // namespace

const std::array<ColumnFn, LOOP_COUNT> ColumnLoops = Make(std::make_index_sequence<LOOP_COUNT>());

}  // namespace soft
