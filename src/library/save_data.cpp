// The save data: sysfile binds one script buffer to one file; sysio and the
// end of the run write it back, and sysio reads it again. A write goes to a
// temporary file beside the save file, which replaces the save file only when
// the whole buffer was written, so a failed write keeps the old save.
#include <cstdio>
#include <string>

#include "core/title_path.h"
#include "library/general_families.h"
#include "library/general_run.h"
#include "library/plain_file.h"
#include "library/script_text.h"
#include "platform/replacing_file.h"

namespace qelm {

namespace {

constexpr size_t kMaxSavePath = 259;

struct SaveBinding {
  std::string path;  // the script's path, Shift-JIS; empty when unbound
  ScriptAddr buffer = 0;
  uint32_t size = 0;
};
SaveBinding g_save;

// Reads the save file into the bound buffer, up to its size: 1, or 0 when the
// file does not open.
int ReadSave() {
  std::FILE* file = OpenPlainFile(ResolveTitlePath(g_save.path), "rb");
  if (!file) return 0;
  uint8_t* buffer = Mem().Span(g_save.buffer, g_save.size);
  if (buffer) std::fread(buffer, 1, g_save.size, file);
  std::fclose(file);
  return buffer ? 1 : 0;
}

int WriteSave() {
  const uint8_t* buffer = Mem().Span(g_save.buffer, g_save.size);
  if (!buffer) return 0;
  ReplacingFile file(ResolveTitlePath(g_save.path));
  return file.Write(buffer, g_save.size) && file.Commit() ? 1 : 0;
}

uint32_t SysFile(const BuiltinArgs& a) {
  const auto path = ScriptText(a.U(0));
  const ScriptAddr buffer = a.U(1);
  const uint32_t size = a.U(2);
  if (!path || buffer == 0 || size == 0 || path->size() > kMaxSavePath) return 0;
  if (path->empty()) {  // binds no file: the earlier binding ends
    g_save = {};
    return 0;
  }
  if (!Mem().Valid(buffer, size)) return 0;
  g_save = {std::string(*path), buffer, size};
  return static_cast<uint32_t>(ReadSave());
}

uint32_t SysIo(const BuiltinArgs& a) {
  if (g_save.path.empty()) return 0;
  return static_cast<uint32_t>(a.U(0) != 0 ? WriteSave() : ReadSave());
}

}  // namespace

void WriteBackSaveData() {
  if (!g_save.path.empty()) WriteSave();
  g_save = {};
}

void InstallSaveDataBuiltins() { SetHandlersByName({{"sysfile", SysFile}, {"sysio", SysIo}}); }

}  // namespace qelm
