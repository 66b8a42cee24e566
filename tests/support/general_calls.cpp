/*
 * Calls builtin handlers as if from running script code, by building a frame, a return address and
 * a current context around the argument words. One static area serves successive calls, so each
 * call overwrites the frame of the one before. The other helpers own script buffers and a
 * temporary working directory for a test, or copy text and bytes back out of script memory.
 */
#include "general_calls.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/builtin_families.h"
#include "vm/builtins.h"
#include "vm/vm.h"

namespace qelm::test {

namespace {
constexpr uint8_t kAddRI = 59;
constexpr uint8_t kR7 = 0x77;
}  // namespace

// The code, frame and context of the calls: allocated once and reused, so
// that calls allocate no script memory (tests compute the end of committed
// script memory and rely on it staying put).
struct CallArea {
  ScriptAddr code = 0, frame = 0, context = 0;
  size_t max_args = 0;
};

CallArea& AreaFor(size_t args) {
  static CallArea area;
  // The area is replaced only when a call has more arguments than it holds. The first call with
  // arguments makes room for at least 64, so calls of ordinary size share it.
  if (args > area.max_args) {
    area.max_args = args < 64 ? 64 : args;
    area.code = Mem().Allocate(8, true);
    // One word more than the arguments, because the return address sits in front of them.
    area.frame = Mem().Allocate(4 * static_cast<uint32_t>(area.max_args + 1), true);
    area.context = Mem().Allocate(sizeof(VmContext), true);
    if (!area.code || !area.frame || !area.context) throw std::runtime_error("script memory exhausted");
  }
  return area;
}

uint32_t CallBuiltin(const char* name, const std::vector<uint32_t>& args, bool clean_up) {
  const int number = FindBuiltin(name);
  if (number < 0 || !GetBuiltin(number).handler) throw std::runtime_error(std::string("no handler: ") + name);
  const CallArea& area = AreaFor(args.size());
  const uint32_t imm = 4 * static_cast<uint32_t>(args.size());
  // The immediate is the size of the arguments in bytes, low byte first: three arguments give 12,
  // stored as 0C 00 00 00. Without clean-up only the first byte changes, to 0.
  const uint8_t clean[6] = {clean_up ? kAddRI : uint8_t{0}, kR7, static_cast<uint8_t>(imm), static_cast<uint8_t>(imm >> 8),
                            static_cast<uint8_t>(imm >> 16), static_cast<uint8_t>(imm >> 24)};
  Mem().WriteRaw(area.code, clean, sizeof clean);
  Mem().Write32(area.frame, area.code);
  for (size_t i = 0; i < args.size(); ++i) Mem().Write32(area.frame + 4 + 4 * static_cast<uint32_t>(i), args[i]);
  // r7 points at the return address and the handler's arguments start one word above it, so a
  // handler that looks at its caller finds the instruction written above.
  ContextAt(area.context)->r[7] = area.frame;
  const ScriptAddr old_context = CurrentContext();
  SetCurrentContext(area.context);
  const uint32_t result = GetBuiltin(number).handler(BuiltinArgs(area.frame + 4));
  SetCurrentContext(old_context);
  return result;
}

uint32_t CommittedEndForCalls() {
  AreaFor(0);
  return static_cast<uint32_t>(Mem().CommittedEnd());
}

ScriptScratch::~ScriptScratch() {
  for (ScriptAddr b : blocks_) Mem().Free(b);
}

ScriptAddr ScriptScratch::Buffer(uint32_t bytes) {
  const ScriptAddr b = Mem().Allocate(bytes, true);
  if (!b) throw std::runtime_error("script memory exhausted");
  blocks_.push_back(b);
  return b;
}

ScriptAddr ScriptScratch::Text(std::string_view text, uint32_t room) {
  const uint32_t need = static_cast<uint32_t>(text.size()) + 1;
  // The room includes the terminating zero: "abc" needs 4 bytes, so a room of 2 still gives 4 and
  // a room of 16 gives 16.
  const ScriptAddr b = Buffer(room > need ? room : need);
  Mem().WriteRaw(b, text.data(), static_cast<uint32_t>(text.size()));
  return b;
}

std::string TextAt(ScriptAddr addr) {
  uint32_t n = 0;
  const char* p = Mem().String(addr, UINT32_MAX, &n);
  return p ? std::string(p, n) : std::string();
}

std::vector<uint8_t> BytesAt(ScriptAddr addr, uint32_t count) {
  std::vector<uint8_t> out(count);
  // A failed read gives an empty vector rather than zeros, so a test can tell it from zeroed
  // memory.
  if (!Mem().ReadRaw(addr, out.data(), count)) out.clear();
  return out;
}

TempWorkDir::TempWorkDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qelm-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  // The old directory becomes current again before the temporary one is deleted. Owner rights are
  // added first because a test may have taken them away, which would stop the removal. Errors go
  // to ec, as a destructor must not throw.
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempWorkDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempWorkDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qelm::test

namespace qelm::test {
void GeneralBuiltinsTest::SetUp() { InstallGeneralBuiltins(); }
}  // namespace qelm::test
