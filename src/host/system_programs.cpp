/*
 * Turns command lines and shell requests from Shift-JIS into UTF-8 arguments and starts host
 * programs from them directly. An exec line is split, its first word is swapped for the program
 * found on the host, and the result is spawned. A shell request takes the first match of URL,
 * program, then existing path; URLs and paths go to the configured opener. Both routes end in the
 * same start routine, which refuses an empty program name, so a failed lookup needs no check of
 * its own. The opener's name is the one piece of shared state and is guarded by a mutex.
 */
#include "host/system_programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/title_path.h"
#include "platform/text_encoding.h"

extern char** environ;

namespace qelm {

namespace {
std::mutex g_opener_lock;
std::string g_opener = "xdg-open";

// Returns a copy, so the lock is not held while the opener is being started.
std::string Opener() {
  std::lock_guard<std::mutex> lock(g_opener_lock);
  return g_opener;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program name: quoted, it runs to the closing quote; else to a blank.
size_t TakeProgramName(std::string_view line, size_t i, std::string& out) {
  // Only a quote in the first position counts; one further into an unquoted name is kept as an
  // ordinary character.
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') out += line[i++];
    if (i < line.size()) ++i;
    return i;
  }
  while (i < line.size() && !IsBlank(line[i])) out += line[i++];
  return i;
}

// One later argument, with the backslash and quote rules.
size_t TakeArgument(std::string_view line, size_t i, std::string& out) {
  // Quotes may open and close anywhere inside an argument: a"b c"d gives the single argument ab
  // cd.
  bool quoted = false;
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    size_t backslashes = 0;
    while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
    if (i < line.size() && line[i] == '"') {
      // Each pair of backslashes before a quote yields one. With three, one backslash is written
      // and the odd one left over makes the quote literal; with two, one is written and the quote
      // opens or closes quoting.
      out.append(backslashes / 2, '\\');
      if (backslashes % 2) {
        out += '"';
        ++i;
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        out += '"';
        // Both quotes are consumed but quoting stays on, so blanks after them still belong to this
        // argument.
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    out.append(backslashes, '\\');
    // The tests are repeated because the run of backslashes may have ended at the end of the line
    // or at a blank that ends the argument.
    if (i < line.size() && (quoted || !IsBlank(line[i]))) out += line[i++];
  }
  return i;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to this list, while one that is set but empty has no directories to
  // search.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty entry, as between two colons, means the current directory.
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + name)) return true;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return false;
}

bool HasSeparator(const std::string& s) { return s.find_first_of("\\/") != std::string::npos; }

// A bare name is looked for in the current directory first, then on PATH.
std::string FindProgramAsWritten(const std::string& name) {
  if (name.empty()) return {};
  const std::string host = ResolveTitlePath(Utf8ToSjis(name));
  // The "./" prefix matters because posix_spawnp searches PATH for a name without a slash and
  // could start a different program from the one found here.
  if (IsExecutableFile(host)) return HasSeparator(host) ? host : "./" + host;
  if (!HasSeparator(name) && OnPath(name)) return name;
  return {};
}

bool EndsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = s[s.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// A URL names a scheme of two or more letters ("C:" is a drive).
bool IsUrl(const std::string& s) {
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

bool IsVerb(std::string_view verb, std::string_view name) {
  if (verb.size() != name.size()) return false;
  for (size_t i = 0; i < verb.size(); ++i) {
    char c = verb[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

// Every started program is waited for by a thread of its own, so none is
// left a zombie.
void ReapLater(pid_t pid) {
  // The thread is detached, so it holds its own copy of the pid. waitpid is repeated when a signal
  // interrupts it, since giving up there would leave the child unreaped.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> argv;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size()) return argv;
  std::string name;
  i = TakeProgramName(line, i, name);
  argv.push_back(name);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    i = TakeArgument(line, i, arg);
    argv.push_back(arg);
  }
  return argv;
}

std::string FindProgram(const std::string& name_utf8) {
  std::string found = FindProgramAsWritten(name_utf8);
  // Both extensions are four characters long, so one cut serves either: "TOOL.EXE" is retried as
  // "TOOL". The name as written has priority.
  if (found.empty() && (EndsWithNoCase(name_utf8, ".exe") || EndsWithNoCase(name_utf8, ".com")))
    found = FindProgramAsWritten(name_utf8.substr(0, name_utf8.size() - 4));
  return found;
}

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  // The pointers refer to the caller's strings, which stay alive until the spawn call returns; the
  // list must end with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The runtime's files and sockets stay with the runtime.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn leaves no child, so no waiting thread is started.
  if (rc != 0) return false;
  ReapLater(pid);
  return true;
}

bool ExecCommandLine(std::string_view sjis_line) {
  std::vector<std::string> argv = SplitCommandLine(SjisToUtf8(sjis_line));
  if (argv.empty()) return false;
  // When nothing is found this becomes an empty string, which StartProgram rejects.
  argv[0] = FindProgram(argv[0]);
  return StartProgram(argv);
}

bool ShellOpen(std::string_view sjis_verb, std::string_view sjis_file, std::string_view sjis_params) {
  if (!sjis_verb.empty() && !IsVerb(sjis_verb, "open") && !IsVerb(sjis_verb, "explore")) return false;
  const std::string file = SjisToUtf8(sjis_file);
  if (file.empty()) return false;
  if (IsUrl(file)) return StartProgram({Opener(), file});
  const std::string program = FindProgram(file);
  if (!program.empty()) {
    // The "x" stands in for the program name, so that all the parameters are split by the rules
    // for later arguments. It is then overwritten with the program found.
    std::vector<std::string> argv = SplitCommandLine("x " + SjisToUtf8(sjis_params));
    argv[0] = program;
    return StartProgram(argv);
  }
  const std::string host = ResolveTitlePath(sjis_file);
  struct stat st;
  // A missing path fails here, because the opener itself would start successfully and hide the
  // error from the caller.
  if (stat(host.c_str(), &st) != 0) return false;
  return StartProgram({Opener(), host});
}

void SetDocumentOpener(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_opener_lock);
  g_opener = program;
}

}  // namespace qelm
