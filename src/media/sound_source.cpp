/*
 * Loads a sound file whole into memory and serves it as a stream of linear PCM bytes, choosing the
 * Ogg Vorbis, PCM or MS-ADPCM path from the content, not the file name. Opening fills the source,
 * and reads then advance a position and pad with silence once the data runs out. Ogg keeps that
 * position inside libvorbisfile, which fetches the image through the SoundMem callbacks, while
 * WAVE counts decoded bytes in read_pos. An open Ogg source must stay at its address, because the
 * decoder holds a pointer to it.
 */
#include "media/sound_source.h"

#include <algorithm>
#include <cstring>

#include "library/exp_file.h"
#include "media/adpcm_decode.h"
#include "media/vorbis_setup_check.h"

namespace qelm {

namespace {

// Consecutive failed Vorbis reads after which the rest is silence.
constexpr int kMaxBadReads = 32;

bool ReadWholeFile(const char* path, std::unique_ptr<uint8_t[]>& image, uint32_t& size) {
  ExpFile* file = OpenExpFile(path);
  if (!file) return false;
  const int32_t length = GetExpFileSize(file);
  bool ok = length >= 0;
  if (ok) {
    size = static_cast<uint32_t>(length);
    // A failed allocation gives a null image instead of an exception, so the file is still closed
    // below.
    image.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    uint32_t got = 0;
    ok = image && ReadExpFile(file, image.get(), size, &got) && got == size;
  }
  CloseExpFile(file);
  if (!ok) image.reset();
  return ok;
}

bool OpenOgg(SoundSource* s) {
  s->size = s->file_size;
  s->cursor = 0;
  s->link = -1;
  // The screening comes before libvorbisfile parses the headers, because some codebooks without
  // dimensions would keep the decoder searching forever.
  if (!VorbisImageDecodable(s->file_data.get(), s->file_size)) return false;
  const ov_callbacks callbacks = {SoundMemRead, SoundMemSeek, SoundMemClose, SoundMemTell};
  if (ov_open_callbacks(s, &s->vorbis_file, nullptr, 0, callbacks) < 0) return false;
  const vorbis_info* info = ov_info(&s->vorbis_file, -1);
  if (!info || !VorbisDecoderStarts(s->vorbis_file)) {
    // is_ogg is still 0 here, so no later close would free the decoder's state.
    ov_clear(&s->vorbis_file);
    return false;
  }
  s->channels = static_cast<uint16_t>(info->channels);
  s->rate = static_cast<int32_t>(info->rate);
  const ogg_int64_t total = ov_pcm_total(&s->vorbis_file, -1);
  // An unknown or too large total becomes 0, and SourceDecodedBytes then answers 0 although
  // ReadOgg still delivers samples.
  s->frames = total < 0 || total > INT32_MAX ? 0 : static_cast<int32_t>(total);
  s->is_ogg = 1;
  return true;
}

bool OpenWave(SoundSource* s) {
  WaveChunks chunks;
  if (!ParseWaveImage(s->file_data.get(), s->file_size, chunks)) return false;
  const WaveFormat& f = chunks.format;
  if (f.tag == kWaveFormatMsAdpcm) {
    const AdpcmLayout layout{f.channels, f.block_align, f.samples_per_block, nullptr, 0};
    if (!ValidAdpcmLayout(layout)) return false;
    // With 500 samples per block in stereo this is 500 x 2 x 2 = 2000 bytes, held as 1000 16-bit
    // entries.
    s->block_bytes = uint32_t{f.samples_per_block} * f.channels * 2;
    s->block_buffer.assign(s->block_bytes / 2, 0);
  } else if (f.tag != kWaveFormatPcm) {
    return false;
  }
  s->format = chunks.format;
  s->cursor = chunks.data_offset;
  s->size = chunks.data_size;
  return true;
}

void ReadOgg(SoundSource* s, uint8_t* buffer, uint32_t count, uint32_t& delivered) {
  int bad = 0;
  while (count > 0) {
    const int want = static_cast<int>(std::min<uint32_t>(count, 1u << 30));
    int link = s->link;
    const long n = ov_read(&s->vorbis_file, reinterpret_cast<char*>(buffer), want, 0, 2, 1, &link);
    s->link = link;
    if (n > 0) {
      bad = 0;
      delivered += static_cast<uint32_t>(n);
      buffer += n;
      count -= static_cast<uint32_t>(n);
    } else if (n == 0 || ++bad >= kMaxBadReads) {
      break;
    }
  }
  std::memset(buffer, 0, count);
}

// Decodes the next block whenever block_left runs out. An odd count ends in a zero byte: 5 bytes
// hold two samples and one byte of silence.
void ReadAdpcm(SoundSource* s, uint8_t* buffer, uint32_t count, uint32_t& delivered) {
  uint32_t i = 0;
  for (; i + 2 <= count; i += 2) {
    if (s->block_left <= 0 && !DecodeAdpcmBlock(s)) break;
    const uint32_t at = s->block_bytes - static_cast<uint32_t>(s->block_left);
    const uint16_t v = static_cast<uint16_t>(s->block_buffer[at / 2]);
    buffer[i] = static_cast<uint8_t>(v & 0xFF);
    buffer[i + 1] = static_cast<uint8_t>(v >> 8);
    s->read_pos += 2;
    delivered += 2;
    s->block_left -= 2;
  }
  std::memset(buffer + i, 0, count - i);
}

void ReadPcm(SoundSource* s, uint8_t* buffer, uint32_t count, uint32_t& delivered) {
  // Comparing first keeps the unsigned subtraction from wrapping when a seek went beyond the data.
  const uint32_t n = s->read_pos >= s->size ? 0 : std::min(s->size - s->read_pos, count);
  if (n) std::memcpy(buffer, s->file_data.get() + s->cursor + s->read_pos, n);
  s->read_pos += n;
  delivered = n;
  // 8-bit WAVE samples are unsigned around 128, so zero bytes would not be silence there.
  std::memset(buffer + n, s->format.bits == 8 ? 128 : 0, count - n);
}

}  // namespace

int OpenSoundSource(const char* path, SoundSource* source) {
  if (!path || !source) return 0;
  std::unique_ptr<uint8_t[]> image;
  uint32_t size = 0;
  if (!ReadWholeFile(path, image, size)) return 0;
  return OpenSoundSourceImage(std::move(image), size, source);
}

// Takes the image over even when opening fails; the reset then frees it and leaves the source
// closed.
int OpenSoundSourceImage(std::unique_ptr<uint8_t[]> image, uint32_t size, SoundSource* source) {
  if (!image || !source) return 0;
  source->file_data = std::move(image);
  source->file_size = size;
  const bool ogg = size >= 4 && std::memcmp(source->file_data.get(), "OggS", 4) == 0;
  if (ogg ? OpenOgg(source) : OpenWave(source)) return 1;
  *source = SoundSource{};
  return 0;
}

int CloseSoundSource(SoundSource* source) {
  if (!source) return 0;
  // The decoder must be cleared before the reset below overwrites its state and frees the image.
  if (source->is_ogg) ov_clear(&source->vorbis_file);
  *source = SoundSource{};
  return 1;
}

// Answers 1 even at the end of the data, so a caller recognises the end by `delivered` being less
// than `count`.
int ReadSoundSource(SoundSource* source, uint8_t* buffer, uint32_t count, uint32_t* delivered) {
  if (!source || !buffer) return 0;
  uint32_t real = 0;
  if (source->is_ogg) {
    ReadOgg(source, buffer, count, real);
  } else if (!source->file_data) {
    std::memset(buffer, 0, count);
  } else if (source->format.tag == kWaveFormatMsAdpcm) {
    ReadAdpcm(source, buffer, count, real);
  } else {
    ReadPcm(source, buffer, count, real);
  }
  if (delivered) *delivered = real;
  return 1;
}

// Decodes the block that holds read_pos. With 1000 decoded and 256 stored bytes per block,
// read_pos 2500 selects block 2 at offset 512 and leaves 500 bytes, so reading resumes in
// mid-block.
int DecodeAdpcmBlock(SoundSource* s) {
  if (!s || !s->file_data || !s->block_bytes) return 0;
  const WaveFormat& f = s->format;
  const uint64_t offset = uint64_t{s->read_pos / s->block_bytes} * f.block_align;
  // An incomplete last block counts as the end, which matches the whole blocks counted by
  // SourceDecodedBytes.
  if (offset + f.block_align > s->size) return 0;
  const AdpcmLayout layout{f.channels, f.block_align, f.samples_per_block, f.coefficients.data(),
                           static_cast<uint32_t>(f.coefficients.size() / 2)};
  // A block whose predictor has no coefficient pair ends the data like a
  // block beyond the end.
  if (!DecodeMsAdpcm(layout, s->file_data.get() + s->cursor + offset,
                     s->block_buffer.data()))
    return 0;
  s->block_left = static_cast<int32_t>(s->block_bytes - s->read_pos % s->block_bytes);
  return 1;
}

PcmFormat SourcePcmFormat(const SoundSource& s) {
  PcmFormat f;
  if (s.is_ogg || s.format.tag == kWaveFormatMsAdpcm) {
    f.channels = s.is_ogg ? s.channels : s.format.channels;
    f.rate = s.is_ogg ? static_cast<uint32_t>(s.rate) : s.format.rate;
    f.bits = 16;
    f.block_align = static_cast<uint16_t>(f.channels * 2);
    f.avg_bytes = f.rate * f.block_align;
    return f;
  }
  f.tag = s.format.tag;
  f.channels = s.format.channels;
  f.rate = s.format.rate;
  f.avg_bytes = s.format.avg_bytes;
  f.block_align = s.format.block_align;
  f.bits = s.format.bits;
  return f;
}

uint32_t SourceFrameBytes(const SoundSource& s) {
  if (s.is_ogg) return uint32_t{s.channels} * 2;
  if (s.format.tag == kWaveFormatMsAdpcm) return uint32_t{s.format.channels} * 2;
  return uint32_t{s.format.channels} * s.format.bits / 8;
}

uint64_t SourceDecodedBytes(const SoundSource& s) {
  if (s.is_ogg) return uint64_t{static_cast<uint32_t>(s.frames)} * s.channels * 2;
  if (s.format.tag == kWaveFormatMsAdpcm)
    return s.format.block_align ? uint64_t{s.size / s.format.block_align} * s.block_bytes : 0;
  return s.size;
}

// Ogg rounds down to a whole frame: byte 1002 in stereo is frame 250. WAVE takes the position as
// given, so the caller has to keep it on a frame boundary.
void SeekSoundSource(SoundSource* s, uint32_t byte_position) {
  if (s->is_ogg) {
    const uint32_t frame_bytes = uint32_t{s->channels} * 2;
    ov_pcm_seek(&s->vorbis_file, frame_bytes ? byte_position / frame_bytes : 0);
    return;
  }
  s->read_pos = byte_position;
  // Drops the decoded block, as the next ADPCM read would otherwise continue with samples from the
  // old position.
  s->block_left = 0;
}

size_t SoundMemRead(void* destination, size_t item_size, size_t items, void* source) {
  SoundSource* s = static_cast<SoundSource*>(source);
  if (!s || !s->file_data || !item_size) return 0;
  const size_t left = s->size - std::min(s->cursor, s->size);
  const size_t n = std::min(item_size * items, left);
  std::memcpy(destination, s->file_data.get() + s->cursor, n);
  s->cursor += static_cast<uint32_t>(n);
  return n / item_size;
}

// Follows fseek's whence values 0, 1 and 2. A target outside the image fails without moving the
// cursor, while one exactly at the end is allowed.
int SoundMemSeek(void* source, ogg_int64_t offset, int whence) {
  SoundSource* s = static_cast<SoundSource*>(source);
  if (!s || !s->file_data) return -1;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{s->cursor} + static_cast<int32_t>(offset); break;
    case 2: target = int64_t{s->size} + offset; break;
    default: return 0;
  }
  if (target < 0 || target > int64_t{s->size}) return -1;
  s->cursor = static_cast<uint32_t>(target);
  return 0;
}

// Frees nothing, because the image belongs to the source and goes with its reset.
int SoundMemClose(void* source) {
  const SoundSource* s = static_cast<SoundSource*>(source);
  return s && s->file_data ? 0 : -1;
}

long SoundMemTell(void* source) {
  const SoundSource* s = static_cast<SoundSource*>(source);
  return s && s->file_data ? static_cast<long>(s->cursor) : -1;
}

}  // namespace qelm
