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

// Connects the interfaces the layers below leave to the host: the window view
// and the base of the window procedure chain, the program loader's script
// compiler. Start-up does it before anything else.
void ConnectHostServices();

// Connects the host's services (for the tests, which install the builtins
// without a start-up), then installs every family's handlers (called once at
// start-up and by tests).
void InstallAllBuiltins();

}  // namespace qelm
