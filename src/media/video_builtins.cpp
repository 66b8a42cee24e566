// The video requests (media_open .. media_setvol) as the gateway serves them
// on the window thread: the builtin's first argument in wParam, media_setvol's
// in lParam.
#include "media/media_families.h"
#include "media/video_player.h"
#include "vm/gateway.h"

namespace qelm {

namespace {
constexpr uint32_t kMaxPathBytes = 260;
constexpr uint32_t kFirstVideoMessage = kWmUser + 170;

uint32_t ServeOpen(uint32_t path, uint32_t) {
  // A path that cannot be read still reaches MediaOpen, as an empty string, since a std::string
  // must not be built from null. Any media already open is therefore taken down as well.
  const char* text = Mem().String(path, kMaxPathBytes);
  return static_cast<uint32_t>(MediaOpen(text ? text : ""));
}
uint32_t ServeClose(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaClose()); }
uint32_t ServePlay(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaPlay()); }
uint32_t ServeStop(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaStop()); }
// Pause and replay share one nesting count in the player, so two pauses need two replays before
// playback resumes.
uint32_t ServePause(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaPause(1)); }
uint32_t ServeReplay(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaPause(0)); }
uint32_t ServeIsPlaying(uint32_t, uint32_t) { return static_cast<uint32_t>(MediaIsPlaying()); }
uint32_t ServeRepeat(uint32_t flag, uint32_t) { return static_cast<uint32_t>(MediaSetRepeat(static_cast<int>(flag))); }
uint32_t ServeSize(uint32_t rect, uint32_t) { return static_cast<uint32_t>(MediaSetRect(rect)); }
uint32_t ServeSetVolume(uint32_t, uint32_t volume) {
  // The cast restores the sign: 0xFFFFFFFF becomes -1, which the player treats as silence.
  return static_cast<uint32_t>(MediaSetVolume(static_cast<int32_t>(volume)));
}

// The order fixes the message numbers, counted up from kFirstVideoMessage: ServeOpen gets kWmUser
// + 170 and ServeSetVolume kWmUser + 179. Inserting or moving an entry renumbers those behind it.
constexpr GatewayServer kServers[] = {ServeOpen,      ServeClose,  ServePlay, ServeStop, ServePause,
                                      ServeReplay,    ServeIsPlaying, ServeRepeat, ServeSize, ServeSetVolume};
}  // namespace

void InstallVideoBuiltins() {
  uint32_t message = kFirstVideoMessage;
  for (GatewayServer server : kServers) SetGatewayServer(message++, server);
}

}  // namespace qelm
