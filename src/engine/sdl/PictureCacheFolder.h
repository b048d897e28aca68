// The folder in the data folder that keeps rasterised pictures and texts (SpriteDiskCache,
// TextDiskCache), and its bound on disk. Every size the window was ever drawn at leaves its
// own files, so without a bound the folder would only grow; with one, the files used longest
// ago are deleted once the folder holds more than its cap (down to three quarters of it, so
// that a full folder is not swept on every write). "Used" is a file's change time: written,
// or read back at least an hour after it was last marked.
//
// The folder is scanned once, at the first write of a run, and again at each sweep; reads
// never scan. A file that cannot be deleted, or a folder that cannot be listed, is logged
// once a run and the game goes on.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tw {

class PictureCacheFolder {
 public:
  // The built-in cap, and the setting that changes it ("render.picture_cache_mib").
  static constexpr std::uint64_t kDefaultCapBytes = std::uint64_t{128} << 20;

  // The folder (created when first written) and its cap in bytes; an empty folder or a cap
  // of 0 turns both disk caches off.
  static void Set(std::filesystem::path folder, std::uint64_t capBytes = kDefaultCapBytes);
  // Empty while the caches are off.
  static const std::filesystem::path& path();
  static std::uint64_t capBytes();

  // After a cache file of `bytes` was renamed into place: counts it and, over the cap,
  // deletes the files used longest ago.
  static void Added(std::uint64_t bytes);
  // After a cache file open as `fd` was read and checked out: marks it used now, when its
  // mark is more than an hour old (one metadata write an hour, not one a read).
  static void Used(int fd, std::int64_t markedSeconds);

  // The bytes of cache files the folder holds, as last counted (tests).
  static std::uint64_t countedBytes();
  // Runs a sweep now (tests): the same as a write that takes the folder over its cap.
  static void SweepNow();
};

}  // namespace tw
