// Per-slot controls: volume and pan curves, loop point, position, length,
// the comment text of Ogg Vorbis files and the effect selection.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/error_box.h"
#include "media/sound_slots.h"
#include "vm/script_memory.h"

namespace qelm {

namespace {

constexpr uint32_t kTextBytes = 256;

// The range test must come first: GetSoundSlot wraps its argument, so a number past the table
// would land on another slot. Null also stands for a slot without a buffer.
SoundSlot* LoadedSlot(uint32_t slot) {
  if (slot >= kSoundSlots) return nullptr;
  SoundSlot& s = GetSoundSlot(slot);
  return s.buffer ? &s : nullptr;
}

// A slot with a buffer and an open source (a streamed slot).
SoundSlot* StreamSlot(uint32_t slot) {
  SoundSlot* s = LoadedSlot(slot);
  return s && s->source.file_data ? s : nullptr;
}

// Ogg sources keep their rate apart from the wave format record, so rates are read through here.
uint32_t SourceRate(const SoundSource& src) { return src.is_ogg ? static_cast<uint32_t>(src.rate) : src.format.rate; }

// A time in ms as a decoded byte position, whole frames.
uint64_t MsToBytes(const SoundSource& src, uint32_t ms) {
  // The product is formed in 64 bits before the division. With 4-byte frames at 44100 Hz, 3 ms
  // gives 529 bytes, cut to 528 so that a read never starts inside a frame. A frame size of 0
  // gives 0 instead of a division by zero.
  const uint64_t f = SourceFrameBytes(src);
  const uint64_t b = f * SourceRate(src) * ms / 1000;
  return f ? b - b % f : 0;
}

// ForEachSoundSlot passes its worker nothing but a slot number, so the value to set travels in
// these two globals. They must be written before the loop starts.
int32_t g_volume_to_set = 0;
int32_t g_pan_to_set = 0;

int SetVolumeOne(uint32_t n) {
  SoundSlot& s = GetSoundSlot(n);
  // An empty slot counts as done; a 0 here would end a call for all slots at the first gap.
  if (!s.buffer) return 1;
  return s.buffer->SetVolume(g_volume_to_set) ? 1 : 0;
}

int SetPanOne(uint32_t n) {
  SoundSlot& s = GetSoundSlot(n);
  if (!s.buffer) return 1;
  return s.buffer->SetPan(g_pan_to_set) ? 1 : 0;
}

// The order of the effects in a chain, whatever the order in which the script selected them.
constexpr EffectKind kEffectOrder[kEffectKinds] = {EffectKind::kChorus,  EffectKind::kCompressor, EffectKind::kDistortion,
                                                   EffectKind::kEcho,    EffectKind::kFlanger,    EffectKind::kGargle,
                                                   EffectKind::kParamEq, EffectKind::kReverb};

}  // namespace

// Maps a level of 0 to 1 to the buffer's attenuation, 1000 units for each halving: 0.5 has the
// logarithm -0.30103, times 3322 is -1000.02, cut to -1000. Levels up to 0.002 count as silence,
// which also keeps 0 away from the logarithm.
int32_t LinearToAttenuation(float x) {
  if (x <= 0.002f) return kSilentAttenuation;
  const float l = static_cast<float>(std::log10(static_cast<double>(x)));
  return static_cast<int32_t>(static_cast<double>(l) * 3322.0);
}

// The inverse curve: -1000 / 33.22 / 100 is -0.30102, and 10 to that power is about 0.50001.
// Values below -9999 give exact silence.
float AttenuationToLinear(int32_t a) {
  if (a < -9999) return 0.0f;
  const float e = static_cast<float>(static_cast<double>(a) / static_cast<double>(33.22f) / 100.0);
  return static_cast<float>(std::pow(10.0, static_cast<double>(e)));
}

int SoundSetVolume(uint32_t slot, int32_t volume) {
  const int32_t v = volume < 0 ? 0 : volume > 100 ? 100 : volume;
  g_volume_to_set = LinearToAttenuation(static_cast<float>(v) / 100.0f);
  return ForEachSoundSlot(slot, SetVolumeOne);
}

int SoundGetVolume(uint32_t slot) {
  SoundSlot* s = LoadedSlot(slot);
  if (!s) return 0;
  if (!(s->buffer->Flags() & kBufferVolumeControl)) {
    ErrorBox(1, "DirectSoundBuffer::GetVolume に失敗しました。");
    return 0;
  }
  // The cast cuts off the fraction: an attenuation of -1000 gives 50.0007 and is reported as 50.
  return static_cast<int>(static_cast<double>(AttenuationToLinear(s->buffer->Volume())) * 100.0);
}

// Pan uses the volume curve on the side that gets quieter: 50 leaves a level of 0.5, so -1000, and
// the sign is flipped for a positive pan. A pan of 0 has level 1 and attenuation 0.
int SoundSetPan(uint32_t slot, int32_t pan) {
  const int32_t c = pan < -100 ? -100 : pan > 100 ? 100 : pan;
  // The level is worked out at double precision and rounded to single only
  // as the curve's argument: rounding the quotient on its own first moves
  // some pans (90) by one step.
  int32_t d = LinearToAttenuation(static_cast<float>(1.0 - std::abs(c) / 100.0));
  if (pan > 0) d = -d;
  g_pan_to_set = d;
  return ForEachSoundSlot(slot, SetPanOne);
}

int SoundGetPan(uint32_t slot) {
  SoundSlot* s = LoadedSlot(slot);
  if (!s) return 0;
  if (!(s->buffer->Flags() & kBufferPanControl)) {
    ErrorBox(1, "DirectSoundBuffer::GetPan に失敗しました。");
    return 0;
  }
  const int32_t d = s->buffer->Pan();
  // 1 - level is taken exactly (a single-precision difference rounds 0.98999
  // up to 0.99 and reads a pan of 99 back as 99 instead of 98).
  const double rest = 1.0 - static_cast<double>(AttenuationToLinear(-std::abs(d)));
  // Cutting off the fraction can lose a step: a pan of 50 is held as 1000, whose level 0.5000075
  // leaves 49.99925, read back as 49.
  const int p = static_cast<int>(rest * 100.0);
  return d < 0 ? -p : p;
}

int SoundSetLoop(uint32_t slot, uint32_t ms) {
  SoundSlot* s = StreamSlot(slot);
  if (!s || !s->is_stream) return 0;
  // The stream thread reads loop_start under this lock while it refills.
  std::lock_guard<std::mutex> hold(s->lock);
  const uint64_t b = MsToBytes(s->source, ms);
  // A loop point at or past the decoded end leaves the old one in place, yet the call still
  // returns 1.
  if (b < SourceDecodedBytes(s->source)) s->source.loop_start = static_cast<uint32_t>(b);
  return 1;
}

int SoundSetPosition(uint32_t slot, uint32_t ms) {
  SoundSlot* s = StreamSlot(slot);
  // Refused while the buffer plays. StartSoundStream rewinds the source to 0, so a position set
  // here matters to a paused sound that SoundReplay takes up again.
  if (!s || (s->buffer->Status() & kBufferPlaying)) return 0;
  std::lock_guard<std::mutex> hold(s->lock);
  SoundSource& src = s->source;
  if (src.is_ogg) {
    const uint64_t frame = uint64_t{SourceRate(src)} * ms / 1000;
    if (frame < static_cast<uint64_t>(src.frames)) ov_pcm_seek(&src.vorbis_file, static_cast<ogg_int64_t>(frame));
    return 1;
  }
  const uint64_t b = MsToBytes(src, ms);
  if (b < SourceDecodedBytes(src)) {
    src.read_pos = static_cast<uint32_t>(b);
    src.block_left = 0;
  }
  return 1;
}

int SoundGetPosition(uint32_t slot) {
  SoundSlot* s = StreamSlot(slot);
  if (!s || !(s->buffer->Status() & kBufferPlaying) || !s->buffer_bytes) return 0;
  const PcmFormat& f = s->buffer->Format();
  const uint32_t cursor = s->buffer->PlayCursor();
  std::lock_guard<std::mutex> hold(s->lock);
  // Finds what is heard by taking the bytes still unplayed from the bytes decoded so far. With a
  // buffer of 352800 bytes, written 352800 and cursor 88200, the difference is -88200, plus the
  // buffer size 264600, so p is 88200. At 176.4 bytes per ms that is 500 ms.
  int64_t unplayed = int64_t{s->written % s->buffer_bytes} - cursor;
  if (unplayed <= 0) unplayed += s->buffer_bytes;
  uint32_t p = s->written - static_cast<uint32_t>(unplayed);
  const uint64_t length = SourceDecodedBytes(s->source);
  const uint32_t loop_start = s->source.loop_start;
  // A loop section of no length (an unknown length among them) does not
  // wrap the position.
  if (p >= length && length > loop_start)
    p = static_cast<uint32_t>(loop_start + (p - loop_start) % (length - loop_start));
  const double bytes_per_ms = static_cast<double>(f.channels) * f.bits / 8 * f.rate / 1000;
  return static_cast<int>(static_cast<double>(p) / bytes_per_ms);
}

int SoundGetLength(uint32_t slot) {
  SoundSlot* s = StreamSlot(slot);
  if (!s) return 0;
  const SoundSource& src = s->source;
  const uint64_t rate = SourceRate(src);
  if (!rate) return 0;
  if (src.is_ogg) return static_cast<int>(uint64_t{static_cast<uint32_t>(src.frames)} * 1000 / rate);
  const WaveFormat& f = src.format;
  // An ADPCM block holds a fixed number of samples, so length follows from whole blocks; a partial
  // last block is not counted.
  if (f.tag == kWaveFormatMsAdpcm && f.block_align)
    return static_cast<int>(uint64_t{src.size / f.block_align} * f.samples_per_block * 1000 / rate);
  const uint32_t frame = uint32_t{f.channels} * f.bits / 8;
  if (f.tag == kWaveFormatPcm && frame) return static_cast<int>(uint64_t{src.size / frame} * 1000 / rate);
  return 0;
}

int SoundGetText(uint32_t slot, uint32_t buffer) {
  SoundSlot* s = StreamSlot(slot);
  if (!s || !buffer) return 0;
  // Writing the terminator first leaves the script an empty string on each later return of 0, and
  // shows early whether the address can be written.
  if (!Mem().Write8(buffer, 0)) return 0;
  if (!s->source.is_ogg) return 0;
  std::lock_guard<std::mutex> hold(s->lock);
  const vorbis_comment* vc = ov_comment(&s->source.vorbis_file, -1);
  if (!vc) return 0;
  for (int i = 0; i < vc->comments; ++i) {
    const char* text = vc->user_comments[i];
    const uint32_t length = static_cast<uint32_t>(vc->comment_lengths[i]);
    // The first entry that starts with exactly COMMENT= in capitals is taken. Its length comes
    // from the comment record, not from a terminator.
    if (!text || length < 8 || std::memcmp(text, "COMMENT=", 8) != 0) continue;
    // At most 255 bytes of text plus the terminator are written, so the script's buffer needs room
    // for 256.
    const uint32_t n = std::min<uint32_t>(length - 8, kTextBytes - 1);
    char out[kTextBytes] = {};
    std::memcpy(out, text + 8, n);
    return Mem().WriteRaw(buffer, out, n + 1) ? 1 : 0;
  }
  return 0;
}

int SoundSetEffect(EffectKind kind, uint32_t slot, uint32_t block) {
  SoundSlot* s = LoadedSlot(slot);
  if (!s) return 0;
  const uint32_t k = static_cast<uint32_t>(kind);
  // Address 0 deselects the effect but keeps its stored parameters. Either change is heard only
  // after ApplySoundEffects, which runs at the next play.
  if (!block) {
    s->effect_bits &= ~(1u << k);
    return 1;
  }
  // The record is read into a zeroed local first: a failed read leaves the slot as it was, and the
  // words a shorter record lacks become 0.
  uint32_t words[kMaxEffectWords] = {};
  if (!Mem().ReadRaw(block, words, EffectWordCount(kind) * 4)) return 0;
  std::memcpy(s->effect_params[k], words, sizeof words);
  s->effect_bits |= 1u << k;
  return 1;
}

// Builds the chain from the selection bits: with echo (bit 3) and gargle (bit 5) set, effect_bits
// is 40 and the chain is echo, gargle. SoundPlay and StartSoundStream ignore the result, so a
// sound whose effects fail still plays.
int ApplySoundEffects(uint32_t slot) {
  SoundSlot* s = LoadedSlot(slot);
  if (!s || !(s->buffer_flags & kBufferEffectsControl)) return 0;
  EffectKind chain[kEffectKinds];
  uint32_t count = 0;
  for (EffectKind kind : kEffectOrder)
    if (s->effect_bits & (1u << static_cast<uint32_t>(kind))) chain[count++] = kind;
  // With no effect selected the chain of an earlier play is removed.
  if (!s->buffer->SetEffects(chain, count)) return 0;
  // Parameters can be set only once SetEffects has put the chain in place.
  for (uint32_t i = 0; i < count; ++i)
    if (!s->buffer->SetEffectParameters(chain[i], 0, s->effect_params[static_cast<uint32_t>(chain[i])])) return 0;
  return 1;
}

}  // namespace qelm
