// CDxBltASM: every operation in plain integer code with the class's own
// weights.
#include "graphics/blitter_generic.h"
#include "graphics/blitter_objects.h"

namespace qelm {

namespace {
template <blt::Format F>
using AsmOps = blt::GenericOps<blt::AsmWeights, F>;
}  // namespace

QELM_DEFINE_BLITTER_METHODS(CDxBltASM, AsmOps)

}  // namespace qelm
