/*
 * Keeps the table of sound slots and takes each sound through load, play, pause and free. A static
 * sound is decoded whole into its buffer at load, while a streamed one keeps its source open and
 * has a thread that refills its two-second ring buffer half by half. Calls that may address all
 * slots pass a per-slot worker to ForEachSoundSlot. InitDirectSound must succeed before a load,
 * and a stream's thread must be joined before its buffer or source is replaced. Refills hold the
 * slot's lock, which callers that move the source must take too.
 */
#include "media/sound_slots.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/error_box.h"
#include "media/mixer.h"
#include "platform/sdl_audio.h"

namespace qelm {

namespace {

// The slot table. At exit any stream thread still running is ended so that
// no thread outlives its slot.
struct SlotTable {
  SoundSlot slots[kSoundSlots];
  // The slots are destroyed after this body, and destroying a std::thread that is still joinable
  // would terminate the program.
  ~SlotTable() {
    for (SoundSlot& s : slots)
      if (s.thread.joinable()) {
        s.stop_request = 1;
        s.thread.join();
      }
  }
};
SlotTable g_table;
SoundSlot (&g_slots)[kSoundSlots] = g_table.slots;
bool g_device = false;
int32_t g_primary_format = 7;

// Half a stream buffer lasts about a second, so a poll every 10 ms notices the change of half
// early.
constexpr uint32_t kStreamPollMs = 10;
// Rewinds of a looping stream that found no data, in a row, after which the
// refill leaves the rest of its half silent.
constexpr int kMaxEmptyRewinds = 2;

void CreateBufferFailed() { ErrorBox(1, "DirectSound::CreateSoundBuffer に失敗しました。"); }

// Back to the state of a fresh load: every field zero. The stream thread
// must have ended and the source be closed.
void ClearSlot(SoundSlot& s) {
  std::memset(s.name, 0, sizeof s.name);
  s.play_looping = s.pause_count = 0;
  s.buffer.reset();
  s.buffer_flags = s.buffer_bytes = 0;
  s.is_stream = 0;
  s.stop_request = 0;
  s.end_reached = s.loop = 0;
  s.written = 0;
  CloseSoundSource(&s.source);
  s.effect_bits = 0;
  std::memset(s.effect_params, 0, sizeof s.effect_params);
}

// The caller must not hold the slot's lock: the thread may be waiting for it inside a refill, and
// the join would never return.
void EndStreamThread(SoundSlot& s) {
  if (!s.thread.joinable()) return;
  s.stop_request = 1;
  s.thread.join();
  // Left at 1, the flag would end the slot's next stream thread at its first test.
  s.stop_request = 0;
}

bool IsPlaying(const SoundSlot& s) { return s.buffer && (s.buffer->Status() & kBufferPlaying); }

void SoundStreamThread(SoundSlot* s) {
  // StartSoundStream has already filled the lower half, so the upper one is due first. The flag
  // then alternates, so that each half is refilled once per pass, always while the cursor is in
  // the other.
  bool upper_due = true;
  const uint32_t half = s->buffer_bytes / 2;
  while (!s->stop_request.load()) {
    const uint32_t cursor = s->buffer->PlayCursor();
    if (cursor < half && upper_due) {
      RefillStreamHalf(s, 1);
      upper_due = false;
    } else if (cursor >= half && !upper_due) {
      RefillStreamHalf(s, 0);
      upper_due = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kStreamPollMs));
  }
}

// Leaves a stream's thread running; it polls on until the sound is freed or started again. A
// paused sound is not playing, so it keeps its pause count.
int StopOne(uint32_t n) {
  SoundSlot& s = g_slots[n];
  if (!IsPlaying(s)) return 1;
  s.buffer->Stop();
  return s.buffer->SetPosition(0) ? 1 : 0;
}

// Pauses nest: two pauses of a playing sound bring the count to 2, the first replay lowers it to 1
// and only the second resumes. A sound that was not playing gets no count, so a replay does not
// start it.
int PauseOne(uint32_t n) {
  SoundSlot& s = g_slots[n];
  if (s.pause_count > 0) ++s.pause_count;
  if (!IsPlaying(s)) return 1;
  s.pause_count = 1;
  s.buffer->Stop();
  return 1;
}

int ReplayOne(uint32_t n) {
  SoundSlot& s = g_slots[n];
  if (s.pause_count == 0) return 1;
  if (--s.pause_count > 0) return 1;
  if (!s.buffer) return 0;
  s.buffer->Play(s.play_looping != 0);
  return 1;
}

int FreeOne(uint32_t n) {
  SoundSlot& s = g_slots[n];
  if (s.is_stream) return FreeStreamSound(s);
  if (!s.buffer) return 1;
  StopOne(n);
  ClearSlot(s);
  return 1;
}

}  // namespace

// The remainder keeps any number inside the table; callers that must reject a bad slot test the
// range themselves.
SoundSlot& GetSoundSlot(uint32_t slot) { return g_slots[slot % kSoundSlots]; }
bool SoundDeviceReady() { return g_device; }
int32_t SoundPrimaryFormat() { return g_primary_format; }

// A call for all slots ends at the first worker that does not return 1, and later slots stay
// untouched.
int ForEachSoundSlot(uint32_t slot, int (*one)(uint32_t)) {
  if (slot == kAllSoundSlots) {
    for (uint32_t n = 0; n < kSoundSlots; ++n)
      if (one(n) != 1) return 0;
    return 1;
  }
  return slot < kSoundSlots ? one(slot) : 0;
}

int InitDirectSound() {
  if (g_device) return 1;
  if (!StartAudio()) return 0;
  if (!OpenMixerOutput()) {
    ErrorBox(1, "DirectSound の初期化に失敗しました。");
    return 0;
  }
  // The mixer always runs at its own format: the primary format word stays
  // as configured and is only reported.
  g_device = true;
  return 1;
}

int ReleaseDirectSound() {
  // Freeing first joins the stream threads, so none is refilling a buffer when the output closes.
  SoundFree(kAllSoundSlots);
  if (g_device) {
    CloseMixerOutput();
    g_device = false;
  }
  return 1;
}

int SoundLoad(uint32_t slot, const char* path, int stream) {
  if (slot >= kSoundSlots) return 0;
  // The old sound goes before the new one is tried, so a failed load leaves the slot empty. This
  // also ends the stream thread, as ClearSlot requires.
  SoundFree(slot);
  return stream ? LoadStreamSound(g_slots[slot], path) : LoadStaticSound(g_slots[slot], path);
}

int LoadStaticSound(SoundSlot& slot, const char* path) {
  if (!g_device || !path || !*path || std::strlen(path) >= kSoundNameBytes) return 0;
  ClearSlot(slot);
  SoundSource temp;
  if (!OpenSoundSource(path, &temp)) return 0;
  const PcmFormat format = SourcePcmFormat(temp);
  const uint64_t decoded = SourceDecodedBytes(temp);
  // A length over the limit becomes one byte more than the limit instead of being cut to 32 bits,
  // where 4294967396 would pass as 100.
  const uint32_t bytes = decoded > kBufferMaxBytes ? kBufferMaxBytes + 1 : static_cast<uint32_t>(decoded);
  BufferError error;
  uint32_t flags = kBufferFlagsWithEffects;
  auto buffer = CreateSoundBuffer(format, bytes, flags, &error);
  // A sound too short for an effects buffer gets a second try with plain flags. The flags that
  // worked are kept, as ApplySoundEffects tests them.
  if (error == BufferError::kBufferTooSmall) {
    flags = kBufferFlagsPlain;
    buffer = CreateSoundBuffer(format, bytes, flags, &error);
  }
  if (!buffer) {
    CreateBufferFailed();
    CloseSoundSource(&temp);
    return 0;
  }
  std::vector<uint8_t> data(bytes);
  ReadSoundSource(&temp, data.data(), bytes, nullptr);
  buffer->Write(0, data.data(), bytes);
  CloseSoundSource(&temp);
  slot.buffer = std::move(buffer);
  slot.buffer_flags = flags;
  std::strcpy(slot.name, path);
  slot.is_stream = 0;
  return 1;
}

int LoadStreamSound(SoundSlot& slot, const char* path) {
  if (!g_device || !path || std::strlen(path) >= kSoundNameBytes) return 0;
  ClearSlot(slot);
  if (!OpenSoundSource(path, &slot.source)) return 0;
  const PcmFormat format = SourcePcmFormat(slot.source);
  // Two seconds of sound: 352800 bytes at 176400 bytes per second, so each half holds one second.
  const uint64_t bytes = 2 * uint64_t{format.avg_bytes};
  BufferError error;
  auto buffer = CreateSoundBuffer(format, bytes > kBufferMaxBytes ? 0 : static_cast<uint32_t>(bytes),
                                  kBufferFlagsWithEffects, &error);
  if (!buffer) {
    CreateBufferFailed();
    CloseSoundSource(&slot.source);
    return 0;
  }
  slot.buffer = std::move(buffer);
  slot.buffer_bytes = static_cast<uint32_t>(bytes);
  slot.buffer_flags = kBufferFlagsWithEffects;
  std::strcpy(slot.name, path);
  slot.is_stream = 1;
  return 1;
}

int SoundFree(uint32_t slot) { return ForEachSoundSlot(slot, FreeOne); }

int FreeStreamSound(SoundSlot& s) {
  if (s.buffer) {
    s.buffer->Stop();
    s.buffer->SetVolume(kSilentAttenuation);
  }
  // The thread uses the buffer without a lock, so it must be gone before ClearSlot resets it.
  if (s.thread.joinable()) {
    s.pause_count = 0;
    EndStreamThread(s);
  }
  ClearSlot(s);
  return 1;
}

int SoundPlay(uint32_t slot, int32_t loop) {
  if (slot >= kSoundSlots) return 0;
  SoundSlot& s = g_slots[slot];
  s.pause_count = 0;
  s.play_looping = loop;
  if (!s.buffer) return 0;
  if (s.is_stream) return StartSoundStream(slot, loop);
  s.buffer->Stop();
  s.buffer->SetPosition(0);
  ApplySoundEffects(slot);
  s.buffer->Play(loop != 0);
  if (s.buffer->Status() & kBufferLost) return RestoreSound(slot);
  return 1;
}

int StartSoundStream(uint32_t slot, int32_t loop) {
  SoundSlot& s = g_slots[slot % kSoundSlots];
  if (!s.buffer || !s.source.file_data) return 0;
  s.pause_count = 0;
  s.buffer->Stop();
  // Assigning a new thread over a joinable one would terminate the program, and the old one could
  // still refill during the rewind.
  EndStreamThread(s);
  s.buffer->SetPosition(0);
  ApplySoundEffects(slot);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // The ring buffer itself must loop even for a sound played once, and ReplayOne resumes with
    // this value. Whether the sound repeats is held in loop.
    s.play_looping = 1;
    s.end_reached = 0;
    s.loop = loop;
    s.written = 0;
    s.source.read_pos = 0;
    s.source.block_left = 0;
    if (s.source.is_ogg) ov_pcm_seek(&s.source.vorbis_file, 0);
  }
  // Outside the block above because the refill takes the same non-recursive lock. Filling the
  // lower half before Play gives the cursor data from the start.
  RefillStreamHalf(&s, 0);
  s.buffer->Play(true);
  s.thread = std::thread(SoundStreamThread, &s);
  return 1;
}

int RefillStreamHalf(SoundSlot* s, int half) {
  if (!s || !s->buffer) return 0;
  std::lock_guard<std::mutex> hold(s->lock);
  // The end was found by the previous refill, which left its half silent. The cursor has now moved
  // into that half, so the last data has been played.
  if (s->end_reached) s->buffer->Stop();
  const uint32_t h = s->buffer_bytes / 2;
  std::vector<uint8_t> region(h);
  uint32_t at = 0;
  int empty_rewinds = 0;
  while (at < h) {
    uint32_t got = 0;
    ReadSoundSource(&s->source, region.data() + at, h - at, &got);
    // Counts decoded bytes only, not the silence after them; SoundGetPosition relies on this.
    s->written += got;
    if (got == h - at) break;
    if (!s->loop) {
      if (got == 0) s->end_reached = 1;
      break;
    }
    // One empty read is normal when the source ended exactly at the last refill. With a limit of
    // 2, the third in a row gives up, so an empty loop section cannot hang the thread.
    empty_rewinds = got == 0 ? empty_rewinds + 1 : 0;
    if (empty_rewinds > kMaxEmptyRewinds) break;
    // With a half of 1000 bytes and 300 left in the source, the first read gives 300; after the
    // rewind the next asks for the other 700.
    at += got;
    SeekSoundSource(&s->source, s->source.loop_start);
  }
  s->buffer->Write(static_cast<uint32_t>(half) * h, region.data(), h);
  return 1;
}

int SoundStop(uint32_t slot) { return ForEachSoundSlot(slot, StopOne); }
int SoundPause(uint32_t slot) { return ForEachSoundSlot(slot, PauseOne); }
int SoundReplay(uint32_t slot) { return ForEachSoundSlot(slot, ReplayOne); }

int SoundIsPlaying(uint32_t slot) { return slot < kSoundSlots && IsPlaying(g_slots[slot]) ? 1 : 0; }

int RestoreSound(uint32_t slot) {
  if (slot >= kSoundSlots) return 0;
  SoundSlot& s = g_slots[slot];
  if (s.is_stream) return 1;
  if (s.name[0] && s.buffer && !(s.buffer->Status() & kBufferLost)) return 1;
  // LoadStaticSound clears the slot, name included, before it opens the path, so it needs a copy.
  char name[kSoundNameBytes];
  std::memcpy(name, s.name, sizeof name);
  s.buffer.reset();
  return LoadStaticSound(s, name);
}

}  // namespace qelm
