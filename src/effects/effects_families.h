// The builtin families of the effects; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallKeyFrameBuiltins();  // curves and key frames
void InstallEffectBuiltins();    // lines, polygons, quad mapping, filters, grid effects

}  // namespace qelm
