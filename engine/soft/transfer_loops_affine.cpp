// Every specialisation of the per-pixel rule in the affine loop shape.
#include <utility>

#include "engine/soft/transfer_rule.h"

namespace soft {
namespace {
template <size_t... I>
constexpr std::array<AffineFn, LOOP_COUNT> Make(std::index_sequence<I...>) {
  return {{&AffineLoop<typename Combo<int(I)>::R>...}};
}
}  // namespace

const std::array<AffineFn, LOOP_COUNT> AffineLoops = Make(std::make_index_sequence<LOOP_COUNT>());

}  // namespace soft
