// Source files: the stack of open sources, reading files whole through the
// file layer, and splitting them into lines.
#include <cstdlib>
#include <cstring>
#include <new>

#include "compiler/internal.h"
#include "library/exp_file.h"

namespace qelm::cc {

namespace {

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void RememberIncluded(const char* name) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(name)) + 1;
  // One byte stays free for the empty name that ends the list.
  if (g->included_used + n + 1 > kIncludedNamesSize) CompileError(kErrTextFull);
  std::memcpy(g->included + g->included_used, name, n);
  g->included_used += n;
  g->included[g->included_used] = 0;
}

// Reads the whole file named by the record's path into a fresh block with a
// line feed appended.
void ReadWholeFile(SourceRecord& rec) {
  ExpFile* f = OpenExpFile(rec.path);
  if (!f) CompileError(kErrOpen);
  const int32_t size = GetExpFileSize(f);
  if (size < 0 || size > 0x7FFFFFF0) {
    CloseExpFile(f);
    CompileError(kErrRead);
  }
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  if (!text) {
    CloseExpFile(f);
    CompileError(kErrMemory);
  }
  uint32_t got = 0;
  const int ok = size == 0 || ReadExpFile(f, text, static_cast<uint32_t>(size), &got);
  CloseExpFile(f);
  if (!ok || got != static_cast<uint32_t>(size)) {
    std::free(text);
    CompileError(kErrRead);
  }
  text[size] = '\n';
  rec.text = text;
  rec.size = static_cast<uint32_t>(size) + 1;
  rec.pos = 0;
}

void PopSource() {
  SourceRecord& rec = g->sources[g->source_depth - 1];
  std::free(rec.text);
  rec.text = nullptr;
  --g->source_depth;
}

// The current line without its line feed (a NUL byte read from the file
// ends it early).
int LineTextLength() {
  const char* end = std::strchr(g->line, '\n');
  return static_cast<int>(end ? end - g->line : static_cast<std::ptrdiff_t>(std::strlen(g->line)));
}

void EchoLine() {
  if (g->line[0] == '\n' || !ListingOpen()) return;
  ListingPrint("*\t%.*s\n", LineTextLength(), g->line);
}

void ListAsmLine() {
  if (g->line[0] == '\n' || !ListingOpen()) return;
  ListingPrint("%.*s\n", LineTextLength(), g->line);
}

[[noreturn]] void LineTooLong(uint32_t n) {
  g->line[n] = 0;
  g->cursor = g->line + n;
  CompileError(kErrLineLong);
}

// Copies the next line of the input into the line buffer; false when the
// line is a directive that consumed itself or an asm line.
void CopyNextLine() {
  while (g->source_depth > 1 && g->sources[g->source_depth - 1].pos >= g->sources[g->source_depth - 1].size)
    PopSource();
  SourceRecord& rec = g->sources[g->source_depth - 1];
  ++rec.line;
  g->cursor = g->line;
  g->line[0] = 0;
  if (rec.pos >= rec.size) {
    CompileError(kErrEof);
  }
  uint32_t n = 0;
  for (;;) {
    if (rec.pos >= rec.size) CompileError(kErrEof);
    const char c = rec.text[rec.pos++];
    if (c == '\r') continue;
    if (n >= static_cast<uint32_t>(kLineMax)) LineTooLong(n);
    g->line[n++] = c;
    if (c == '\n') break;
    if (IsLead(static_cast<unsigned char>(c))) {
      if (rec.pos >= rec.size) CompileError(kErrEof);
      if (n >= static_cast<uint32_t>(kLineMax)) LineTooLong(n);
      g->line[n++] = rec.text[rec.pos++];
    }
  }
  g->line[n] = 0;
}

}  // namespace

void InitSources() {
  g->source_depth = 0;
  g->included_used = 0;
  g->included[0] = 0;
  g->line[0] = 0;
  g->cursor = g->line;
  g->macro_depth = 0;
  g->macro_origin = g->line;
  g->args_used = kTextAreaSize;  // the argument area follows the text area
  g->comment_depth = 0;
  g->directives_enabled = true;
  g->asm_open = false;
  g->trap_pending = -1;
  g->trap_counter = 0;
}

void OpenSource(const char* name) {
  RememberIncluded(name);
  SourceRecord& rec = g->sources[g->source_depth++];
  rec = SourceRecord{};
  const size_t dir = std::strlen(settings.source_dir), len = std::strlen(name);
  if (dir + len >= static_cast<size_t>(kPathMax)) {
    // The path does not fit: keep as much as fits for the message.
    std::snprintf(rec.path, sizeof rec.path, "%s%s", settings.source_dir, name);
    CompileError(kErrOpen);
  }
  std::memcpy(rec.path, settings.source_dir, dir);
  std::memcpy(rec.path + dir, name, len + 1);
  ReadWholeFile(rec);
}

bool AlreadyIncluded(const char* name) {
  for (uint32_t at = 0; g->included[at]; at += static_cast<uint32_t>(std::strlen(g->included + at)) + 1)
    if (SameNameIgnoringCase(g->included + at, name)) return true;
  return false;
}

void IncludeSource(const char* name) {
  if (g->source_depth >= kSourceDepth) CompileError(kErrIncludeDepth);
  OpenSource(name);
}

void FreeSources() {
  while (g->source_depth > 0) PopSource();
}

void ReadLine() {
  for (;;) {
    CopyNextLine();
    if (g->comment_depth > 0) return;
    if (g->line[0] != '#') {
      if (g->asm_open) {
        ListAsmLine();
        continue;
      }
      EchoLine();
      return;
    }
    if (!g->directives_enabled) return;
    HandleDirective();
    if (*g->cursor != 0) return;
  }
}

}  // namespace qelm::cc
