/*
 * Turns device builtins into messages of the main window and brings back their answers. A
 * forwarder finds the builtin's message, packs its arguments into two words and has the current
 * window procedure called on the window thread. There HostGateway calls the server registered for
 * the message, or passes a message that is not its own to the procedure it replaced. The base
 * procedure has to be set before the gateway is installed, because installing saves whatever is
 * current at that moment.
 */
#include "vm/gateway.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/window_requests.h"
#include "core/window_view.h"
#include "platform/sdl_window.h"
#include "vm/stop_flags.h"

namespace qelm {

namespace {

// Both the builtin numbers and the messages of a family run consecutively, so the place in the
// family converts one into the other.
struct Family {
  const char* first;  // the family's first builtin in the table
  int count;
  uint32_t base;      // offset of its first message from kWmUser
};
// The message ranges must not overlap: the 25 messages from 140 end at 164, below the next base,
// 170.
constexpr Family kFamilies[] = {
    {"cd_play", 11, 100},   // cd_play .. cd_eject
    {"midi_load", 11, 120}, // midi_load .. midi_repeat
    {"snd_load", 25, 140},  // snd_load .. snd_setreverb
    {"media_open", 10, 170},// media_open .. media_setvol
    {"getkey", 3, 180},     // getkey, getjoy, getmouse
};

// Builtins whose single argument travels in lParam.
constexpr const char* kSingleInLParam[] = {"cd_stop",   "cd_setvol",  "cd_getpos",   "midi_load",   "midi_play",
                                           "midi_stop", "midi_setvol", "media_setvol", "getmouse"};

// Both ends of the range are messages, hence the + 1.
constexpr uint32_t kMessageSpan = kWmHostInfo - kWmHostFirst + 1;

// getmouse without the input devices: the 16-byte record zeroed, the held
// buttons in its fourth word.
uint32_t ServeMouseButtons(uint32_t, uint32_t record) {
  if (!record) return 0;
  const uint32_t words[4] = {0, 0, 0, MouseButtonsHeld()};
  return Mem().WriteRaw(record, words, sizeof words) ? 1 : 0;
}

struct Tables {
  std::array<int, kMessageSpan> builtin{};          // message - kWmHostFirst -> builtin or -1
  std::array<std::string, kMessageSpan> name{};
  // Atomic, so a server can be replaced while the window thread is looking one up.
  std::array<std::atomic<GatewayServer>, kMessageSpan> server{};
  Tables() {
    // Offsets between families, such as 111 to 119, stay at -1 and so are not gateway messages.
    builtin.fill(-1);
    for (const Family& f : kFamilies) {
      const int first = FindBuiltin(f.first);
      for (int i = 0; i < f.count; ++i) {
        // The lowest family base is 100, so cd_play takes slot 0 and getmouse slot 180 - 100 + 2 =
        // 82.
        const uint32_t at = f.base - 100 + static_cast<uint32_t>(i);
        builtin[at] = first + i;
        name[at] = "WM_HOST_";
        for (const char* p = GetBuiltin(first + i).name; *p; ++p)
          name[at] += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      }
    }
    server[kWmUser + 182 - kWmHostFirst] = ServeMouseButtons;  // until the input devices serve it
    name[kWmHostFullScreen - kWmHostFirst] = "WM_HOST_FULLSCREEN";
    name[kWmHostInfo - kWmHostFirst] = "WM_HOST_INFO";
  }
};
// Built on first use, and only once even when several threads arrive together. The constructor
// looks builtins up by name, so the builtin table must be usable by then.
Tables& TheTables() {
  static Tables tables;
  return tables;
}

bool InRange(uint32_t message) { return message >= kWmHostFirst && message <= kWmHostInfo; }

uint32_t ServeHostInfo(uint32_t wparam, uint32_t) {
  FillHostInfo(wparam);
  return 0;
}

std::atomic<WindowProc> g_current{nullptr};  // the host puts its procedure at the base
std::atomic<WindowProc> g_previous{nullptr};

// A handler receives only its arguments, not its own number, so each number gets its own
// instantiation with N fixed.
template <int N>
uint32_t ForwardBuiltin(const BuiltinArgs& a) {
  return SendGatewayRequest(N, a);
}

// Input requests answer 1 when the server's answer is nonzero.
template <int N>
uint32_t ForwardInputBuiltin(const BuiltinArgs& a) {
  return SendGatewayRequest(N, a) != 0 ? 1 : 0;
}

// Wrappers are generated for the builtin numbers kFirstForwarded + I.
constexpr int kFirstForwarded = 95;   // midi_load, the lowest gateway builtin
constexpr int kForwardedCount = 60;   // up to getmouse (154)

// Builds one wrapper of each kind for every number in the range, then installs those of the
// families that the input flag selects.
template <int... I>
void InstallForwarders(std::integer_sequence<int, I...>, bool input) {
  constexpr int first = kFirstForwarded;
  const BuiltinHandler plain[] = {ForwardBuiltin<first + I>...};
  const BuiltinHandler boolean[] = {ForwardInputBuiltin<first + I>...};
  for (const Family& f : kFamilies) {
    const int start = FindBuiltin(f.first);
    // The family starting at getkey is the input family; each pass skips the families meant for
    // the other one.
    if ((start == FindBuiltin("getkey")) != input) continue;
    // Slot 0 belongs to builtin 95, so getmouse, 154, uses slot 59, the last one.
    for (int i = 0; i < f.count; ++i) SetBuiltinHandler(start + i, (input ? boolean : plain)[start + i - first]);
  }
}
}  // namespace

uint32_t GatewayMessageOf(int builtin) {
  for (const Family& f : kFamilies) {
    const int first = FindBuiltin(f.first);
    if (builtin >= first && builtin < first + f.count) return kWmUser + f.base + static_cast<uint32_t>(builtin - first);
  }
  return 0;
}

int GatewayBuiltinOf(uint32_t message) { return InRange(message) ? TheTables().builtin[message - kWmHostFirst] : -1; }

bool IsGatewayMessage(uint32_t message) {
  // These two have no builtin behind them, so the table lookup alone would miss them.
  return GatewayBuiltinOf(message) >= 0 || message == kWmHostFullScreen || message == kWmHostInfo;
}

const char* GatewayMessageName(uint32_t message) {
  if (!IsGatewayMessage(message)) return "";
  return TheTables().name[message - kWmHostFirst].c_str();
}

void GatewayParameters(int builtin, const BuiltinArgs& args, uint32_t& wparam, uint32_t& lparam) {
  // Both words stay 0 for a builtin whose argc is below 1.
  wparam = lparam = 0;
  const char* name = GetBuiltin(builtin).name;
  // getkey is handled before argc is consulted, because its second word is a constant and not an
  // argument.
  if (std::strcmp(name, "getkey") == 0) {
    wparam = args.U(0);
    lparam = 256;
    return;
  }
  const int argc = GetBuiltin(builtin).argc;
  // Only the first two arguments travel, whatever the count.
  if (argc >= 2) {
    wparam = args.U(0);
    lparam = args.U(1);
  } else if (argc == 1) {
    bool in_lparam = false;
    for (const char* n : kSingleInLParam) in_lparam = in_lparam || std::strcmp(n, name) == 0;
    (in_lparam ? lparam : wparam) = args.U(0);
  }
}

// Swaps in one step, so no request finds the slot empty in between. A null result means either no
// earlier server or a message outside the gateway.
GatewayServer SetGatewayServer(uint32_t message, GatewayServer server) {
  if (!IsGatewayMessage(message)) return nullptr;
  return TheTables().server[message - kWmHostFirst].exchange(server);
}

uint32_t HostGateway(uint32_t message, uint32_t wparam, uint32_t lparam) {
  if (IsGatewayMessage(message)) {
    // These two are answered before the server table is consulted, so a server registered for them
    // is not called.
    if (message == kWmHostInfo) return ServeHostInfo(wparam, lparam);
    if (message == kWmHostFullScreen) return static_cast<uint32_t>(RequestFullScreen(wparam != 0));
    // Read once into a local, so the test and the call below see the same function.
    GatewayServer server = TheTables().server[message - kWmHostFirst];
    return server ? server(wparam, lparam) : 0;
  }
  WindowProc previous = g_previous.load();
  return previous ? previous(message, wparam, lparam) : 0;
}

void InstallGateway() {
  // Installing twice would make the gateway its own predecessor, and a message it does not serve
  // would then call it without end.
  if (g_current.load() == HostGateway) return;
  g_previous = g_current.exchange(HostGateway);
}

void RemoveGateway() {
  // Does nothing when another procedure is in front, so that one is not dropped from the chain.
  if (g_current.load() != HostGateway) return;
  g_current = g_previous.exchange(nullptr);
}

bool GatewayInstalled() { return g_current.load() == HostGateway; }
WindowProc CurrentWindowProc() { return g_current; }
WindowProc SetCurrentWindowProc(WindowProc proc) { return g_current.exchange(proc); }

uint32_t SendMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam) {
  return CallOnWindowThread([=] {
    // Looked up on the window thread when the message is handled, so a procedure changed in the
    // meantime is respected.
    WindowProc proc = g_current.load();
    return proc ? proc(message, wparam, lparam) : 0u;
  });
}

void PostMainWindowMessage(uint32_t message, uint32_t wparam, uint32_t lparam) {
  // The values are captured by copy because the caller may have returned before this runs. The
  // procedure's result is dropped.
  PostToWindowThread([=] {
    if (WindowProc proc = CurrentWindowProc()) proc(message, wparam, lparam);
  });
}

uint32_t SendGatewayRequest(int builtin, const BuiltinArgs& args) {
  const uint32_t message = GatewayMessageOf(builtin);
  if (!message) return 0;
  uint32_t wparam, lparam;
  GatewayParameters(builtin, args, wparam, lparam);
  return SendMainWindowMessage(message, wparam, lparam);
}

void FillHostInfo(ScriptAddr record) {
  if (!record) return;
  // The order must match the first seven fields of HostInfo.
  const uint32_t words[7] = {GlobalStopFlagAddress(),
                             AppActiveFlagAddress(),
                             kInstanceToken,
                             MainWindowToken(),
                             static_cast<uint32_t>(Config().width),
                             static_cast<uint32_t>(Config().height),
                             static_cast<uint32_t>(Config().depth)};
  Mem().WriteRaw(record, words, sizeof words);
}

void InstallGatewayBuiltins() {
  // The first pass installs the plain wrappers, the second those that reduce the answer to 0 or 1.
  InstallForwarders(std::make_integer_sequence<int, kForwardedCount>{}, false);
  InstallForwarders(std::make_integer_sequence<int, kForwardedCount>{}, true);
}

}  // namespace qelm
