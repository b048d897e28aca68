/*
 * Keeps pictures on disk as single files, each a fixed header followed by bare pixel rows. Write
 * and Read build the same file name from the path hash, the content hash, the size and the colour,
 * so a change in one of these leads to another file. The caller gets the content hash from
 * HashFile first, and a hash of 0 turns both calls away. Read accepts an entry only when its
 * length, header and checksum agree, while Write builds a temporary file and renames it.
 * PictureCacheFolder holds the folder and is told of each entry read or added.
 */
#include "engine/sdl/SpriteDiskCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "engine/sdl/FrameHash.h"
#include "platform/log.h"

namespace tw {

namespace {

constexpr char kMagic[4] = {'T', 'W', 'P', 'X'};
// 2: the checksum is XXH3 of the pixel bytes (1 was a word-at-a-time multiply chain, a
// quarter of a level entry's instructions).
constexpr std::uint32_t kVersion = 2;
// Larger sides are refused by Read and Write. At the limit a picture takes 8192 * 8192 * 4 =
// 268435456 bytes, and a row of 32768 bytes still fits an int.
constexpr int kMaxSide = 8192;

// Goes to disk as raw bytes in the machine's own order: 16 bytes of small fields, three 8-byte
// hashes and two 4-byte values, 48 in all. A change to the fields or their meaning needs a new
// kVersion, or old entries would be misread.
struct Header {
  char magic[4];
  std::uint32_t version;
  std::int32_t width, height;
  std::uint64_t pathHash;
  std::uint64_t contentHash;
  std::uint64_t checksum;  // XXH3 of the pixels, row after row
  std::uint32_t opaque;    // 1: every pixel has alpha 255
  std::uint32_t rgb;       // the colour multiplied in, 0xFFFFFF for none
};

std::uint64_t g_hits = 0;
bool g_writeFailureLogged = false;

// Hashes only the w * 4 bytes of each row, not the padding. At width 3 and pitch 16 it takes 12
// bytes and skips 4. Both branches give the same value for the same pixels, so an entry written
// from padded rows also checks out when read into tight ones.
std::uint64_t Checksum(const void* pixels, int w, int h, int pitch) {
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  if (static_cast<std::size_t>(pitch) == row) return XXH3_64bits(pixels, row * static_cast<std::size_t>(h));
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  for (int y = 0; y < h; ++y) XXH3_64bits_update(&state, static_cast<const char*>(pixels) + y * pitch, row);
  return XXH3_64bits_digest(&state);
}

// Normalising only edits the text, so "a/./b.svg" and "a/b.svg" share entries, but a relative and
// an absolute path to one file do not.
std::uint64_t PathHash(const std::filesystem::path& file) {
  const std::string s = file.lexically_normal().string();
  FrameHash hash;
  hash.Bytes(s.data(), s.size());
  return hash.value();
}

std::filesystem::path EntryPath(std::uint64_t pathHash, std::uint64_t contentHash, int w, int h, std::uint32_t rgb) {
  FrameHash hash;
  hash.Add(pathHash).Add(contentHash).Add(w).Add(h);
  if (rgb != 0xFFFFFF) hash.Add(rgb);  // plain pictures keep their names
  const std::uint64_t key = hash.value();
  // The longest name is 16 hex digits plus "-8192x8192.px", 29 characters and the terminator.
  char name[40];
  std::snprintf(name, sizeof name, "%016llx-%dx%d.px", static_cast<unsigned long long>(key), w, h);
  return SpriteDiskCache::folder() / name;
}

// Reads exactly `n` bytes at `offset`; false on an error or an early end.
bool ReadAt(int fd, void* into, std::size_t n, off_t offset) {
  auto* p = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, offset);
    // A signal that interrupts the read is no failure: the same bytes are asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

void LogWriteFailure(const std::string& what) {
  if (g_writeFailureLogged) return;
  g_writeFailureLogged = true;
  Log::Warningf("render", "cannot keep rasterised pictures in {} ({}); they are made afresh next time",
                SpriteDiskCache::folder().string(), what);
}

}  // namespace

void SpriteDiskCache::SetFolder(std::filesystem::path folder, std::uint64_t capBytes) {
  PictureCacheFolder::Set(std::move(folder), capBytes);
  // Lets a new folder report its own first write failure.
  g_writeFailureLogged = false;
}
std::uint64_t SpriteDiskCache::hits() { return g_hits; }

std::uint64_t SpriteDiskCache::HashFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  char buf[16384];
  while (in) {
    in.read(buf, sizeof buf);
    // The last read usually comes up short and ends the loop, yet gcount still tells how many
    // bytes it got, so the tail is hashed too.
    XXH3_64bits_update(&state, buf, static_cast<std::size_t>(in.gcount()));
  }
  const std::uint64_t h = XXH3_64bits_digest(&state);
  return h != 0 ? h : 1;  // 0 means "unreadable"
}

bool SpriteDiskCache::Read(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h,
                           std::uint32_t rgb, void* pixels, int pitch, bool& opaque) {
  if (folder().empty() || contentHash == 0 || !pixels || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
      pitch < w * 4)
    return false;
  const std::uint64_t pathHash = PathHash(file);
  const int fd = ::open(EntryPath(pathHash, contentHash, w, h, rgb).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::size_t row = static_cast<std::size_t>(w) * 4, bytes = row * static_cast<std::size_t>(h);
  Header head{};
  struct stat info {};
  // Exactly as long as its header says, then the header, then the pixels in one read.
  bool ok = ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == sizeof head + bytes &&
            ReadAt(fd, &head, sizeof head, 0) && std::memcmp(head.magic, kMagic, 4) == 0 &&
            head.version == kVersion && head.width == w && head.height == h && head.pathHash == pathHash &&
            head.contentHash == contentHash && head.rgb == rgb;
  // Tight rows come in with one read. Otherwise row y is read from 48 + y * row: at width 3, row 2
  // starts at byte 72.
  if (ok && static_cast<std::size_t>(pitch) == row) {
    ok = ReadAt(fd, pixels, bytes, sizeof head);
  } else {
    for (int y = 0; ok && y < h; ++y)
      ok = ReadAt(fd, static_cast<char*>(pixels) + y * pitch, row, static_cast<off_t>(sizeof head + y * row));
  }
  // Runs over the caller's memory after the read, so a mismatch returns false with the pixels
  // already overwritten.
  ok = ok && Checksum(pixels, w, h, pitch) == head.checksum;
  if (ok) {
    PictureCacheFolder::Used(fd, static_cast<std::int64_t>(info.st_mtim.tv_sec));
    ++g_hits;
    opaque = head.opaque == 1;
  }
  ::close(fd);
  return ok;
}

void SpriteDiskCache::Write(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h,
                            std::uint32_t rgb, const void* pixels, int pitch, bool opaque) {
  if (folder().empty() || contentHash == 0 || !pixels || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
      pitch < w * 4)
    return;
  std::error_code ec;
  std::filesystem::create_directories(folder(), ec);
  if (ec) return LogWriteFailure(ec.message());
  Header head{};
  std::memcpy(head.magic, kMagic, 4);
  head.version = kVersion;
  head.width = w;
  head.height = h;
  head.pathHash = PathHash(file);
  head.contentHash = contentHash;
  head.opaque = opaque ? 1 : 0;
  head.rgb = rgb;
  head.checksum = Checksum(pixels, w, h, pitch);
  const std::filesystem::path target = EntryPath(head.pathHash, contentHash, w, h, rgb);
  // Renamed into place without a sync: a cache entry lost or torn by a power cut fails its
  // checksum and is made again, and syncing would cost more than rasterising.
  std::random_device rd;
  // The random suffix keeps two writers of one picture out of each other's temporary file. Staying
  // in the same folder lets the rename replace the entry in one step.
  const std::filesystem::path temp = target.string() + ".tmp" + std::to_string(rd());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return LogWriteFailure(std::strerror(errno));
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  bool ok = std::fwrite(&head, sizeof head, 1, f) == 1;
  for (int y = 0; ok && y < h; ++y) ok = std::fwrite(static_cast<const char*>(pixels) + y * pitch, 1, row, f) == row;
  // fclose stands first so that it runs even after a failed write. It also flushes the buffer, so
  // a full disk may show up only here.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    LogWriteFailure(ok ? ec.message() : std::string("write failed"));
    return;
  }
  PictureCacheFolder::Added(sizeof head + row * static_cast<std::size_t>(h));
}

}  // namespace tw
