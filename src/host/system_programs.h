// Starting other programs and documents for exec and shell. No shell ever
// reads the text: a command line is split into arguments by the rules of the
// titles' platform and the program is started directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm {

// Splits a command line the way programs of the titles' platform receive it:
// the program name ends at the first blank unless it is quoted (no escapes in
// it); later arguments are separated by blanks (space, tab), quotes group
// blanks, 2n backslashes before a quote give n backslashes and the quote
// acts, 2n+1 give n backslashes and a literal quote, "" inside quotes gives a
// quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The host program an argv[0] names: a title path (resolved like a file the
// title opens) looked for as written and, for a bare name, then on PATH. A
// name ending in ".exe" or ".com" that does not exist as written is tried
// without that extension. Empty when nothing is found.
std::string FindProgram(const std::string& name_utf8);

// Starts a program with these arguments (UTF-8; argv[0] a program as
// FindProgram finds it), without waiting for it. True when it started.
bool StartProgram(const std::vector<std::string>& argv);

// exec: a Shift-JIS command line. True when the program was started.
bool ExecCommandLine(std::string_view sjis_line);
// shell: applies the verb (empty: open) to a document, folder, URL or
// program, with parameters for a program. Verbs "open" and "explore"; others
// fail. True when the program or the desktop's opener was started.
bool ShellOpen(std::string_view sjis_verb, std::string_view sjis_file, std::string_view sjis_params);

// The opener of documents, folders and URLs ("xdg-open"); tests replace it.
void SetDocumentOpener(const std::string& program);

}  // namespace qelm
