// Data and config folders after the XDG base-directory rules, and atomic file replacement.
#include "engine/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/format.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppFolder = "tarnwick";

// The XDG rules ignore unset, empty and relative values.
fs::path XdgBase(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) {
    const passwd* account = getpwuid(getuid());
    home = account ? account->pw_dir : nullptr;
  }
  if (!home || !home[0]) return {};
  return fs::path(home) / homeRelative;
}

std::string ErrnoText(std::string_view what, const fs::path& path) {
  return Format("cannot {} {}: {}", what, path.string(), std::strerror(errno));
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

fs::path ResolveDataDir(std::string_view commandLineDir, std::string_view settingDir) {
  if (!commandLineDir.empty()) return fs::path(commandLineDir);
  if (!settingDir.empty()) return fs::path(settingDir);
  fs::path base = XdgBase("XDG_DATA_HOME", ".local/share");
  return base.empty() ? base : base / kAppFolder;
}

bool PrepareDataDir(std::string_view commandLineDir, std::string_view settingDir, fs::path& dataDir,
                    std::string* error) {
  dataDir = ResolveDataDir(commandLineDir, settingDir);
  if (dataDir.empty()) {
    if (error) *error = "no data folder: give --data-dir, or set HOME or XDG_DATA_HOME";
    return false;
  }
  // Only the non-throwing forms: a folder whose status cannot be read (no permission on a
  // parent, a symlink loop, a name too long) is a message, not an exception.
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  std::error_code statusError;
  if (fs::is_directory(dataDir, statusError)) return true;
  if (error) {
    const std::error_code& cause = ec ? ec : statusError;
    *error = Format("cannot use the data folder {}: {}", dataDir.string(),
                    cause ? cause.message() : std::string("a file of that name is in the way"));
  }
  return false;
}

fs::path InstalledDataDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  const fs::path share = exe.parent_path().parent_path() / "share" / "tarnwick";
  if (!fs::is_directory(share / "assets" / "scenes", ec)) return {};
  return share;
}

fs::path ConfigFilePath() {
  fs::path base = XdgBase("XDG_CONFIG_HOME", ".config");
  return base.empty() ? base : base / kAppFolder / "tarnwick.toml";
}

namespace {

// Writes `bytes` into an existing file that is not a regular one (a device, a pipe): such a
// node must stay what it is, so it is written in place rather than replaced.
bool WriteInPlace(const fs::path& path, std::string_view bytes, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrnoText("open", path);
    return false;
  }
  if (!WriteAll(fd, bytes)) {
    if (error) *error = ErrnoText("write", path);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    if (error) *error = ErrnoText("close", path);
    return false;
  }
  return true;
}

}  // namespace

bool AtomicWriteFile(const fs::path& path, std::string_view bytes, std::string* error, unsigned mode) {
  std::error_code statusError;
  const fs::file_status target = fs::status(path, statusError);
  if (fs::exists(target) && !fs::is_regular_file(target)) {
    if (fs::is_directory(target)) {
      if (error) *error = Format("cannot write {}: it is a folder", path.string());
      return false;
    }
    return WriteInPlace(path, bytes, error);
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  auto fail = [&](std::string text, int fd) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    if (error) *error = std::move(text);
    return false;
  };

  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const std::string text = ErrnoText("create a file in", folder);
    if (error) *error = text;
    return false;
  }
  // mkstemp makes 0600, which private files keep; ordinary data is widened to `mode`.
  if (mode != 0600) fchmod(fd, static_cast<mode_t>(mode));
  if (!WriteAll(fd, bytes)) return fail(ErrnoText("write", temp), fd);
  if (fsync(fd) != 0) return fail(ErrnoText("sync", temp), fd);
  if (close(fd) != 0) return fail(ErrnoText("close", temp), -1);
  if (rename(temp.c_str(), path.c_str()) != 0) return fail(ErrnoText("replace", path), -1);

  // The rename itself is durable only once the folder is synced.
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

}  // namespace tw
