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

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A value is stored on its own line: every carriage return and line feed in
// it is written as a space, so that it reads back as one value and cannot add
// lines, keys or sections to the file. (Shift-JIS trail bytes are never one
// of these two bytes.)
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

// As with the profile functions the titles were written for, a null key
// removes the whole section and a null text removes the key. A section or
// key name with a line break is refused.
uint32_t IniWrite(ScriptAddr section_addr, ScriptAddr key_addr, const std::string* value) {
  const auto section = ScriptText(section_addr);
  if (!section || HasLineBreak(*section)) return 0;
  const std::string& file = Paths().config_file;
  if (key_addr == 0) return IniDeleteSection(file, *section) ? 1 : 0;
  const auto key = ScriptText(key_addr);
  if (!key || HasLineBreak(*key)) return 0;
  if (!value) return IniDeleteKey(file, *section, *key) ? 1 : 0;
  return IniWriteString(file, *section, *key, *value) ? 1 : 0;
}

uint32_t IniSetI(const BuiltinArgs& a) {
  const std::string text = std::to_string(a.I(2));
  return IniWrite(a.U(0), a.U(1), &text);
}

uint32_t IniSetS(const BuiltinArgs& a) {
  if (a.U(2) == 0) return IniWrite(a.U(0), a.U(1), nullptr);
  const auto text = ScriptText(a.U(2));
  if (!text) return 0;
  const std::string value = OneLine(*text);
  return IniWrite(a.U(0), a.U(1), &value);
}

// A null section lists the section names, a null key the key names of the
// section: each name followed by a zero, the list ended by one more.
uint32_t IniListNames(const BuiltinArgs& a, int32_t size) {
  std::vector<std::string> names;
  if (a.U(0) == 0) {
    names = IniSectionNames(Paths().config_file);
  } else if (const auto section = ScriptText(a.U(0))) {
    names = IniKeyNames(Paths().config_file, *section);
  } else {
    return 0;
  }
  size_t count = 0;
  const std::string packed = PackNameList(names, static_cast<size_t>(size), count);
  Mem().WriteRaw(a.U(3), packed.data(), static_cast<uint32_t>(packed.size()));
  return static_cast<uint32_t>(count);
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
  if (a.U(0) == 0 || a.U(1) == 0) return IniListNames(a, size);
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
