/*
 * Stores rendered texts as one file per key and reads them back as surfaces. Key derives the
 * number that names an entry, Write stores surfaces under it, and Read returns them only if the
 * header, the length and the checksum all agree. Both sides share the header layout, the row
 * format and the checksum, so a change to one of these needs a new kVersion. With no sprite cache
 * folder, both do nothing.
 */
#include "engine/ui/TextDiskCache.h"

#include <sys/stat.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "engine/sdl/FrameHash.h"
#include "engine/sdl/PictureCacheFolder.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "platform/log.h"

namespace tw {

namespace {

constexpr char kMagic[4] = {'T', 'W', 'T', 'X'};
// 2: the checksum is XXH3 of the pixel bytes.
constexpr std::uint32_t kVersion = 2;
// Limits what a damaged header can make Read allocate. Write applies the same limit, so it stores
// no entry that Read would refuse for its size.
constexpr int kMaxSide = 8192;

// Written and read as raw bytes. The fields are ordered so that the 64-bit ones fall on multiples
// of 8, which leaves no padding in its 40 bytes.
struct Header {
  char magic[4];
  std::uint32_t version;
  std::uint64_t key;
  std::int32_t fillW, fillH;
  std::int32_t outlineW, outlineH;  // 0 x 0: no outline
  std::uint64_t checksum;           // of the pixels, text then outline
};

std::uint64_t g_hits = 0;
bool g_writeFailureLogged = false;


// XXH3 of the rows, text then outline.
void AddToChecksum(XXH3_state_t& state, const SDL_Surface& s) {
  // Goes row by row because the pitch may exceed w * 4. The bytes after a row are not stored, so
  // hashing them would make a good file fail its check.
  for (int y = 0; y < s.h; ++y)
    XXH3_64bits_update(&state, static_cast<const Uint8*>(s.pixels) + y * s.pitch, static_cast<std::size_t>(s.w) * 4);
}

std::uint64_t Checksum(const SDL_Surface& fill, const SDL_Surface* outline) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  AddToChecksum(state, fill);
  if (outline) AddToChecksum(state, *outline);
  return XXH3_64bits_digest(&state);
}

std::filesystem::path EntryPath(std::uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "text-%016llx.px", static_cast<unsigned long long>(key));
  return SpriteDiskCache::folder() / name;
}

bool SaneSize(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// Returns null when the surface cannot be created or the file ends early; a partly filled surface
// is freed here.
SDL_Surface* ReadPixels(std::FILE* f, int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; s && y < h; ++y)
    if (std::fread(static_cast<Uint8*>(s->pixels) + y * s->pitch, 4, static_cast<std::size_t>(w), f) !=
        static_cast<std::size_t>(w)) {
      SDL_FreeSurface(s);
      return nullptr;
    }
  return s;
}

bool WritePixels(std::FILE* f, const SDL_Surface& s) {
  for (int y = 0; y < s.h; ++y)
    if (std::fwrite(static_cast<const Uint8*>(s.pixels) + y * s.pitch, 4, static_cast<std::size_t>(s.w), f) !=
        static_cast<std::size_t>(s.w))
      return false;
  return true;
}

void LogWriteFailure(const std::string& what) {
  if (g_writeFailureLogged) return;
  g_writeFailureLogged = true;
  Log::Warningf("ui", "cannot keep rasterised texts in {} ({}); they are made afresh next time",
                SpriteDiskCache::folder().string(), what);
}

}  // namespace

std::uint64_t TextDiskCache::Key(const char* fontFile, std::string_view text, int pixelSize, int wrapWidth, int hAlign,
                                 int outlinePx) {
  FrameHash hash;
  // The + 1 includes the terminating zero, which separates the path from the values after it.
  hash.Bytes(fontFile, std::strlen(fontFile) + 1);
  struct stat info {};
  // A font file replaced in place gets a new stamp and so new keys; its old entries are simply no
  // longer found. If stat fails, the key is made without the stamp.
  if (stat(fontFile, &info) == 0) {
    const std::int64_t stamp[3] = {static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                   static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    hash.Add(stamp);
  }
  const std::int32_t numbers[4] = {pixelSize, wrapWidth, hAlign, outlinePx};
  hash.Add(numbers);
  // The text comes last, after values of fixed size, so its length need not be hashed.
  hash.Bytes(text.data(), text.size());
  return hash.value();
}

bool TextDiskCache::Read(std::uint64_t key, SDL_Surface*& fill, SDL_Surface*& outline) {
  fill = outline = nullptr;
  if (SpriteDiskCache::folder().empty()) return false;
  std::FILE* f = std::fopen(EntryPath(key).c_str(), "rb");
  if (!f) return false;
  Header head{};
  // The sizes are checked before pixels are read. An outline is either 0 x 0 or has two valid
  // sides.
  bool ok = std::fread(&head, sizeof head, 1, f) == 1 && std::memcmp(head.magic, kMagic, 4) == 0 &&
            head.version == kVersion && head.key == key && SaneSize(head.fillW, head.fillH) &&
            (head.outlineW == 0 ? head.outlineH == 0 : SaneSize(head.outlineW, head.outlineH));
  if (ok) fill = ReadPixels(f, head.fillW, head.fillH);
  if (ok && fill && head.outlineW > 0) outline = ReadPixels(f, head.outlineW, head.outlineH);
  char extra;
  // Reading one more byte must fail: a file longer than its header announces is refused like one
  // that is too short.
  ok = ok && fill && (head.outlineW == 0 || outline) && std::fread(&extra, 1, 1, f) == 0;
  ok = ok && Checksum(*fill, outline) == head.checksum;
  struct stat info {};
  // Reported only for an entry that passed each check, and before fclose, since the call takes the
  // open file's descriptor.
  if (ok && fstat(fileno(f), &info) == 0) PictureCacheFolder::Used(fileno(f), info.st_mtim.tv_sec);
  std::fclose(f);
  if (!ok) {
    // SDL_FreeSurface accepts null, so this serves a failure at any stage. Both outputs are null
    // whenever Read returns false.
    SDL_FreeSurface(fill);
    SDL_FreeSurface(outline);
    fill = outline = nullptr;
    return false;
  }
  ++g_hits;
  return true;
}

void TextDiskCache::Write(std::uint64_t key, const SDL_Surface& fill, const SDL_Surface* outline) {
  const std::filesystem::path& folder = SpriteDiskCache::folder();
  // The file does not record a pixel format and Read creates ARGB8888, so other formats are left
  // out, without a log entry.
  if (folder.empty() || fill.format->format != SDL_PIXELFORMAT_ARGB8888 || !SaneSize(fill.w, fill.h)) return;
  if (outline && (outline->format->format != SDL_PIXELFORMAT_ARGB8888 || !SaneSize(outline->w, outline->h))) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return LogWriteFailure(ec.message());
  Header head{};
  std::memcpy(head.magic, kMagic, 4);
  head.version = kVersion;
  head.key = key;
  head.fillW = fill.w;
  head.fillH = fill.h;
  head.outlineW = outline ? outline->w : 0;
  head.outlineH = outline ? outline->h : 0;
  head.checksum = Checksum(fill, outline);
  const std::filesystem::path target = EntryPath(key);
  // No sync, as for the sprites: a torn entry fails its checksum and is made again.
  const std::filesystem::path temp = target.string() + ".tmp" + std::to_string(std::random_device{}());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return LogWriteFailure(std::strerror(errno));
  bool ok = std::fwrite(&head, sizeof head, 1, f) == 1 && WritePixels(f, fill) && (!outline || WritePixels(f, *outline));
  // fclose writes out buffered data, so its failure counts as a failed write. It stands first so
  // that the file is closed even when ok is already false.
  ok = (std::fclose(f) == 0) && ok;
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    LogWriteFailure(ok ? ec.message() : std::string("write failed"));
    return;
  }
  // The size on disk: a 100 x 20 text without an outline is 40 + 8000 = 8040 bytes.
  std::uint64_t bytes = sizeof head + static_cast<std::uint64_t>(fill.w) * fill.h * 4;
  if (outline) bytes += static_cast<std::uint64_t>(outline->w) * outline->h * 4;
  PictureCacheFolder::Added(bytes);
}

std::uint64_t TextDiskCache::hits() { return g_hits; }

}  // namespace tw
