// The Install function of each builtin family: each sets the handlers of its
// builtins with SetBuiltinHandler. Every folder declares its own families in
// its *_families.h; InstallAllBuiltins calls them all.
#pragma once

#include "effects/effects_families.h"
#include "effects/p3d/p3d_families.h"
#include "graphics/graphics_families.h"
#include "host/host_families.h"
#include "library/library_families.h"
#include "media/media_families.h"
#include "net/net_families.h"
#include "vm/vm_families.h"

namespace qelm {

// Connects what the layers below leave to the host, then installs every
// family's handlers (called once at start-up and by tests).
void InstallAllBuiltins();

}  // namespace qelm
