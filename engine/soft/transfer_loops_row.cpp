// Every specialisation of the per-pixel rule in the row loop shape.
#include <utility>

#include "engine/soft/transfer_rule.h"

namespace soft {
namespace {
template <size_t... I>
constexpr std::array<RowFn, LOOP_COUNT> Make(std::index_sequence<I...>) {
  return {{&RowLoop<typename Combo<int(I)>::R>...}};
}
}  // namespace

const std::array<RowFn, LOOP_COUNT> RowLoops = Make(std::make_index_sequence<LOOP_COUNT>());

}  // namespace soft
