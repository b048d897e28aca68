#include "engine/sdl/SpriteDiskCache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace tw {

namespace {

constexpr char kMagic[4] = {'T', 'W', 'P', 'X'};
constexpr std::uint32_t kVersion = 1;
constexpr int kMaxSide = 8192;

struct Header {
  char magic[4];
  std::uint32_t version;
  std::int32_t width, height;
  std::uint64_t pathHash;
  std::uint64_t contentHash;
  std::uint64_t checksum;  // of the pixels
  std::uint32_t opaque;    // 1: every pixel has alpha 255
  std::uint32_t reserved;
};

std::filesystem::path g_folder;
std::uint64_t g_hits = 0;
bool g_writeFailureLogged = false;

std::uint64_t Fnv(const void* data, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A quick checksum of the pixels, a word at a time (megabytes per picture).
std::uint64_t Checksum(const std::uint32_t* px, std::size_t count) {
  std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0;
  for (std::size_t i = 0; i < count; ++i) {
    a = (a ^ px[i]) * 0x100000001B3ull;
    b += a >> 17;
  }
  return a ^ (b << 1);
}

std::uint64_t PathHash(const std::filesystem::path& file) {
  const std::string s = file.lexically_normal().string();
  return Fnv(s.data(), s.size());
}

std::filesystem::path EntryPath(std::uint64_t pathHash, std::uint64_t contentHash, int w, int h) {
  std::uint64_t key = Fnv(&pathHash, sizeof pathHash);
  key = Fnv(&contentHash, sizeof contentHash, key);
  key = Fnv(&w, sizeof w, key);
  key = Fnv(&h, sizeof h, key);
  char name[40];
  std::snprintf(name, sizeof name, "%016llx-%dx%d.px", static_cast<unsigned long long>(key), w, h);
  return g_folder / name;
}

void LogWriteFailure(const std::string& what) {
  if (g_writeFailureLogged) return;
  g_writeFailureLogged = true;
  Log::Warningf("render", "cannot keep rasterised pictures in {} ({}); they are made afresh next time",
                g_folder.string(), what);
}

}  // namespace

void SpriteDiskCache::SetFolder(std::filesystem::path folder) {
  g_folder = std::move(folder);
  g_writeFailureLogged = false;
}
const std::filesystem::path& SpriteDiskCache::folder() { return g_folder; }
std::uint64_t SpriteDiskCache::hits() { return g_hits; }

std::uint64_t SpriteDiskCache::HashFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::uint64_t h = 14695981039346656037ull;
  char buf[16384];
  while (in) {
    in.read(buf, sizeof buf);
    h = Fnv(buf, static_cast<std::size_t>(in.gcount()), h);
  }
  return h;
}

SDL_Surface* SpriteDiskCache::Read(const std::filesystem::path& file, std::uint64_t contentHash, int w, int h,
                                   bool& opaque) {
  if (g_folder.empty() || contentHash == 0 || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  const std::uint64_t pathHash = PathHash(file);
  std::FILE* f = std::fopen(EntryPath(pathHash, contentHash, w, h).c_str(), "rb");
  if (!f) return nullptr;
  Header head{};
  SDL_Surface* out = nullptr;
  if (std::fread(&head, sizeof head, 1, f) == 1 && std::memcmp(head.magic, kMagic, 4) == 0 &&
      head.version == kVersion && head.width == w && head.height == h && head.pathHash == pathHash &&
      head.contentHash == contentHash) {
    out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = out != nullptr;
    for (int y = 0; ok && y < h; ++y)
      ok = std::fread(static_cast<Uint8*>(out->pixels) + y * out->pitch, 4, static_cast<std::size_t>(w), f) ==
           static_cast<std::size_t>(w);
    char extra;
    ok = ok && std::fread(&extra, 1, 1, f) == 0;  // exactly as long as its header says
    std::uint64_t sum = 0;
    for (int y = 0; ok && y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
      sum = sum * 31 + Checksum(row, static_cast<std::size_t>(w));
    }
    if (!ok || sum != head.checksum) {
      SDL_FreeSurface(out);
      out = nullptr;
    }
  }
  std::fclose(f);
  if (out) {
    ++g_hits;
    opaque = head.opaque == 1;
  }
  return out;
}

void SpriteDiskCache::Write(const std::filesystem::path& file, std::uint64_t contentHash, const SDL_Surface& pixels,
                            bool opaque) {
  if (g_folder.empty() || contentHash == 0 || pixels.format->format != SDL_PIXELFORMAT_ARGB8888) return;
  std::error_code ec;
  std::filesystem::create_directories(g_folder, ec);
  if (ec) return LogWriteFailure(ec.message());
  Header head{};
  std::memcpy(head.magic, kMagic, 4);
  head.version = kVersion;
  head.width = pixels.w;
  head.height = pixels.h;
  head.pathHash = PathHash(file);
  head.contentHash = contentHash;
  head.opaque = opaque ? 1 : 0;
  for (int y = 0; y < pixels.h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(pixels.pixels) + y * pixels.pitch);
    head.checksum = head.checksum * 31 + Checksum(row, static_cast<std::size_t>(pixels.w));
  }
  const std::filesystem::path target = EntryPath(head.pathHash, contentHash, pixels.w, pixels.h);
  // Renamed into place without a sync: a cache entry lost or torn by a power cut fails its
  // checksum and is made again, and syncing would cost more than rasterising.
  std::random_device rd;
  const std::filesystem::path temp = target.string() + ".tmp" + std::to_string(rd());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return LogWriteFailure(std::strerror(errno));
  bool ok = std::fwrite(&head, sizeof head, 1, f) == 1;
  for (int y = 0; ok && y < pixels.h; ++y)
    ok = std::fwrite(static_cast<const Uint8*>(pixels.pixels) + y * pixels.pitch, 4, static_cast<std::size_t>(pixels.w),
                     f) == static_cast<std::size_t>(pixels.w);
  ok = (std::fclose(f) == 0) && ok;
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    LogWriteFailure(ok ? ec.message() : std::string("write failed"));
  }
}

}  // namespace tw
