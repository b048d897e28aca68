/*
 * Keeps the picture cache folder under its cap by tracking a running byte count and deleting the
 * oldest files when the count goes over. Set starts from a blank state; the first Added scans the
 * folder, later ones just add to the count, and a count over the cap leads to Sweep, which lists
 * the folder afresh and corrects the count. Used renews a file's modification time, which is the
 * order Sweep deletes in.
 */
#include "engine/sdl/PictureCacheFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// A temporary file this old is left over from a run that ended while writing it (a write
// itself takes milliseconds; another running game may be writing a newer one).
constexpr auto kStaleTemporary = std::chrono::minutes(1);
constexpr std::int64_t kMarkEverySeconds = 3600;

struct State {
  fs::path folder;
  std::uint64_t cap = PictureCacheFolder::kDefaultCapBytes;
  bool counted = false;  // `bytes` holds the folder's files
  std::uint64_t bytes = 0;
  bool sweepFailureLogged = false;
  bool markFailureLogged = false;
};

State& Folder() {
  static State state;
  return state;
}

bool IsEntry(const fs::path& p) { return p.extension() == ".px"; }
// Ours: a picture's or text's file, or the list of pictures made ahead, while being written.
bool IsTemporary(const fs::path& p) {
  const std::string name = p.filename().string();
  // The mark is searched for anywhere in the name because more may follow it: "a.px.tmp7" has the
  // extension ".tmp7", so IsEntry does not take it for a finished file.
  return name.find(".px.tmp") != std::string::npos || name.rfind("read-ahead.txt.tmp", 0) == 0;
}

void LogSweepFailure(const std::string& what) {
  State& s = Folder();
  if (s.sweepFailureLogged) return;
  s.sweepFailureLogged = true;
  // Rounded up to whole MiB, so a cap of 1.5 MiB is shown as 2 and a tiny one not as 0.
  Log::Warningf("render", "cannot keep the picture cache in {} under {} MiB ({})", s.folder.string(),
                (s.cap + (1 << 20) - 1) >> 20, what);
}

struct File {
  fs::path path;
  std::uint64_t bytes;
  fs::file_time_type used;
};

// The folder's cache files; false (logged) when it cannot be listed.
bool List(std::vector<File>& files, std::vector<fs::path>* staleTemporaries) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  fs::directory_iterator it(Folder().folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return true;  // nothing written yet
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Errors of a single file are kept apart from `ec`, so a file that vanishes during the walk is
    // skipped without ending the listing.
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    const fs::path& p = it->path();
    const auto written = it->last_write_time(fileError);
    if (fileError) continue;  // deleted meanwhile
    if (IsEntry(p)) {
      const std::uint64_t size = it->file_size(fileError);
      if (!fileError) files.push_back({p, size, written});
    } else if (staleTemporaries && IsTemporary(p) && now - written > kStaleTemporary) {
      staleTemporaries->push_back(p);
    }
  }
  if (ec) {
    LogSweepFailure("cannot list it: " + ec.message());
    return false;
  }
  return true;
}

void Count() {
  State& s = Folder();
  std::vector<File> files;
  // Set before listing, so a folder that cannot be listed counts as 0 bytes and is not scanned
  // again at each write.
  s.counted = true;
  s.bytes = 0;
  if (!List(files, nullptr)) return;
  for (const File& f : files) s.bytes += f.bytes;
}

void Sweep() {
  State& s = Folder();
  std::vector<File> files;
  std::vector<fs::path> temporaries;
  // The old count stays when listing fails, so the next write over the cap tries again.
  if (!List(files, &temporaries)) return;
  std::error_code ec;
  for (const fs::path& t : temporaries) fs::remove(t, ec);
  std::uint64_t total = 0;
  for (const File& f : files) total += f.bytes;
  // Dividing first keeps a huge cap from overflowing. For the default 128 MiB the target is 96
  // MiB, so a folder of 130 MiB loses at least 34.
  const std::uint64_t target = s.cap / 4 * 3;
  if (total > s.cap) {
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
      // Equal times are ordered by path, so the order of deletion does not depend on how the
      // folder was listed.
      return a.used != b.used ? a.used < b.used : a.path < b.path;
    });
    for (const File& f : files) {
      if (total <= target) break;
      // remove returns false with no error when the file does not exist. A file that cannot be
      // deleted stays in the total and the loop goes on to the next.
      if (fs::remove(f.path, ec) || !ec) {
        total -= f.bytes;  // deleted, or already gone (another running game)
      } else {
        LogSweepFailure("cannot delete " + f.path.filename().string() + ": " + ec.message());
      }
    }
  }
  s.counted = true;
  s.bytes = total;
}

}  // namespace

void PictureCacheFolder::Set(std::filesystem::path folder, std::uint64_t capBytes) {
  State& s = Folder();
  // Clears the count and the logged flags too, so the next Added scans the new folder and failures
  // there are logged again.
  s = State{};
  // With a cap of 0 the folder stays empty, which is the test Added, SweepNow and Used make for
  // being off.
  if (capBytes > 0) s.folder = std::move(folder);
  s.cap = capBytes;
}

const std::filesystem::path& PictureCacheFolder::path() { return Folder().folder; }
std::uint64_t PictureCacheFolder::capBytes() { return Folder().cap; }
std::uint64_t PictureCacheFolder::countedBytes() { return Folder().bytes; }

void PictureCacheFolder::Added(std::uint64_t bytes) {
  State& s = Folder();
  if (s.folder.empty()) return;
  if (!s.counted)
    Count();  // the new file included
  else
    s.bytes += bytes;
  if (s.bytes > s.cap) Sweep();
}

void PictureCacheFolder::SweepNow() {
  if (!Folder().folder.empty()) Sweep();
}

void PictureCacheFolder::Used(int fd, std::int64_t markedSeconds) {
  State& s = Folder();
  if (s.folder.empty() || static_cast<std::int64_t>(std::time(nullptr)) - markedSeconds < kMarkEverySeconds) return;
  // A null time sets both access and modification time to now. It is tried even after a failure
  // was logged; the flag only silences the message.
  if (futimens(fd, nullptr) == 0 || s.markFailureLogged) return;
  s.markFailureLogged = true;
  Log::Warningf("render", "cannot mark pictures kept in {} as used; the oldest written go first when it is full",
                s.folder.string());
}

}  // namespace tw
