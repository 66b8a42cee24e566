// The Install function of each builtin family: each sets the handlers of its
// builtins with SetBuiltinHandler. InstallAllBuiltins calls them all.
#pragma once

namespace qelm {

void InstallThreadBuiltins();    // jump .. sleep
void InstallHostBuiltins();      // window, debug output, system builtins
void InstallPackBuiltins();      // pack_ handles and pack_save
void InstallGeneralBuiltins();   // memory blocks, DLLs, maths, streams, strings, INI, files
void InstallGraphicsBuiltins();  // planes, colours, pages, images, blits
void InstallTextBuiltins();      // fonts and text
void InstallKeyFrameBuiltins();  // curves and key frames
void InstallCopyBuiltins();      // gcopy and gfill
void InstallSpriteBuiltins();    // sprites, hit records, dirty rectangles
void InstallEffectBuiltins();    // lines, polygons, quad mapping, filters, grid effects
void InstallRegexBuiltins();     // nfa_compile, nfa_free, rex_match, rex_free
void InstallNetBuiltins();       // net_open .. net_state
void InstallSystemBuiltins();    // clock counters, time, fps, shell, exec, system variables, mbox, caption
void InstallInputBuiltins();     // getkey .. cur_setpos, key_init, key_get
void InstallSoundBuiltins();     // snd_load .. snd_setreverb (gateway servers)
void InstallMenuBuiltins();      // menu_init .. menu_get
void InstallVideoBuiltins();     // media_open .. media_setvol (gateway servers)
void InstallP3dBuiltins();       // p3d_tex .. p3d_render
void InstallMidiBuiltins();      // midi_load .. midi_repeat (gateway servers)
void InstallCdBuiltins();        // cd_play .. cd_eject (gateway servers)

}  // namespace qelm
