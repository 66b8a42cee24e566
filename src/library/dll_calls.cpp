/*
 * Lets scripts load shared libraries, look up their functions and call them with 32-bit words. A
 * loaded module occupies a numbered slot, and a function is known to scripts by a token that leads
 * back to its address and slot. A call recovers its argument count from the calling script code,
 * copies the words out of script memory and passes them on through libffi. Freeing a slot also
 * drops its tokens, so the module table and the token table must change together.
 */
#include "library/dll_calls.h"

#include <dlfcn.h>
#include <ffi.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/title_path.h"
#include "library/general_families.h"
#include "library/general_run.h"
#include "library/host_tokens.h"
#include "library/script_text.h"
#include "vm/host_info.h"
#include "vm/vm.h"

namespace qelm {

namespace {

// The most argument words one call passes on.
constexpr uint32_t kMaxCallArguments = 1024;

// The slot is kept beside the address so that unloading a module can find the tokens that belong
// to it.
struct DllProc {
  int32_t slot;
  void* function;
};

// A null entry marks a free slot.
std::array<void*, kDllSlots> g_modules{};
TokenTable<DllProc> g_procs(0x50000001);

bool EndsWithDll(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

// A bare name names a file in the current directory when one is there, as the
// library loader of the original searched the current directory first;
// otherwise the system's library search applies.
std::string LoaderPath(const std::string& path) {
  struct stat st;
  // dlopen runs its library search only for names without a slash, so the prefix makes it open
  // this very file.
  if (path.find('/') == std::string::npos && ::stat(path.c_str(), &st) == 0) return "./" + path;
  return path;
}

// The module of a title path; a name ending in ".dll" is also tried with
// ".so" in its place.
void* OpenModule(const std::string& sjis_path) {
  // RTLD_NOW makes a missing symbol fail the load instead of a later call, and RTLD_LOCAL keeps
  // the module's symbols from resolving references in other modules.
  void* module = dlopen(LoaderPath(ResolveTitlePath(sjis_path)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module && EndsWithDll(sjis_path)) {
    const std::string so = sjis_path.substr(0, sjis_path.size() - 4) + ".so";
    module = dlopen(LoaderPath(ResolveTitlePath(so)).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return module;
}

// The attach function is optional: a library without it is still loaded, but is not given the
// host's message function.
void AttachPlugin(void* module) {
  auto attach = reinterpret_cast<QelmPluginAttachFn>(dlsym(module, QELM_PLUGIN_ATTACH_NAME));
  if (attach) attach(SendHostMessage);
}

bool ValidSlot(int32_t number) { return number >= 0 && number < kDllSlots && g_modules[static_cast<size_t>(number)]; }

// The argument words of dll_call after the function handle, counted from the
// clean-up instruction `add r7, $imm` at the caller's return address: imm / 4
// words in all, the first being the handle. -1 when there is no such
// instruction.
int32_t DllCallArgumentCount() {
  const VmContext* c = ContextAt(CurrentContext());
  uint32_t return_address = 0, operand = 0;
  uint16_t opcode_and_register = 0;
  // Register 7 points at the return address, and the operand follows the two-byte instruction word
  // found there. An operand of 12 means three words, so 12 / 4 - 1 leaves two after the handle.
  if (!c || !Mem().Read32(c->r[7], return_address) || !Mem().Read16(return_address, opcode_and_register) ||
      opcode_and_register != 0x773B || !Mem().Read32(return_address + 2, operand))
    return -1;
  return static_cast<int32_t>(operand) / 4 - 1;
}

uint32_t DllLoad(const BuiltinArgs& a) {
  std::optional<std::string_view> path = ScriptText(a.U(0));
  if (!path) return static_cast<uint32_t>(-1);
  return static_cast<uint32_t>(LoadDll(std::string(*path).c_str()));
}

uint32_t DllUnload(const BuiltinArgs& a) { return static_cast<uint32_t>(FreeDll(a.I(0))); }

uint32_t DllProcBuiltin(const BuiltinArgs& a) {
  std::optional<std::string_view> name = ScriptText(a.U(1));
  if (!name) return 0;
  return GetDllProc(a.I(0), std::string(*name).c_str());
}

uint32_t DllCall(const BuiltinArgs& a) {
  const int32_t count = DllCallArgumentCount();
  if (count < 0 || static_cast<uint32_t>(count) > kMaxCallArguments || a.U(0) == 0) return 0;
  // The whole range is checked before any word is read; the extra one in the sum is the handle's
  // own slot.
  if (!Mem().Valid(a.SlotAddress(0), 4ull * (static_cast<uint32_t>(count) + 1))) return 0;
  std::vector<uint32_t> words(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) words[static_cast<size_t>(i)] = a.U(i + 1);
  return CallDllProc(a.U(0), words.data(), static_cast<uint32_t>(count));
}

}  // namespace

int32_t LoadDll(const char* sjis_path) {
  if (!sjis_path) return -1;
  for (int32_t slot = 0; slot < kDllSlots; ++slot) {
    if (g_modules[static_cast<size_t>(slot)]) continue;
    void* module = OpenModule(sjis_path);
    // A failed open ends the search at once, as another slot would not change the outcome.
    if (!module) return -1;
    // The slot is filled before the attach function runs, so it already counts as taken during
    // that call.
    g_modules[static_cast<size_t>(slot)] = module;
    AttachPlugin(module);
    return slot;
  }
  return -1;
}

int32_t FreeDll(int32_t number) {
  if (!ValidSlot(number)) return 0;
  // Tokens go before the module is closed, because their addresses are invalid afterwards and the
  // slot may be reused by another library.
  g_procs.RemoveIf([number](const DllProc& p) { return p.slot == number; });
  dlclose(g_modules[static_cast<size_t>(number)]);
  g_modules[static_cast<size_t>(number)] = nullptr;
  return 1;
}

uint32_t GetDllProc(int32_t number, const char* name) {
  if (!ValidSlot(number) || !name) return 0;
  void* function = dlsym(g_modules[static_cast<size_t>(number)], name);
  if (!function) return 0;
  // Asking again for the same function in the same slot returns the existing token, so repeated
  // lookups do not grow the table.
  if (uint32_t token = g_procs.FindToken([&](const DllProc& p) { return p.slot == number && p.function == function; }))
    return token;
  return g_procs.Add(std::make_unique<DllProc>(DllProc{number, function}));
}

uint32_t CallDllProc(uint32_t proc, const uint32_t* args, uint32_t count) {
  const DllProc* p = g_procs.Find(proc);
  if (!p) return 0;
  // Every argument is described to libffi as an unsigned 32-bit integer, so the called function
  // has to take its parameters in that form.
  std::vector<ffi_type*> types(count, &ffi_type_uint32);
  std::vector<void*> values(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = const_cast<uint32_t*>(&args[i]);
  ffi_cif cif;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, count, &ffi_type_uint32, types.data()) != FFI_OK) return 0;
  // libffi widens small integer results to ffi_arg, so a plain 32-bit variable could be too small
  // to receive one.
  ffi_arg result = 0;
  ffi_call(&cif, reinterpret_cast<void (*)()>(p->function), &result, values.data());
  return static_cast<uint32_t>(result);
}

void FreeAllDlls() {
  // Empty slots are skipped by FreeDll itself, so this can be run repeatedly.
  for (int32_t slot = 0; slot < kDllSlots; ++slot) FreeDll(slot);
  g_procs.Clear();
}

void ResetDlls() { FreeAllDlls(); }

void InstallDllBuiltins() {
  SetHandlersByName({{"dll_load", DllLoad},
                     {"dll_unload", DllUnload},
                     {"dll_proc", DllProcBuiltin},
                     {"dll_call", DllCall}});
}

}  // namespace qelm
