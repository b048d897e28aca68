// Picture encodings through SDL_image (JPEG, PNG and the rest of its formats).
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "engine/sdl/ImageLibrary.h"

namespace tw {
namespace {

bool SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Takes over a non-null surface and frees it, so callers can hand on a loader's result unchecked:
// null becomes the decode error. out is assigned only after the whole copy, so a failure leaves it
// as it was.
bool SurfaceToPicture(SDL_Surface* surface, Picture& out, std::string* error) {
  if (!surface) return SetError(error, std::string("cannot decode the picture: ") + IMG_GetError());
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  if (!rgba) return SetError(error, std::string("cannot convert the picture: ") + SDL_GetError());
  Picture picture;
  picture.width = rgba->w;
  picture.height = rgba->h;
  picture.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  // Copied row by row because a surface's pitch may exceed its width in bytes. With a width of 3
  // and a pitch of 16, row 1 is read from byte 16 and written to byte 12.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(picture.rgba.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                static_cast<std::size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  out = std::move(picture);
  return true;
}

// The stream reads the caller's bytes in place, so they must stay alive until it is closed.
SDL_RWops* ReadFrom(std::string_view bytes) { return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())); }

}  // namespace

bool PictureCodec::EncodeJpeg(const Picture& picture, int quality, std::string& out, std::string* error) {
  // The surface below reads the vector directly, so a short one would be read past its end. A 2 by
  // 2 picture needs exactly 16 bytes.
  if (picture.empty() || picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
    return SetError(error, "cannot encode an empty or inconsistent picture");
  img::Init(IMG_INIT_JPG);
  // Wraps the picture's pixels without a copy; SDL does not own them, so SDL_FreeSurface leaves
  // them alone.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.width, picture.height,
                                         32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return SetError(error, std::string("cannot encode the picture: ") + SDL_GetError());
  std::string bytes;
  SDL_RWops* sink = SDL_AllocRW();
  // A growing in-memory sink: SDL's memory streams cannot grow, so this one appends to `bytes`.
  sink->hidden.unknown.data1 = &bytes;
  // SDL expects a count of items here, not bytes; returning less than num would mean a failed
  // write.
  sink->write = [](SDL_RWops* ctx, const void* ptr, size_t size, size_t num) -> size_t {
    auto* target = static_cast<std::string*>(ctx->hidden.unknown.data1);
    target->append(static_cast<const char*>(ptr), size * num);
    return num;
  };
  sink->size = [](SDL_RWops* ctx) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(ctx->hidden.unknown.data1)->size());
  };
  sink->seek = [](SDL_RWops* ctx, Sint64, int) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(ctx->hidden.unknown.data1)->size());
  };
  sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  // Frees only the stream object. The string belongs to EncodeJpeg, which still needs it after the
  // close.
  sink->close = [](SDL_RWops* ctx) -> int {
    SDL_FreeRW(ctx);
    return 0;
  };
  // The 1 makes SDL_image close the sink, so it is not closed again here. Quality 0 becomes 1 and
  // 150 becomes 100.
  const int rc = img::SaveJPG_RW(surface, sink, 1, std::clamp(quality, 1, 100));
  SDL_FreeSurface(surface);
  if (rc != 0) return SetError(error, std::string("cannot encode the picture as JPEG: ") + IMG_GetError());
  out = std::move(bytes);
  return true;
}

bool PictureCodec::DecodeJpeg(std::string_view bytes, Picture& out, std::string* error) {
  img::Init(IMG_INIT_JPG);
  SDL_RWops* source = ReadFrom(bytes);
  // Refuses other formats, even those Decode would read. The test puts the stream back where it
  // was, so the loader starts at the first byte.
  if (!img::isJPG(source)) {
    SDL_RWclose(source);
    return SetError(error, "cannot decode the picture: not a JPEG file");
  }
  SDL_Surface* surface = img::LoadJPG_RW(source);
  SDL_RWclose(source);
  return SurfaceToPicture(surface, out, error);
}

bool PictureCodec::Decode(std::string_view bytes, Picture& out, std::string* error) {
  img::Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_WEBP);
  // Load_RW picks the decoder from the content, and the 1 has it close the stream whether or not
  // decoding works.
  return SurfaceToPicture(img::Load_RW(ReadFrom(bytes), 1), out, error);
}

}  // namespace tw
