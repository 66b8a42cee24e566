// The sound builtins: their requests reach the window thread through the
// gateway, which calls the servers registered here.
#include "media/media_families.h"
#include "media/sound_slots.h"
#include "vm/builtins.h"
#include "vm/gateway.h"
#include "vm/script_memory.h"

namespace qelm {

namespace {

// A gateway word is unsigned, so a negative result such as a pan of -100 travels as 0xFFFFFF9C;
// Signed turns such a word back into -100 for the arguments that may be negative.
uint32_t Result(int r) { return static_cast<uint32_t>(r); }
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

// The path of a load: a string within the slot's name field, or null.
const char* LoadPath(uint32_t address) { return address ? Mem().String(address, kSoundNameBytes) : nullptr; }

// In these servers w is the slot and l the second argument, either a number or a script address;
// where a builtin needs the slot alone, l is ignored. LoadPath gives null for address 0, and both
// load functions answer a null path with 0.
uint32_t ServeLoad(uint32_t w, uint32_t l) { return Result(SoundLoad(w, LoadPath(l), 0)); }
uint32_t ServeLoads(uint32_t w, uint32_t l) { return Result(SoundLoad(w, LoadPath(l), 1)); }
uint32_t ServeFree(uint32_t w, uint32_t) { return Result(SoundFree(w)); }
uint32_t ServePlay(uint32_t w, uint32_t l) { return Result(SoundPlay(w, Signed(l))); }
uint32_t ServeStop(uint32_t w, uint32_t) { return Result(SoundStop(w)); }
uint32_t ServePause(uint32_t w, uint32_t) { return Result(SoundPause(w)); }
uint32_t ServeReplay(uint32_t w, uint32_t) { return Result(SoundReplay(w)); }
uint32_t ServeSetVol(uint32_t w, uint32_t l) { return Result(SoundSetVolume(w, Signed(l))); }
uint32_t ServeGetVol(uint32_t w, uint32_t) { return Result(SoundGetVolume(w)); }
uint32_t ServeSetPan(uint32_t w, uint32_t l) { return Result(SoundSetPan(w, Signed(l))); }
uint32_t ServeGetPan(uint32_t w, uint32_t) { return Result(SoundGetPan(w)); }
uint32_t ServeIsPlay(uint32_t w, uint32_t) { return Result(SoundIsPlaying(w)); }
// The time in ms stays unsigned: a script's -1 becomes 4294967295 ms, which SoundSetLoop ignores
// when it lies past the sound's end.
uint32_t ServeSetLoop(uint32_t w, uint32_t l) { return Result(SoundSetLoop(w, l)); }
uint32_t ServeSetPos(uint32_t w, uint32_t l) { return Result(SoundSetPosition(w, l)); }
uint32_t ServeGetPos(uint32_t w, uint32_t) { return Result(SoundGetPosition(w)); }
uint32_t ServeGetLen(uint32_t w, uint32_t) { return Result(SoundGetLength(w)); }
uint32_t ServeGetText(uint32_t w, uint32_t l) { return Result(SoundGetText(w, l)); }

// A server receives just two words, so the effect's kind is bound at compile time and each kind
// gets a function of its own. Here l is the address of the parameter record, or 0 to deselect the
// effect.
template <EffectKind K>
uint32_t ServeEffect(uint32_t w, uint32_t l) {
  return Result(SoundSetEffect(K, w, l));
}

struct Server {
  const char* builtin;
  GatewayServer serve;
};
// A Serve function is reached only through its row here. The name is the key given to FindBuiltin,
// so it must match the builtin's own spelling.
constexpr Server kServers[] = {
    {"snd_load", ServeLoad},
    {"snd_loads", ServeLoads},
    {"snd_free", ServeFree},
    {"snd_play", ServePlay},
    {"snd_stop", ServeStop},
    {"snd_pause", ServePause},
    {"snd_replay", ServeReplay},
    {"snd_setvol", ServeSetVol},
    {"snd_getvol", ServeGetVol},
    {"snd_setpan", ServeSetPan},
    {"snd_getpan", ServeGetPan},
    {"snd_isplay", ServeIsPlay},
    {"snd_setloop", ServeSetLoop},
    {"snd_setpos", ServeSetPos},
    {"snd_getpos", ServeGetPos},
    {"snd_getlen", ServeGetLen},
    {"snd_gettext", ServeGetText},
    {"snd_setchorus", ServeEffect<EffectKind::kChorus>},
    {"snd_setcompressor", ServeEffect<EffectKind::kCompressor>},
    {"snd_setdistortion", ServeEffect<EffectKind::kDistortion>},
    {"snd_setecho", ServeEffect<EffectKind::kEcho>},
    {"snd_setflanger", ServeEffect<EffectKind::kFlanger>},
    {"snd_setgargle", ServeEffect<EffectKind::kGargle>},
    {"snd_setparameq", ServeEffect<EffectKind::kParamEq>},
    {"snd_setreverb", ServeEffect<EffectKind::kReverb>},
};

}  // namespace

// Resolves each name to its builtin and that to its gateway message, then registers the server
// under the message.
void InstallSoundServers() {
  for (const Server& s : kServers) SetGatewayServer(GatewayMessageOf(FindBuiltin(s.builtin)), s.serve);
}

void InstallSoundBuiltins() { InstallSoundServers(); }

}  // namespace qelm
