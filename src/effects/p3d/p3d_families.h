// The builtin family of the 3D renderer; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallP3dBuiltins();       // p3d_tex .. p3d_render

}  // namespace qelm
