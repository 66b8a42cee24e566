// The sound output device on SDL2 audio. Samples are 32-bit floats,
// channels interleaved.
#pragma once

#include <cstdint>
#include <functional>

namespace qelm {

// Called on SDL's audio thread for each block the device wants: fill
// `frames` stereo frames at the device rate.
using AudioRender = std::function<void(float* stereo, uint32_t frames)>;

// Starts SDL's audio subsystem (false when it cannot start).
bool StartAudio();
void StopAudio();
// Opens the default output device as 32-bit float stereo at `rate` Hz and
// starts calling `render`. False when no device opens.
bool OpenAudioOutput(uint32_t rate, AudioRender render);
void CloseAudioOutput();
bool AudioOutputOpen();

}  // namespace qelm
