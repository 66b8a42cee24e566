// libFuzzer target of the standard MIDI file reader.
#include <cstdint>

#include "media/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelm::MidiFileFacts facts;
  qelm::ReadMidiFile(data, size, facts);
  return 0;
}
