// Directories, file copy, move and delete, attributes and times, special
// folders and the wallpaper values. Paths are title paths, resolved on the
// Linux file system; results are the platform's success as 1 or 0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/title_path.h"
#include "library/file_facts.h"
#include "library/general_families.h"
#include "library/script_text.h"
#include "library/special_folders.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"

namespace qelm {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPath = 260;

std::optional<std::string> HostPath(const BuiltinArgs& a, int slot) {
  const auto path = ScriptText(a.U(slot));
  if (!path || path->empty()) return std::nullopt;
  return ResolveTitlePath(*path);
}

bool IsReadOnly(const std::string& path) {
  const std::optional<FileFacts> f = GetFileFacts(path, LastComponent(path));
  return f && (f->attributes & kAttrReadOnly);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes a folder path for the script: empty first; then, when the Shift-JIS
// path is shorter than `limit` bytes, the path with a trailing "\" unless it
// ends in a separator. Its length, or 0.
uint32_t GiveFolder(ScriptAddr buffer, const std::optional<std::string>& host_path, size_t limit) {
  if (!WriteScriptText(buffer, "") || !host_path) return 0;
  std::string path = Utf8ToSjis(*host_path);
  if (path.empty() || path.size() >= limit || SjisToUtf8(path) != *host_path) return 0;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return WriteScriptText(buffer, path) ? static_cast<uint32_t>(path.size()) : 0;
}

uint32_t DirGetPath(const BuiltinArgs& a) { return GiveFolder(a.U(1), SpecialFolderPath(a.I(0)), kMaxPath); }

uint32_t DirGetCur(const BuiltinArgs& a) {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  return GiveFolder(a.U(0), ec ? std::nullopt : std::optional<std::string>(cwd.string()), kMaxPath);
}

uint32_t DirSetCur(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  return path && ::chdir(path->c_str()) == 0 ? 1 : 0;
}

uint32_t DirCreate(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  return path && ::mkdir(path->c_str(), 0777) == 0 ? 1 : 0;
}

uint32_t DirDelete(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  return path && ::rmdir(path->c_str()) == 0 ? 1 : 0;
}

// Copies a regular file with its permissions and write time. Without
// `replace` an existing destination makes it fail; a read-only destination
// is never replaced.
bool CopyRegularFile(const std::string& from, const std::string& to, bool replace) {
  if (!IsRegularFile(from) || IsReadOnly(to)) return false;
  std::error_code ec;
  const auto options = replace ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  if (!fs::copy_file(from, to, options, ec) || ec) return false;
  const fs::file_time_type written = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(to, written, ec);
  return true;
}

uint32_t FileCopy(const BuiltinArgs& a) {
  const auto from = HostPath(a, 0), to = HostPath(a, 1);
  return from && to && CopyRegularFile(*from, *to, a.U(2) == 0) ? 1 : 0;
}

// Moves or renames without ever replacing an existing file: the kernel's
// no-replace rename, or a hard link and unlink where the file system has no
// such rename, or a copy and delete across file systems.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return CopyRegularFile(from, to, false) && ::unlink(from.c_str()) == 0;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (IsRegularFile(from)) return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
  struct stat st;
  return ::lstat(to.c_str(), &st) != 0 && ::rename(from.c_str(), to.c_str()) == 0;
}

uint32_t FileMove(const BuiltinArgs& a) {
  const auto from = HostPath(a, 0), to = HostPath(a, 1);
  return from && to && MoveNoReplace(*from, *to) ? 1 : 0;
}

// Like the original platform, a read-only file is not deleted.
uint32_t FileDelete(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  struct stat st;
  if (!path || ::lstat(path->c_str(), &st) != 0 || S_ISDIR(st.st_mode) || IsReadOnly(*path)) return 0;
  return ::unlink(path->c_str()) == 0 ? 1 : 0;
}

uint32_t FileGetAttr(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  const std::optional<FileFacts> f = path ? GetFileFacts(*path, LastComponent(*path)) : std::nullopt;
  return f ? f->attributes : static_cast<uint32_t>(-1);
}

uint32_t FileSetAttr(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  return path && SetFileAttributeBits(*path, a.U(1)) ? 1 : 0;
}

// The time record: year, month, day of the week, day, hour, minute, second,
// milliseconds, each 16 bits, in local time.
struct TimeRecord {
  uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(TimeRecord) == 16);

bool PutLocalTime(ScriptAddr addr, uint64_t file_time) {
  const struct timespec t = FromFileTime(file_time);
  struct tm local {};
  if (!::localtime_r(&t.tv_sec, &local)) return false;
  const TimeRecord r{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                     static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
                     static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                     static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(t.tv_nsec / 1000000)};
  return Mem().WriteRaw(addr, &r, sizeof r);
}

// The time of a record taken as local time; false for a record that cannot
// be read or names no valid time.
bool GetLocalTime(ScriptAddr addr, struct timespec& out) {
  TimeRecord r;
  if (!Mem().ReadRaw(addr, &r, sizeof r)) return false;
  if (r.year < 1601 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31 || r.hour > 23 || r.minute > 59 ||
      r.second > 59 || r.milliseconds > 999)
    return false;
  struct tm local {};
  local.tm_year = r.year - 1900;
  local.tm_mon = r.month - 1;
  local.tm_mday = r.day;
  local.tm_hour = r.hour;
  local.tm_min = r.minute;
  local.tm_sec = r.second;
  local.tm_isdst = -1;
  const time_t seconds = ::mktime(&local);
  if (local.tm_mday != r.day) return false;  // a day the month does not have
  out.tv_sec = seconds;
  out.tv_nsec = long{r.milliseconds} * 1000000;
  return true;
}

// Opens the file as the original did before touching its times: 0 when it
// does not open (directories do not open as files).
bool FileOpens(const std::string& path, bool for_writing) {
  if (!IsRegularFile(path) || (for_writing && IsReadOnly(path))) return false;
  const int fd = ::open(path.c_str(), for_writing ? O_WRONLY : O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

uint32_t FileGetTime(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  if (!path || !FileOpens(*path, false)) return 0;
  const std::optional<FileFacts> f = GetFileFacts(*path, LastComponent(*path));
  if (!f) return 0;
  const uint64_t times[3] = {f->creation, f->access, f->write};
  for (int i = 0; i < 3; ++i)
    if (a.U(i + 1) && !PutLocalTime(a.U(i + 1), times[i])) return 0;
  return 1;
}

// The creation time cannot be set on Linux file systems: its record is
// checked and otherwise left unused.
uint32_t FileSetTime(const BuiltinArgs& a) {
  const auto path = HostPath(a, 0);
  if (!path || !FileOpens(*path, true)) return 0;
  struct timespec times[3] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}, {0, UTIME_OMIT}};
  for (int i = 0; i < 3; ++i)
    if (a.U(i + 1) && !GetLocalTime(a.U(i + 1), times[i])) return 0;
  const struct timespec access_and_write[2] = {times[1], times[2]};
  return ::utimensat(AT_FDCWD, path->c_str(), access_and_write, 0) == 0 ? 1 : 0;
}

// Linux has no desktop wallpaper that a program sets in one call: the values
// the original stored for the desktop ("TileWallpaper", "WallpaperStyle" and
// the image) are kept in the runtime's own desktop file, and the desktop
// itself is not changed.
uint32_t Wallpaper(const BuiltinArgs& a) {
  const uint32_t style = a.U(1);
  const std::string dir = XdgConfigHome() + "/qelm";
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string file = dir + "/desktop.ini";
  constexpr std::string_view kSection = "Control Panel\\desktop";
  IniWriteString(file, kSection, "TileWallpaper", std::to_string(style & 1));
  IniWriteString(file, kSection, "WallpaperStyle", std::to_string(style & 2));
  if (const auto path = ScriptText(a.U(0))) IniWriteString(file, kSection, "Wallpaper", *path);
  return 1;
}

}  // namespace

void InstallFileOpBuiltins() {
  SetHandlersByName({{"dir_getpath", DirGetPath},
                     {"dir_getcur", DirGetCur},
                     {"dir_setcur", DirSetCur},
                     {"dir_create", DirCreate},
                     {"dir_delete", DirDelete},
                     {"file_copy", FileCopy},
                     {"file_move", FileMove},
                     {"file_delete", FileDelete},
                     {"file_getattr", FileGetAttr},
                     {"file_setattr", FileSetAttr},
                     {"file_gettime", FileGetTime},
                     {"file_settime", FileSetTime},
                     {"wallpaper", Wallpaper}});
}

}  // namespace qelm
