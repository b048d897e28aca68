// Sprite loading (PNG or SVG through SDL_image), the path cache, materials and sorting layers.

#include <map>
#include <system_error>

#include <cmath>
#include <cstdio>
#include <cstring>
#include "engine/sdl/SpriteDiskCache.h"
#include "engine/sdl/ImageLibrary.h"
#include "engine/sdl/SpriteImage.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace tw {
namespace {

// State behind all sprite loading. `byPath` is keyed by the path text as the caller gave it, and
// std::less<> lets a string_view be looked up without making a string. `nextId` only grows:
// clearing the cache leaves it alone, so an id is not given out twice.
struct Store {
  std::filesystem::path assetsDir;
  // Separate from `assetsDir` because an empty path is also a folder that can be set.
  bool assetsDirSet = false;
  std::map<std::string, SpriteRef, std::less<>> byPath;
  std::uint64_t nextId = 1;
};

Store& TheStore() {
  static Store store;
  return store;
}

// Needs ARGB8888 pixels, where alpha is the top byte of each word. It reads only w, h, pitch and
// pixels, which lets RasteriseInto pass a surface filled in by hand.
bool AllOpaque(const SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

// Converts to ARGB8888 (the format the frame is drawn in) and wraps the pixels.
std::shared_ptr<detail::SpriteImage> MakeImage(SDL_Surface* decoded, std::string& error) {
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  // Freed whether or not the conversion worked, so callers must not touch `decoded` after this
  // call.
  SDL_FreeSurface(decoded);
  if (!converted) {
    error = SDL_GetError();
    return nullptr;
  }
  auto image = std::make_shared<detail::SpriteImage>();
  image->surface = converted;
  image->id = TheStore().nextId++;
  image->opaque = AllOpaque(converted);
  return image;
}

}  // namespace

void SpriteStore::SetAssetsDir(std::filesystem::path dir) {
  Store& s = TheStore();
  // Setting the same folder again keeps the loaded sprites.
  if (s.assetsDirSet && s.assetsDir == dir) return;
  s.assetsDir = std::move(dir);
  s.assetsDirSet = true;
  s.byPath.clear();  // the same relative path may now name another file
}

std::filesystem::path SpriteStore::AssetsDir() {
  Store& s = TheStore();
  // The setting is read once, at the first need; later changes to it have no effect here.
  if (!s.assetsDirSet) {
    s.assetsDir = Setting::String("assets_dir");
    s.assetsDirSet = true;
  }
  return s.assetsDir;
}

void SpriteStore::Clear() { TheStore().byPath.clear(); }

SpriteRef SpriteStore::FromSurface(SDL_Surface* owned, std::string name, float pixelsPerUnit) {
  if (!owned) return nullptr;
  std::string error;
  // MakeImage has taken the surface over, so the failure path below has nothing left to free.
  auto image = MakeImage(owned, error);
  if (!image) {
    Log::Errorf("render", "cannot use the pixels of \"{}\": {}", name, error);
    return nullptr;
  }
  auto asset = std::make_shared<SpriteAsset>();
  asset->path = std::move(name);
  asset->width = image->surface->w;
  asset->height = image->surface->h;
  asset->pixelsPerUnit = pixelsPerUnit;
  asset->image = std::move(image);
  return asset;
}

// The pixel size an SVG's root element declares ("width" and "height" in px), so the
// picture can wait to be rasterised until it is drawn.
static bool SvgSize(const std::filesystem::path& file, int& w, int& h) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  // Only the first 2047 bytes are searched, with one kept for the terminator strstr needs. A root
  // element that starts later counts as having no size.
  char head[2048];
  const std::size_t n = std::fread(head, 1, sizeof head - 1, f);
  std::fclose(f);
  head[n] = 0;
  const char* svg = std::strstr(head, "<svg");
  if (!svg) return false;
  // Null when the tag does not close within the bytes read; the search then runs to the
  // terminator.
  const char* end = std::strchr(svg, '>');
  auto attr = [&](const char* name, int& out) {
    for (const char* p = std::strstr(svg, name); p && (!end || p < end); p = std::strstr(p + 1, name)) {
      // The name must follow white space, so the "width" inside "stroke-width" is passed over.
      // Reading p[-1] stays in the buffer because `svg` itself starts with '<'.
      if (p[-1] != ' ' && p[-1] != '\n' && p[-1] != '\t') continue;
      const char* q = p + std::strlen(name);
      if (*q != '=' || (q[1] != '"' && q[1] != '\'')) continue;
      char* stop = nullptr;
      const double v = std::strtod(q + 2, &stop);
      // Accepts "64" and "64px", but refuses "100%", "12mm" and "0". The caller then decodes the
      // picture at once to learn its size.
      if (stop == q + 2 || v <= 0 || (*stop != '"' && *stop != '\'' && std::strncmp(stop, "px", 2) != 0)) return false;
      // Rounded up, so "23.2px" becomes 24 and no part of the picture is cut off.
      out = static_cast<int>(std::ceil(v));
      return true;
    }
    return false;
  };
  return attr("width", w) && attr("height", h);
}

bool detail::SpriteImage::Decode(int nativeW, int nativeH) const {
  if (surface) return true;
  // An empty `file` without a surface means that decoding failed before or that there was nothing
  // to decode. This stops a second try and a second log line.
  if (file.empty()) return false;
  // A vector picture at its own size is one more size for the disk cache: a second start
  // reads it instead of rasterising it again.
  if (!vectorFile.empty() && nativeW > 0 && nativeH > 0 && !SpriteDiskCache::folder().empty()) {
    bool isOpaque = false;
    // If this fails, the plain decode below still gets its chance.
    if (SDL_Surface* raster = Rasterise(nativeW, nativeH, isOpaque)) {
      surface = raster;
      opaque = isOpaque;
      // `file` is not mutable, hence the cast; clearing it marks the picture as decoded.
      // `vectorFile` stays, so other sizes can still be made.
      const_cast<SpriteImage*>(this)->file.clear();
      return true;
    }
  }
  SDL_Surface* decoded = img::Load(file.c_str());
  std::string why;
  std::shared_ptr<SpriteImage> made = decoded ? MakeImage(decoded, why) : nullptr;
  if (!made) {
    // `decoded` is only tested for null here, as MakeImage has already freed it.
    Log::Errorf("render", "cannot decode \"{}\": {}", file.string(), decoded ? why : std::string(IMG_GetError()));
    const_cast<SpriteImage*>(this)->file.clear();  // reported once
    return false;
  }
  // `surface` was null, so `made` leaves with nothing to free. This image keeps its own id, by
  // which it is already known; the one MakeImage drew is simply used up.
  std::swap(surface, made->surface);
  opaque = made->opaque;
  const_cast<SpriteImage*>(this)->file.clear();
  return true;
}

// For v = c * t the quotient is (v + 1 + (v >> 8)) >> 8. With c = 200 and t = 128, v is 25600 and
// (25600 + 1 + 100) >> 8 gives 100, as 25600 / 255 does. The alpha factor of 255 gives back each
// alpha value unchanged, so an opaque picture stays opaque.
void detail::BakeTint(void* pixels, int w, int h, int pitch, std::uint32_t rgb) {
  // c * t / 255 rounded down, as SDL's colour modulation does, for c * t <= 65025 without a
  // division; byte by byte over a block of whole pixels, so the compiler does 16 at once.
  // ARGB8888 words hold B, G, R, A in memory on a little-endian machine.
  const std::uint16_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  const std::uint16_t lane[4] = {b, g, r, 255};
#else
  const std::uint16_t lane[4] = {255, r, g, b};
#endif
  // Must be a multiple of 4, so that each block starts on a whole pixel and factor[j] meets its
  // own channel.
  constexpr int kBlock = 64;
  std::uint16_t factor[kBlock];
  for (int i = 0; i < kBlock; ++i) factor[i] = lane[i & 3];
  const int n = w * 4;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
      for (int j = 0; j < kBlock; ++j) {  // 16-bit lanes: 255 * 255 + 1 + 254 fits
        const std::uint16_t v = static_cast<std::uint16_t>(row[i + j] * factor[j]);
        row[i + j] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v + 1 + (v >> 8)) >> 8);
      }
    // The pixels left after the last full block: at width 20 a row has 80 bytes, 64 in the block
    // and 16 here. It stops at n, so row padding is not touched.
    for (; i < n; ++i) {
      const unsigned v = static_cast<unsigned>(row[i]) * lane[i & 3];
      row[i] = static_cast<std::uint8_t>((v + 1 + (v >> 8)) >> 8);
    }
  }
}

SDL_Surface* detail::SpriteImage::Rasterise(int w, int h, bool& opaqueOut) const {
  if (vectorFile.empty() || rasterFailed_ || w <= 0 || h <= 0) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (out && !RasteriseInto(w, h, kUntinted, out->pixels, out->pitch, opaqueOut)) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}

// Tries the disk for the exact size and colour first. Failing that, a tinted picture is made from
// the plain one by a call to itself, which goes only one level deep since that call asks for
// kUntinted, and a plain one is drawn from the SVG.
bool detail::SpriteImage::RasteriseInto(int w, int h, std::uint32_t rgb, void* pixels, int pitch,
                                        bool& opaqueOut) const {
  // One failed drawing sets `rasterFailed_`, after which every size and colour of this picture is
  // refused without another log line.
  if (vectorFile.empty() || rasterFailed_ || w <= 0 || h <= 0 || !pixels || pitch < w * 4) return false;
  // Drops the top byte, so 0xFFFFFFFF counts as untinted and does not get a disk entry of its own.
  rgb &= kUntinted;
  const bool keep = !SpriteDiskCache::folder().empty();
  if (keep) {
    // Hashed once per image, so an edit to the file during the run is not noticed by an image
    // already hashed. An unreadable file leaves 0, which is tried again at the next call.
    if (contentHash_ == 0) contentHash_ = SpriteDiskCache::HashFile(vectorFile);
    if (SpriteDiskCache::Read(vectorFile, contentHash_, w, h, rgb, pixels, pitch, opaqueOut)) return true;
  }
  if (rgb != kUntinted) {
    // The plain picture (from the disk when it is there), coloured; kept coloured as well,
    // so the next start reads it as it is drawn.
    if (!RasteriseInto(w, h, kUntinted, pixels, pitch, opaqueOut)) return false;
    // `opaqueOut` from the plain picture still holds, because the tint leaves alpha alone.
    BakeTint(pixels, w, h, pitch, rgb);
    if (keep) SpriteDiskCache::Write(vectorFile, contentHash_, w, h, rgb, pixels, pitch, opaqueOut);
    return true;
  }
  SDL_RWops* rw = SDL_RWFromFile(vectorFile.c_str(), "rb");
  SDL_Surface* drawn = rw ? img::LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  // Into the caller's pixels in one conversion; the rasteriser keeps the picture's aspect, so
  // a target rounded to whole pixels can come out a pixel off: one smooth scale then makes
  // every later draw a plain copy.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  bool ok = drawn && target;
  if (ok) {
    // Copies the pixels with their alpha. Blending would mix them with whatever the caller's
    // memory held before.
    SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
    if (drawn->w == w && drawn->h == h) {
      ok = SDL_BlitSurface(drawn, nullptr, target, nullptr) == 0;
    } else {
      // Reached when the sizes differ: a 100x50 picture asked for at 33x17 would need a height of
      // 16.5 to keep its shape. It is stretched to fill the whole target.
      SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_Rect all{0, 0, w, h};
      ok = argb && SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE) == 0 &&
           SDL_BlitScaled(argb, nullptr, target, &all) == 0;
      SDL_FreeSurface(argb);
    }
  }
  // Frees only the wrapper: the pixels belong to the caller and stay.
  SDL_FreeSurface(target);
  SDL_FreeSurface(drawn);
  if (!ok) {
    Log::Errorf("render", "cannot rasterise \"{}\" at {}x{}: {}", vectorFile.string(), w, h, SDL_GetError());
    rasterFailed_ = true;
    return false;
  }
  // A stand-alone description of the caller's pixels for AllOpaque. SDL did not make it, so it
  // must not go to SDL_FreeSurface.
  SDL_Surface view{};
  view.w = w;
  view.h = h;
  view.pitch = pitch;
  view.pixels = pixels;
  opaqueOut = AllOpaque(&view);
  if (keep) SpriteDiskCache::Write(vectorFile, contentHash_, w, h, kUntinted, pixels, pitch, opaqueOut);
  return true;
}

SpriteRef Sprites::Load(std::string_view path, std::string* error) {
  Store& s = TheStore();
  // The key is the text as given, so "a.png" and "./a.png" load separately. Failures are not
  // stored, and a missing file is looked for again at each call.
  if (auto it = s.byPath.find(path); it != s.byPath.end()) return it->second;

  const std::filesystem::path file = std::filesystem::path(path).is_absolute()
                                         ? std::filesystem::path(path)
                                         : SpriteStore::AssetsDir() / std::filesystem::path(path);
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(file, ec)) {
    if (error) *error = "missing asset \"" + std::string(path) + "\"";
    return nullptr;
  }
  int deferredW = 0, deferredH = 0;
  // The declared size is enough to hand out the sprite without drawing it. A broken picture
  // therefore loads here and is reported only when it is decoded. The extension is compared
  // exactly: ".SVG" is decoded at once and stays a bitmap.
  if (file.extension() == ".svg" && SvgSize(file, deferredW, deferredH)) {
    auto image = std::make_shared<detail::SpriteImage>();
    image->id = s.nextId++;
    // `file` marks the picture as still to decode and is cleared by Decode, while `vectorFile`
    // stays for drawing at other sizes.
    image->file = file;
    image->vectorFile = file;
    auto asset = std::make_shared<SpriteAsset>();
    asset->path = std::string(path);
    asset->width = deferredW;
    asset->height = deferredH;
    asset->image = std::move(image);
    s.byPath.emplace(asset->path, asset);
    return asset;
  }
  SDL_Surface* decoded = img::Load(file.c_str());
  std::string why;
  std::shared_ptr<detail::SpriteImage> image;
  if (!decoded) {
    why = IMG_GetError();
  } else {
    image = MakeImage(decoded, why);
  }
  if (!image || image->surface->w <= 0 || image->surface->h <= 0) {
    if (error) *error = "missing asset \"" + std::string(path) + "\" (cannot decode: " + why + ")";
    return nullptr;
  }
  // This SVG did not declare a usable size, so it is decoded already, but it can still be
  // rasterised at any size.
  if (file.extension() == ".svg") image->vectorFile = file;
  auto asset = std::make_shared<SpriteAsset>();
  asset->path = std::string(path);
  asset->width = image->surface->w;
  asset->height = image->surface->h;
  asset->image = std::move(image);
  s.byPath.emplace(asset->path, asset);
  return asset;
}

// ---- materials ----

void Material::SetColor(std::string_view property, Color c) {
  // "_Color" lives in the `color` member and never enters `extra_`, so both ways of reaching it
  // agree.
  if (property == "_Color") {
    color = c;
    return;
  }
  for (auto& [name, value] : extra_)
    if (name == property) {
      value = c;
      return;
    }
  // Reached only when no entry has this name, which keeps names in `extra_` unique.
  extra_.emplace_back(std::string(property), c);
}

Color Material::GetColor(std::string_view property) const {
  if (property == "_Color") return color;
  for (const auto& [name, value] : extra_)
    if (name == property) return value;
  // A property that was not set reads as white.
  return Color::White();
}

// Null is valid and clears `out`. The material is built apart and handed over at the end, so after
// an error `out` still holds what it had.
bool ReadMaterial(const Json& j, MaterialRef& out, std::string& err) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  if (!j.is_object()) return err = "expected a material such as {\"name\": \"Blue\", \"color\": \"#3366ff\"}", false;
  auto m = std::make_shared<Material>();
  for (const auto& [key, value] : j.items()) {
    if (key == "name") {
      if (!value.is_string()) return err = "material name: expected a text", false;
      m->name = value.get<std::string>();
    } else if (key == "color") {
      if (!ParseColor(value, m->color, err)) return err = "material color: " + err, false;
    } else {
      // Refusing unknown keys brings a slip such as "colour" to light instead of silently leaving
      // the default.
      return err = "unknown material key \"" + key + "\" (name, color)", false;
    }
  }
  out = std::move(m);
  return true;
}

// ---- sorting layers ----

namespace {
// The position in this list is the layer's index, so reordering it changes what FromName stores
// and Name returns.
constexpr std::string_view kLayerNames[SortingLayer::kCount] = {"Background", "Default", "Foreground", "UI"};
}

std::string_view SortingLayer::Name(int index) {
  // An index outside the list, such as -1 or 7, reads as "Default".
  return index >= 0 && index < kCount ? kLayerNames[index] : kLayerNames[1];
}

// The match is exact, including case: "ui" is not found. `out` changes only on success.
bool SortingLayer::FromName(std::string_view name, SortingLayer& out) {
  for (int i = 0; i < kCount; ++i)
    if (kLayerNames[i] == name) {
      out.index = i;
      return true;
    }
  return false;
}

bool FieldCodec<SortingLayer>::Read(const Json& j, SortingLayer& out, LoadContext&, std::string& err) {
  if (!j.is_string()) return err = "expected a sorting layer name", false;
  // The names in the message are written out by hand and must follow kLayerNames.
  if (!SortingLayer::FromName(j.get<std::string>(), out))
    return err = "unknown sorting layer \"" + j.get<std::string>() + "\" (Background, Default, Foreground, UI)", false;
  return true;
}

}  // namespace tw
