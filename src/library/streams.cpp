// The stream builtins fopen .. fputs, with the text and binary modes of the
// titles' platform: in text mode CR LF reads as LF, Ctrl-Z ends what can be
// read, and LF is written as CR LF. Scripts hold streams as tokens.
#include <cstdio>
#include <memory>
#include <string>

#include "core/title_path.h"
#include "library/general_families.h"
#include "library/general_run.h"
#include "library/host_tokens.h"
#include "library/plain_file.h"
#include "library/script_text.h"

namespace qelm {

namespace {

constexpr int kCtrlZ = 0x1A;

class Stream {
 public:
  Stream(std::FILE* file, bool text) : file_(file), text_(text) {}
  ~Stream() {
    if (file_) std::fclose(file_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int Close() {
    const int r = std::fclose(file_);
    file_ = nullptr;
    return r == 0 ? 0 : -1;
  }

  // The next byte as the mode reads it, or EOF.
  int Get() {
    Switch(kReading);
    if (ended_) return EOF;
    int c = std::getc(file_);
    if (!text_) return c;
    if (c == kCtrlZ) {
      std::ungetc(c, file_);
      ended_ = true;
      return EOF;
    }
    if (c == '\r') {
      const int next = std::getc(file_);
      if (next == '\n') return '\n';
      if (next != EOF) std::ungetc(next, file_);
    }
    return c;
  }

  size_t Read(uint8_t* buffer, size_t bytes) {
    if (!text_) {
      Switch(kReading);
      return std::fread(buffer, 1, bytes, file_);
    }
    size_t n = 0;
    for (int c; n < bytes && (c = Get()) != EOF;) buffer[n++] = static_cast<uint8_t>(c);
    return n;
  }

  // Bytes of the caller written out; in text mode each LF goes as CR LF.
  size_t Write(const uint8_t* data, size_t bytes) {
    Switch(kWriting);
    if (!text_) return std::fwrite(data, 1, bytes, file_);
    size_t n = 0;
    for (; n < bytes; ++n) {
      if (data[n] == '\n' && std::putc('\r', file_) == EOF) break;
      if (std::putc(data[n], file_) == EOF) break;
    }
    return n;
  }

  int Seek(int32_t offset, int origin) {
    static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2 || std::fseek(file_, offset, kOrigins[origin]) != 0) return -1;
    ended_ = false;
    last_ = kNone;
    return 0;
  }

  int32_t Tell() {
    const long pos = std::ftell(file_);
    return (pos < 0 || pos > INT32_MAX) ? -1 : static_cast<int32_t>(pos);
  }

 private:
  enum Direction { kNone, kReading, kWriting };
  // A stream opened for update needs a seek between reading and writing.
  void Switch(Direction to) {
    if (last_ != kNone && last_ != to) std::fseek(file_, 0, SEEK_CUR);
    if (to == kWriting) ended_ = false;
    last_ = to;
  }

  std::FILE* file_;
  bool text_;
  bool ended_ = false;  // a Ctrl-Z was met in text mode
  Direction last_ = kNone;
};

TokenTable<Stream> g_streams(0x53000001);

// The host mode of the mode text: "r", "w" or "a", then "+", "b" or "t" in
// any order; text mode unless "b" is given. Empty for a mode that is not.
std::string HostMode(std::string_view mode, bool& text) {
  if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return "";
  bool update = false, binary = false;
  for (char c : mode.substr(1)) {
    if (c == '+') update = true;
    else if (c == 'b') binary = true;
    else if (c == 't') binary = false;
  }
  text = !binary;
  return std::string(1, mode[0]) + (update ? "+" : "") + "b";
}

Stream* StreamOf(uint32_t token) { return g_streams.Find(token); }

// The items of size bytes that fit a buffer: false for a negative size or
// count and for a buffer outside script memory.
uint8_t* ItemBuffer(const BuiltinArgs& a, uint64_t& bytes) {
  const int32_t size = a.I(1), count = a.I(2);
  if (size <= 0 || count <= 0) return nullptr;
  bytes = uint64_t(size) * uint64_t(count);
  return Mem().Span(a.U(0), bytes);
}

uint32_t FOpen(const BuiltinArgs& a) {
  const auto path = ScriptText(a.U(0));
  const auto mode = ScriptText(a.U(1));
  if (!path || !mode) return 0;
  bool text = true;
  const std::string host_mode = HostMode(*mode, text);
  if (host_mode.empty()) return 0;
  std::FILE* file = OpenPlainFile(ResolveTitlePath(*path), host_mode.c_str());
  return file ? g_streams.Add(std::make_unique<Stream>(file, text)) : 0;
}

uint32_t FClose(const BuiltinArgs& a) {
  std::unique_ptr<Stream> stream = g_streams.Take(a.U(0));
  return static_cast<uint32_t>(stream ? stream->Close() : -1);
}

uint32_t FRead(const BuiltinArgs& a) {
  Stream* stream = StreamOf(a.U(3));
  uint64_t bytes = 0;
  uint8_t* buffer = ItemBuffer(a, bytes);
  if (!stream || !buffer) return 0;
  return static_cast<uint32_t>(stream->Read(buffer, bytes) / static_cast<uint32_t>(a.I(1)));
}

uint32_t FWrite(const BuiltinArgs& a) {
  Stream* stream = StreamOf(a.U(3));
  uint64_t bytes = 0;
  const uint8_t* buffer = ItemBuffer(a, bytes);
  if (!stream || !buffer) return 0;
  return static_cast<uint32_t>(stream->Write(buffer, bytes) / static_cast<uint32_t>(a.I(1)));
}

uint32_t FSeek(const BuiltinArgs& a) {
  Stream* stream = StreamOf(a.U(0));
  return static_cast<uint32_t>(stream ? stream->Seek(a.I(1), a.I(2)) : -1);
}

uint32_t FTell(const BuiltinArgs& a) {
  Stream* stream = StreamOf(a.U(0));
  return static_cast<uint32_t>(stream ? stream->Tell() : -1);
}

// One line with its line end, at most size - 1 bytes and a zero.
uint32_t FGets(const BuiltinArgs& a) {
  Stream* stream = StreamOf(a.U(2));
  const int32_t size = a.I(1);
  uint8_t* buffer = size > 0 ? Mem().Span(a.U(0), static_cast<uint32_t>(size)) : nullptr;
  if (!stream || !buffer) return 0;
  int32_t n = 0;
  for (int c; n < size - 1 && (c = stream->Get()) != EOF;) {
    buffer[n++] = static_cast<uint8_t>(c);
    if (c == '\n') break;
  }
  if (n == 0 && size > 1) return 0;
  buffer[n] = 0;
  return a.U(0);
}

uint32_t FPuts(const BuiltinArgs& a) {
  const auto text = ScriptText(a.U(0));
  Stream* stream = StreamOf(a.U(1));
  if (!text || !stream) return static_cast<uint32_t>(-1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
  return stream->Write(bytes, text->size()) == text->size() ? 0 : static_cast<uint32_t>(-1);
}

}  // namespace

void CloseAllStreams() { g_streams.Clear(); }

int OpenStreamCount() { return static_cast<int>(g_streams.Size()); }

void InstallStreamBuiltins() {
  SetHandlersByName({{"fopen", FOpen},
                     {"fclose", FClose},
                     {"fread", FRead},
                     {"fwrite", FWrite},
                     {"fseek", FSeek},
                     {"ftell", FTell},
                     {"fgets", FGets},
                     {"fputs", FPuts}});
}

}  // namespace qelm
