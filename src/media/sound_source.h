// A sound source: a sound file read whole into memory and delivered as a
// stream of linear PCM bytes. Ogg Vorbis (decoded through libvorbisfile from
// the image), RIFF WAVE with PCM data and RIFF WAVE with MS-ADPCM data are
// understood; Ogg and ADPCM decode to 16-bit signed little-endian samples.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "media/mixer_buffer.h"
#include "media/wave_riff.h"

namespace qelm {

struct SoundSource {
  int32_t is_ogg = 0;
  OggVorbis_File vorbis_file{};
  uint16_t channels = 0;  // Ogg
  int32_t rate = 0;       // Ogg
  int32_t frames = 0;     // Ogg: total frames, 0 when unknown
  int32_t link = 0;       // Ogg: current link of the reader
  std::unique_ptr<uint8_t[]> file_data;
  uint32_t file_size = 0;
  WaveFormat format;      // WAVE
  uint32_t cursor = 0;    // Ogg: reader position; WAVE: start of the data
  uint32_t size = 0;      // Ogg: file size; WAVE: data size
  uint32_t read_pos = 0;  // WAVE: decoded bytes delivered so far
  uint32_t loop_start = 0;
  uint32_t block_bytes = 0;  // ADPCM: decoded bytes of one block
  std::vector<int16_t> block_buffer;  // ADPCM: one decoded block
  int32_t block_left = 0;
};

// Opens `path` through the file layer into a closed (fresh) source; 1 when
// open, 0 otherwise (no message of its own).
int OpenSoundSource(const char* path, SoundSource* source);
// The same over an image already in memory (taken over by the source).
int OpenSoundSourceImage(std::unique_ptr<uint8_t[]> image, uint32_t size, SoundSource* source);
int CloseSoundSource(SoundSource* source);
// Fills all `count` bytes (data, then silence); `delivered` gets the data
// bytes.
int ReadSoundSource(SoundSource* source, uint8_t* buffer, uint32_t count, uint32_t* delivered);
int DecodeAdpcmBlock(SoundSource* source);

// The format of the decoded stream.
PcmFormat SourcePcmFormat(const SoundSource& source);
// Bytes of one decoded frame, and the decoded length in bytes.
uint32_t SourceFrameBytes(const SoundSource& source);
uint64_t SourceDecodedBytes(const SoundSource& source);
// Rewinds a source to a decoded byte position.
void SeekSoundSource(SoundSource* source, uint32_t byte_position);

// The memory reader handed to libvorbisfile.
size_t SoundMemRead(void* destination, size_t item_size, size_t items, void* source);
int SoundMemSeek(void* source, ogg_int64_t offset, int whence);
int SoundMemClose(void* source);
long SoundMemTell(void* source);

}  // namespace qelm
