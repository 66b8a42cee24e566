// The listing file: "<name>.txt" in the current directory, every line ended
// by CR LF.
#include <cstdarg>
#include <cstring>
#include <string>

#include "compiler/internal.h"
#include "core/title_path.h"

namespace qelm::cc {

// Produces the optional text listing written beside a compilation. OpenListing derives the file
// name from the source path, ListingPrint formats into settings.listing_file, ListStringText sends
// string literals through that same printer, and CloseListing clears the pointer. A failed open
// leaves the pointer null, which turns the later calls into no-ops.
void OpenListing(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  std::string file(name);
  const size_t dot = file.rfind('.');
  // Only the last extension goes: "src/a.b.c" becomes "a.b.txt".
  if (dot != std::string::npos) file.resize(dot);
  file += ".txt";
  settings.listing_file = std::fopen(ResolveTitlePath(file).c_str(), "wb");
}

void CloseListing() {
  if (settings.listing_file) std::fclose(settings.listing_file);
  settings.listing_file = nullptr;
}

bool ListingOpen() { return settings.listing_file != nullptr; }

void ListingPrint(const char* format, ...) {
  if (!settings.listing_file) return;
  // A leading '*' in the format, not in the formatted text, marks a line that is written only when
  // settings.echo is on.
  if (format[0] == '*' && !settings.echo) return;
  char piece[1024];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(piece, sizeof piece, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so longer text is cut to the 1023 characters that
  // were stored.
  if (n >= static_cast<int>(sizeof piece)) n = static_cast<int>(sizeof piece) - 1;
  for (int i = 0; i < n; ++i) {
    if (piece[i] == '\n') std::fputc('\r', settings.listing_file);
    std::fputc(piece[i], settings.listing_file);
  }
}

// The text line of a string literal: ".ascii" and the bytes, escaped.
void ListStringText(const char* text, int length) {
  if (!settings.listing_file) return;
  std::string line = "\t.ascii \"";
  // The last byte counted by length is left out, because the closing text adds its own "\0".
  for (int i = 0; i + 1 < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c == '\n') {
      line += "\\n";
    } else if (c < 32) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      line += buf;
    } else if (c == '"') {
      line += "\\\"";
    } else {
      line += static_cast<char>(c);
    }
  }
  line += "\\0\"\n";
  // Written in pieces that fit the listing's piece size.
  for (size_t at = 0; at < line.size(); at += 1000) ListingPrint("%s", line.substr(at, 1000).c_str());
}

}  // namespace qelm::cc
