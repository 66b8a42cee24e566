// libFuzzer target of the INI reader and writer: the input is an INI file;
// every section and key it lists is read back as text and as a number, then
// one key is written, one deleted and one section removed.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qelm::fuzz::InputDir() + "/input.ini";
  if (qelm::fuzz::WriteInput("input.ini", data, size).empty()) return 0;
  const std::vector<std::string> sections = qelm::IniSectionNames(path);
  for (const std::string& section : sections) {
    for (const std::string& key : qelm::IniKeyNames(path, section)) {
      qelm::IniReadString(path, section, key, "-", 17);
      qelm::IniReadInt(path, section, key, -1);
    }
  }
  size_t count = 0;
  qelm::PackNameList(sections, 64, count);
  const std::string first = sections.empty() ? "General" : sections.front();
  qelm::IniWriteString(path, first, "Key", "value");
  qelm::IniWriteString(path, "New Section", "k", "v");
  const std::vector<std::string> keys = qelm::IniKeyNames(path, first);
  if (!keys.empty()) qelm::IniDeleteKey(path, first, keys.back());
  if (sections.size() > 1) qelm::IniDeleteSection(path, sections[1]);
  qelm::IniSectionNames(path);
  return 0;
}
