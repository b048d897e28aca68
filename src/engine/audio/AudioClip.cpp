// Reading sound clips: where the file is, how long it plays, and the one copy per file
// that every source naming it shares.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/audio/AudioEngine.h"
#include "platform/audio.h"
#include "platform/settings.h"

namespace tw {

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t Le64(const unsigned char* p) { return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32; }

// Seconds of sound in a WAV file, as SDL decodes it; false if SDL cannot read it. SDL
// decodes the whole file, so this is for the formats PcmWavLength does not know.
bool DecodedWavLength(const std::string& file, float& seconds, std::string& why) {
  SDL_AudioSpec wav;
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &wav, &data, &bytes)) {
    why = SDL_GetError();
    return false;
  }
  SDL_FreeWAV(data);
  const double frameBytes = double(SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
  if (wav.freq <= 0 || frameBytes <= 0) return why = "no sample rate", false;
  seconds = static_cast<float>(bytes / frameBytes / wav.freq);
  return true;
}

// Seconds of sound in a plain PCM or float WAV file, from its "fmt " and "data" chunk
// headers alone (the samples are not read): what SDL would decode, a data chunk cut short
// by the end of the file counting as far as it goes. False when the file is of another
// kind, which SDL then decodes.
bool PcmWavLength(std::ifstream& in, std::uintmax_t fileSize, float& seconds) {
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  std::uint32_t rate = 0;
  std::uintmax_t at = sizeof header;
  while (at + 8 <= fileSize) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return false;
    const std::uint32_t size = Le32(chunk + 4);
    at += 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < sizeof fmt || !in.read(reinterpret_cast<char*>(fmt), sizeof fmt)) return false;
      format = static_cast<std::uint16_t>(fmt[0] | fmt[1] << 8);
      channels = static_cast<std::uint16_t>(fmt[2] | fmt[3] << 8);
      rate = Le32(fmt + 4);
      blockAlign = static_cast<std::uint16_t>(fmt[12] | fmt[13] << 8);
      bits = static_cast<std::uint16_t>(fmt[14] | fmt[15] << 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      constexpr std::uint16_t kPcm = 1, kFloat = 3;
      const bool plain = (format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                         (format == kFloat && bits == 32);
      if (!plain || channels == 0 || rate == 0 || blockAlign != channels * (bits / 8)) return false;
      const std::uintmax_t bytes = std::min<std::uintmax_t>(size, fileSize - at);
      const std::uintmax_t frames = bytes / blockAlign;  // a last, incomplete frame is dropped
      seconds = static_cast<float>(static_cast<double>(frames) / rate);
      return true;
    }
    at += size + (size & 1);  // chunks are padded to an even size
  }
  return false;
}

// Seconds of sound in an Ogg Vorbis stream: the granule position (samples) of its last page
// over the sample rate of its identification header. `head` is the start of the file, `tail`
// its end, which holds the last page (a page is at most 65307 bytes).
bool OggVorbisLength(const std::vector<unsigned char>& head, const std::vector<unsigned char>& d, float& seconds,
                     std::string& why) {
  constexpr std::size_t kPageHeader = 27;  // up to and including the segment count
  if (head.size() < kPageHeader || std::memcmp(head.data(), "OggS", 4) != 0) return why = "not an Ogg stream", false;
  const std::size_t firstPacket = kPageHeader + head[26];
  // Identification packet: type 1, "vorbis", version (4), channels (1), rate (4).
  if (head.size() < firstPacket + 16 || head[firstPacket] != 1 ||
      std::memcmp(&head[firstPacket + 1], "vorbis", 6) != 0)
    return why = "the Ogg stream is not Vorbis", false;
  const std::uint32_t rate = Le32(&head[firstPacket + 12]);
  if (rate == 0) return why = "the Vorbis header gives no sample rate", false;
  // The last page that ends a packet carries the stream's length in samples.
  for (std::size_t i = d.size() < kPageHeader ? 0 : d.size() - kPageHeader + 1; i-- > 0;) {
    if (d[i] != 'O' || std::memcmp(&d[i], "OggS", 4) != 0 || d[i + 4] != 0) continue;
    const std::uint64_t granule = Le64(&d[i + 6]);
    if (granule == ~std::uint64_t(0)) continue;  // no packet ends on this page
    seconds = static_cast<float>(double(granule) / rate);
    return true;
  }
  return why = "the Ogg stream has no page that ends a packet", false;
}

// Up to `count` bytes of `in` from `offset`.
std::vector<unsigned char> ReadRange(std::ifstream& in, std::uintmax_t offset, std::uintmax_t count) {
  std::vector<unsigned char> bytes(count);
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return bytes;
}

// Reads only the headers (and an Ogg stream's last page), never the whole sound: the clips
// of a scene are named at its load, before its first frame.
bool ClipLength(const std::filesystem::path& file, float& seconds, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!in || ec) return why = "cannot be read", false;
  constexpr std::uintmax_t kHead = 4096, kLastPage = 65307 + 27;
  const std::vector<unsigned char> head = ReadRange(in, 0, std::min(size, kHead));
  if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(&head[8], "WAVE", 4) == 0) {
    in.clear();
    in.seekg(0);
    if (PcmWavLength(in, size, seconds)) return true;
    return DecodedWavLength(file.string(), seconds, why);
  }
  if (head.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0) {
    const std::uintmax_t from = size > kLastPage ? size - kLastPage : 0;
    return OggVorbisLength(head, ReadRange(in, from, size - from), seconds, why);
  }
  return why = "neither a WAV file nor an OGG stream", false;
}

std::unordered_map<std::string, AudioClipRef>& Cache() {
  static std::unordered_map<std::string, AudioClipRef> clips;
  return clips;
}

}  // namespace

AudioClipRef LoadAudioClip(std::string_view path, std::string& error) {
  const std::filesystem::path file = std::filesystem::path(Setting::String("assets_dir")) / path;
  const std::string key = file.lexically_normal().string();
  auto& cache = Cache();
  if (auto it = cache.find(key); it != cache.end()) {
    AudioEngine::Current().Preload(*it->second);
    return it->second;
  }
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(file, ec)) {
    error = "missing asset \"" + std::string(path) + "\"";
    return nullptr;
  }
  auto clip = std::make_shared<AudioClipAsset>();
  clip->path = std::string(path);
  clip->file = key;
  std::string why;
  if (!ClipLength(file, clip->length, why)) {
    error = "sound \"" + std::string(path) + "\" cannot be read: " + why;
    return nullptr;
  }
  AudioEngine::Current().Preload(*clip);
  cache.emplace(key, clip);
  return clip;
}

}  // namespace tw
