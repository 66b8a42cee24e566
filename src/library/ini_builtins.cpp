// INI values in the runtime's own configuration file. Writes replace or add
// one line and keep every other line of the file.
#include <algorithm>
#include <string>

#include "host/config.h"
#include "library/general_families.h"
#include "library/script_text.h"
#include "platform/ini_file.h"

namespace qelm {

namespace {

uint32_t IniSetI(const BuiltinArgs& a) {
  const auto section = ScriptText(a.U(0)), key = ScriptText(a.U(1));
  if (!section || !key) return 0;
  return IniWriteString(Paths().config_file, *section, *key, std::to_string(a.I(2))) ? 1 : 0;
}

uint32_t IniSetS(const BuiltinArgs& a) {
  const auto section = ScriptText(a.U(0)), key = ScriptText(a.U(1)), text = ScriptText(a.U(2));
  if (!section || !key || !text) return 0;
  return IniWriteString(Paths().config_file, *section, *key, *text) ? 1 : 0;
}

uint32_t IniGetI(const BuiltinArgs& a) {
  const auto section = ScriptText(a.U(0)), key = ScriptText(a.U(1));
  if (!section || !key) return a.U(2);
  return static_cast<uint32_t>(IniReadInt(Paths().config_file, *section, *key, a.I(2)));
}

// At most size - 1 bytes of the value (or of the default) and a zero; the
// number of bytes copied.
uint32_t IniGetS(const BuiltinArgs& a) {
  const auto section = ScriptText(a.U(0)), key = ScriptText(a.U(1)), fallback = ScriptText(a.U(2));
  const int32_t size = a.I(4);
  if (size <= 0 || !Mem().Valid(a.U(3), static_cast<uint32_t>(size))) return 0;
  std::string value;
  if (section && key)
    value = IniReadString(Paths().config_file, *section, *key, fallback.value_or(""));
  else
    value = std::string(fallback.value_or(""));
  const std::string_view fitted = SjisPrefix(value, static_cast<size_t>(size - 1));
  WriteScriptText(a.U(3), fitted);
  return static_cast<uint32_t>(fitted.size());
}

}  // namespace

void InstallIniBuiltins() {
  SetHandlersByName({{"ini_seti", IniSetI}, {"ini_sets", IniSetS}, {"ini_geti", IniGetI}, {"ini_gets", IniGetS}});
}

}  // namespace qelm
