// Reading sound clips: where the file is, how long it plays, and the one copy per file
// that every source naming it shares.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Seconds of sound in a WAV file, as SDL decodes it; false if SDL cannot read it.
bool WavLength(const std::string& file, float& seconds, std::string& why) {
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

// Seconds of sound in an Ogg Vorbis stream: the granule position (samples) of its last page
// over the sample rate of its identification header.
bool OggVorbisLength(const std::vector<unsigned char>& d, float& seconds, std::string& why) {
  constexpr std::size_t kPageHeader = 27;  // up to and including the segment count
  if (d.size() < kPageHeader || std::memcmp(d.data(), "OggS", 4) != 0) return why = "not an Ogg stream", false;
  const std::size_t firstPacket = kPageHeader + d[26];
  // Identification packet: type 1, "vorbis", version (4), channels (1), rate (4).
  if (d.size() < firstPacket + 16 || d[firstPacket] != 1 || std::memcmp(&d[firstPacket + 1], "vorbis", 6) != 0)
    return why = "the Ogg stream is not Vorbis", false;
  const std::uint32_t rate = Le32(&d[firstPacket + 12]);
  if (rate == 0) return why = "the Vorbis header gives no sample rate", false;
  // The last page that ends a packet carries the stream's length in samples.
  for (std::size_t i = d.size() - kPageHeader + 1; i-- > 0;) {
    if (d[i] != 'O' || std::memcmp(&d[i], "OggS", 4) != 0 || d[i + 4] != 0) continue;
    const std::uint64_t granule = Le64(&d[i + 6]);
    if (granule == ~std::uint64_t(0)) continue;  // no packet ends on this page
    seconds = static_cast<float>(double(granule) / rate);
    return true;
  }
  return why = "the Ogg stream has no page that ends a packet", false;
}

bool ClipLength(const std::filesystem::path& file, float& seconds, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return why = "cannot be read", false;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(&bytes[8], "WAVE", 4) == 0)
    return WavLength(file.string(), seconds, why);
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return OggVorbisLength(bytes, seconds, why);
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
