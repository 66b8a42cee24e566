// The builtin families of media; host/builtin_families.h gathers every folder's.
#pragma once

namespace qelm {

void InstallInputBuiltins();     // getkey .. cur_setpos, key_init, key_get
void InstallSoundBuiltins();     // snd_load .. snd_setreverb (gateway servers)
void InstallVideoBuiltins();     // media_open .. media_setvol (gateway servers)
void InstallMidiBuiltins();      // midi_load .. midi_repeat (gateway servers)
void InstallCdBuiltins();        // cd_play .. cd_eject (gateway servers)

}  // namespace qelm
