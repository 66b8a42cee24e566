#include "vm/vm.h"

namespace qelm {
ScriptAddr CreateContext(uint32_t, uint32_t) { return 0; }
ScriptAddr CloneContext(ScriptAddr, int32_t) { return 0; }
int FreeContext(ScriptAddr) { return 1; }
int RunSlice(ScriptAddr) { return 1; }
void RuntimeError(ScriptAddr, int) {}
int SetBuiltinHook(BuiltinHook) { return 1; }
void NullBuiltinHook(uint32_t, ScriptAddr) {}
int AllocExternalData(uint32_t) { return 1; }
int FreeExternalData() { return 1; }
ScriptAddr ExternalDataAddress() { return 0; }
uint32_t ExternalDataSize() { return 0; }
int32_t AddProgramReference(ScriptAddr, int32_t) { return 0; }
int InstructionLength(uint8_t) { return 0; }
}  // namespace qelm
