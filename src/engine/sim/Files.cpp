// Files and folders of the game's data, on the desktop's file system.
#include "platform/files.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/Paths.h"
#include "platform/format.h"
#include "platform/settings.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Empty means not resolved yet; setting an empty path therefore makes the next
// persistentDataPath() consult the settings again.
std::string g_dataPath;

// Returns false in every case so that callers can report and fail in one statement; error may be
// null.
bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// "/a//" becomes "/a", while "/" stays whole because the last character is never removed.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string Files::persistentDataPath() {
  if (g_dataPath.empty()) g_dataPath = WithoutTrailingSlash(ResolveDataDir("", Setting::String("data_dir")).string());
  return g_dataPath;
}

void Files::SetPersistentDataPath(std::string path) { g_dataPath = WithoutTrailingSlash(std::move(path)); }

bool Files::FileExists(std::string_view path) {
  // With an error code the query does not throw; a path that cannot be examined counts as no file.
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

bool Files::FolderExists(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

bool Files::ReadAllBytes(std::string_view path, std::string& out, std::string* error) {
  std::ifstream in{fs::path(path), std::ios::binary};
  if (!in) return SetError(error, Format("cannot open {}", path));
  // Read into a local first, so out keeps its old content when reading fails.
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return SetError(error, Format("cannot read {}", path));
  out = std::move(bytes);
  return true;
}

bool Files::WriteAllBytes(std::string_view path, std::string_view bytes, std::string* error) {
  return AtomicWriteFile(fs::path(path), bytes, error);
}

bool Files::DeleteFile(std::string_view path, std::string* error) {
  std::error_code ec;
  // Removing a path that does not exist sets no error, so deleting a missing file succeeds.
  fs::remove(fs::path(path), ec);
  if (ec) return SetError(error, Format("cannot delete {}: {}", path, ec.message()));
  return true;
}

bool Files::CreateFolder(std::string_view path, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  // The result is judged by whether the folder is there now, since create_directories also returns
  // false for one that already existed.
  if (FolderExists(path)) return true;
  return SetError(error, Format("cannot create the folder {}: {}", path,
                                ec ? ec.message() : std::string("a file of that name is in the way")));
}

std::vector<std::string> Files::ListFiles(std::string_view folder, std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  const std::string pat(pattern);
  // A folder that is missing or cannot be opened ends the loop at once and gives an empty list.
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // With FNM_PERIOD a leading dot must be matched explicitly: "*" skips ".hidden".
    if (fnmatch(pat.c_str(), name.c_str(), FNM_PERIOD) == 0) names.push_back(name);
  }
  // Directory iteration has no promised order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  const std::string base = WithoutTrailingSlash(std::string(folder));
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto& n : names) paths.push_back(base + "/" + n);
  return paths;
}

bool Files::IsSafeFileName(std::string_view name) {
  // The leading-dot test also rules out "." and ".."; the limit of 200 counts bytes, not
  // characters.
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control characters without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
  });
}

}  // namespace tw
