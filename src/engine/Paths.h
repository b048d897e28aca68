// Where the game keeps its files: the data folder, the config file, and atomic file replacement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// The data folder, first non-empty of: `commandLineDir` (--data-dir), `settingDir` (setting
// "data_dir"), $XDG_DATA_HOME/tarnwick (absolute values only), $HOME/.local/share/tarnwick.
// Returns an empty path when none can be told (no HOME and no account home folder).
std::filesystem::path ResolveDataDir(std::string_view commandLineDir, std::string_view settingDir);

// Resolves the data folder as above and creates it if missing. On failure returns false and
// sets `error` to a text naming the folder and the reason.
bool PrepareDataDir(std::string_view commandLineDir, std::string_view settingDir, std::filesystem::path& dataDir,
                    std::string* error);

// The game's installed read-only files, <prefix>/share/tarnwick for a program installed as
// <prefix>/bin/tarnwick (by `cmake --install`), when that folder holds the assets; empty for
// a program run from its build folder, which uses the source tree's assets and content.
std::filesystem::path InstalledDataDir();

// $XDG_CONFIG_HOME/tarnwick/tarnwick.toml, or $HOME/.config/tarnwick/tarnwick.toml.
std::filesystem::path ConfigFilePath();

// Replaces `path` with `bytes` so that a reader sees the old or the new file, never a part:
// writes a temporary file in the same folder, syncs it, renames it over `path` and syncs the
// folder. On failure the old file is untouched, no temporary is left, and `error` is set.
// An existing target that is not a regular file (a device such as /dev/stdout, a pipe) is
// written in place instead, so the node itself is never replaced.
// `mode` is the new file's permission bits (0600 for what only the player may read).
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                     unsigned mode = 0644);

inline bool AtomicWriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            std::string* error) {
  return AtomicWriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace tw
