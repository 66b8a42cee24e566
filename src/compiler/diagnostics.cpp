// Compile messages: the collected error text, the error with its echoed
// source line and marker, missing-token warnings and the link check.
#include <cstdarg>
#include <cstring>

#include "compiler/export_table.h"
#include "compiler/internal.h"
#include "platform/text_encoding.h"

namespace qelm::cc {

namespace {
// Messages are gathered into one text buffer that the driver allocates, shows and frees; without a
// buffer they are dropped. CompileErrorPrint formats them, and EchoErrorLine adds the source line
// with a marker at the error position. Expect and CheckUndefined record a message and carry on, so
// one compile can report several problems. This table is indexed by error code and must keep the
// order of the codes, with kErrEof last.
const char* const kErrorTexts[] = {
    "内部エラー",
    "メモリの確保に失敗しました",
    "ファイルのオープンに失敗しました",
    "ファイルの読み込みに失敗しました",
    "ディレクティプ命令でエラーが発生しました",
    "インクルードファイルの指定が間違ってます",
    "インクルードファイルのネスト回数が多すぎます",
    "マクロの参照回数が１６回を超えました",
    "変数（関数）の宣言に誤りがあります",
    "式の記述に誤りがあります",
    "０で除算しました",
    "定数がありません",
    "文法エラー",
    "変数がありません",
    "型の指定が間違っています",
    "定義されていない文字列です",
    "文字列は一行内に記述してください",
    "クォーテーションがありません",
    "グローバルシンボルの数が多すぎます",
    "ローカルシンボルの数が多すぎます",
    "シンボルバッファの長さをオーバーしました",
    "一行の長さが長すぎます",
    "ヒープ領域が溢れました",
    "プログラム領域が足りません",
    "コンパイル途中で EOF が現れました",
};

void AppendErrorText(const char* piece, size_t n) {
  if (!settings.error_text) return;
  // A piece that does not fit in the space left is dropped.
  if (settings.error_length + n >= kErrorTextSize) return;
  std::memcpy(settings.error_text + settings.error_length, piece, n);
  settings.error_length += static_cast<uint32_t>(n);
  settings.error_text[settings.error_length] = 0;
}

// During macro expansion the position is the place of the macro in the source line, since
// EchoErrorLine compares it with pointers into that line.
const char* ErrorPosition() {
  if (g->macro_depth > 0) return g->macro_origin;
  return g->cursor;
}
}  // namespace

const char* ErrorText(int code) { return code >= 0 && code <= kErrEof ? kErrorTexts[code] : kErrorTexts[0]; }

const char* CurrentPath() { return g && g->source_depth > 0 ? g->sources[g->source_depth - 1].path : ""; }
int CurrentLine() { return g && g->source_depth > 0 ? g->sources[g->source_depth - 1].line : 0; }

void CompileErrorPrint(const char* format, ...) {
  if (!settings.error_text) return;
  char piece[1024];
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(piece, sizeof piece, SjisLiteral(format), args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length even when it cut the text, so the count is limited to the
  // 1023 bytes stored.
  if (n >= static_cast<int>(sizeof piece)) n = static_cast<int>(sizeof piece) - 1;
  AppendErrorText(piece, static_cast<size_t>(n));
}

void EchoErrorLine() {
  if (!settings.error_text || CurrentLine() == 0) return;
  const char* pos = ErrorPosition();
  const char* marker = SjisLiteral("■");
  const size_t marker_len = std::strlen(marker);
  constexpr size_t kWork = 4096;
  char out[kWork];
  size_t n = 0, column = 0;
  bool marked = false;
  const char* p = g->line;
  // Room for the marker and one more byte is held back at each step, so the marker still fits when
  // a long line is cut.
  auto room = [&](size_t k) { return n + k + marker_len + 1 <= kWork; };
  while (*p && *p != '\r' && *p != '\n') {
    if (p == pos && !marked) {
      std::memcpy(out + n, marker, marker_len);
      n += marker_len;
      marked = true;
    }
    if (*p == '\t') {
      // Tabs expand to stops of 4 source columns: at column 5, 3 spaces lead to column 8. The
      // marker is not counted.
      const size_t spaces = 4 - column % 4;
      if (!room(spaces)) break;
      for (size_t i = 0; i < spaces; ++i) out[n++] = ' ';
      column += spaces;
      ++p;
      continue;
    }
    // A two-byte character is copied whole. A lead byte right before the line's end counts as a
    // single byte, so the loop still sees the end.
    const size_t take = IsLead(static_cast<unsigned char>(*p)) && p[1] && p[1] != '\n' ? 2 : 1;
    if (!room(take)) break;
    if (take == 2 && pos == p + 1 && !marked) {
      // The marker never splits a character.
      std::memcpy(out + n, marker, marker_len);
      n += marker_len;
      marked = true;
    }
    std::memcpy(out + n, p, take);
    n += take;
    column += take;
    p += take;
  }
  // A position at the line's end or beyond the copied part puts the marker last.
  if (!marked) {
    std::memcpy(out + n, marker, marker_len);
    n += marker_len;
  }
  AppendErrorText(out, n);
}

// A missing token is a warning: nothing is skipped and parsing goes on, so the compile can still
// succeed with the message shown.
void Expect(int32_t token) {
  if (g->token == token) {
    NextToken();
    return;
  }
  const char* name;
  switch (token) {
    case kTokLParen: name = "'('"; break;
    case kTokRParen: name = "')'"; break;
    case kTokRBracket: name = "']'"; break;
    case kTokColon: name = "':'"; break;
    case kTokSemi: name = "';'"; break;
    case kKwWhile: name = "'while'"; break;
    default: name = SjisLiteral("識別子"); break;
  }
  CompileErrorPrint("%s(%d) : %s がありません\n", CurrentPath(), CurrentLine(), name);
}

// Resolves functions declared here but defined in another program through the export table, then
// reports each function and label still undefined.
bool CheckUndefined() {
  bool ok = true;
  for (int i = 0; i < kGlobalSymbols; ++i) {
    const Symbol& s = g->symbols[i];
    if (s.kind == kSymFunction && !LabelPlaced(s.value)) {
      if (ExportEntry e; FindExport(s.name, &e)) {
        // The forward references are still chained from the label, so patching them links the
        // calls to the exported address.
        if (s.value > 0) PatchChain(s.value, e.address);
      } else {
        CompileErrorPrint("%s 関数は定義されていません。\n", s.name);
        ok = false;
      }
    } else if (s.kind == kSymLabelUsed) {
      CompileErrorPrint("%s ラベルは定義されていません。\n", s.name);
      ok = false;
    }
  }
  return ok;
}

}  // namespace qelm::cc
