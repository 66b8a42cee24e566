#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qelm {

// RTLD_NODELETE: a library's threads and exit handlers may outlive any use
// of its functions, so it is never unloaded.
void* OpenSharedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

void* FindLibrarySymbol(void* library, const char* symbol) { return library ? dlsym(library, symbol) : nullptr; }

}  // namespace qelm
