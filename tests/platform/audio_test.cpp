// Sound clips read from scene data, audio sources and the global pause on the engine's
// bookkeeping (no device, 1/60 s frames), and the device path on SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "engine/audio/AudioEngine.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A PCM WAV file of `frames` silent sample frames.
std::string Wav(int rate, int channels, int bits, int frames) {
  const int block = channels * bits / 8;
  const int data = frames * block;
  std::string w = "RIFF";
  PutLe(w, 36 + data, 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);  // PCM
  PutLe(w, channels, 2);
  PutLe(w, rate, 4);
  PutLe(w, rate * block, 4);
  PutLe(w, block, 2);
  PutLe(w, bits, 2);
  w += "data";
  PutLe(w, data, 4);
  w += std::string(data, bits == 8 ? '\x80' : '\0');
  return w;
}

std::string OggPage(std::uint64_t granule, int sequence, const std::string& packet, int type) {
  std::string p = "OggS";
  p += '\0';
  p += static_cast<char>(type);
  PutLe(p, granule, 8);
  PutLe(p, 0x5457, 4);  // stream serial
  PutLe(p, sequence, 4);
  PutLe(p, 0, 4);  // checksum (the length reader does not check it)
  p += '\x01';     // one segment
  p += static_cast<char>(packet.size());
  return p + packet;
}

// The pages an Ogg Vorbis length is read from: the identification header with the sample
// rate, then audio pages whose granule position counts samples (-1: no packet ends there).
// `fillerPages` of 200 bytes of audio each come between, for a stream longer than one page.
std::string OggVorbis(std::uint32_t rate, std::uint64_t lastGranule, int fillerPages = 0) {
  std::string id = "\x01vorbis";
  PutLe(id, 0, 4);  // version
  id += '\x02';     // channels
  PutLe(id, rate, 4);
  id += std::string(12, '\0');  // bitrates
  id += "\xb8\x01";
  std::string pages = OggPage(0, 0, id, 2) + OggPage(rate / 10, 1, "audio", 0);
  for (int i = 0; i < fillerPages; ++i) pages += OggPage(rate / 5, 2 + i, std::string(200, 'a'), 0);
  return pages + OggPage(lastGranule, 2 + fillerPages, "audio", 4) +
         OggPage(~std::uint64_t(0), 3 + fillerPages, "tail", 0);
}

// A PCM WAV file with a chunk the reader skips ("LIST", odd-sized, so padded) before its data.
std::string WavWithList(int rate, int channels, int frames) {
  const std::string plain = Wav(rate, channels, 16, frames);
  std::string list = "LIST";
  PutLe(list, 5, 4);
  list += std::string("abcde") + '\0';
  std::string w = plain.substr(0, 36) + list + plain.substr(36);
  const std::string riff = [&] {
    std::string size;
    PutLe(size, w.size() - 8, 4);
    return size;
  }();
  return w.replace(4, 4, riff);
}

class AudioTest : public test::EngineFixture {
 protected:
  AudioTest() {
    std::string error;
    EXPECT_TRUE(Settings::Get().Set("assets_dir", assets_.string(), &error)) << error;
    WriteAsset("sounds/half.wav", Wav(22050, 1, 16, 11025));
    WriteAsset("sounds/click.wav", Wav(44100, 2, 16, 4410));
  }
  ~AudioTest() override { Settings::Get().ResetToDefaults(); }

  // One root object "name" holding an AudioSource with the given scene fields.
  AudioSource* Source(const std::string& name, const std::string& fields, bool active = true) {
    const std::string scene = R"({"version": 1, "objects": [{"name": ")" + name + R"(", "active": )" +
                              (active ? "true" : "false") + R"(, "components": [{"type": "AudioSource")" +
                              (fields.empty() ? "" : ", " + fields) + "}]}]}";
    const std::string error = LoadScene(scene, name + ".json");
    EXPECT_EQ(error, "");
    GameObject* go = FindObject(name);
    return go ? go->GetComponent<AudioSource>() : nullptr;
  }

  AudioClipRef Clip(const std::string& path) {
    std::string error;
    AudioClipRef c = LoadAudioClip(path, error);
    EXPECT_TRUE(c) << error;
    return c;
  }

  AudioEngine audio{AudioEngine::Mode::Silent};
};

TEST_F(AudioTest, ClipLengthComesFromTheSoundData) {
  struct Case {
    const char* path;
    std::string bytes;
    float seconds;
  };
  const Case cases[] = {
      {"sounds/mono16.wav", Wav(22050, 1, 16, 11025), 0.5f}, {"sounds/stereo16.wav", Wav(44100, 2, 16, 44100), 1.0f},
      {"sounds/mono8.wav", Wav(8000, 1, 8, 2000), 0.25f},    {"sounds/tune.ogg", OggVorbis(44100, 66150), 1.5f},
      {"sounds/short.ogg", OggVorbis(22050, 2205), 0.1f},
      // The length comes from the headers and the last page, not from reading every sample:
      // a skipped chunk, a data chunk cut short by the end of the file (its last, incomplete
      // frame dropped, as SDL decodes it), a stream far longer than its last page.
      {"sounds/listed.wav", WavWithList(8000, 2, 4000), 0.5f},
      {"sounds/shortened.wav", Wav(8000, 1, 16, 8000).substr(0, 44 + 8000 + 1), 0.5f},
      {"sounds/long.ogg", OggVorbis(44100, 441000, 400), 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteAsset(c.path, c.bytes);
    const AudioClipRef clip = Clip(c.path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->path, c.path);
    EXPECT_NEAR(clip->length, c.seconds, 1e-6);
    EXPECT_EQ(Clip(c.path), clip) << "a file is read once and shared";
  }
}

TEST_F(AudioTest, SceneFieldNamingABadClipFailsTheLoad) {
  WriteAsset("sounds/noise.wav", "not a sound at all");
  WriteAsset("sounds/cut.wav", Wav(22050, 1, 16, 100).substr(0, 30));
  WriteAsset("sounds/other.ogg", std::string("OggS") + std::string(40, '\0'));
  struct Case {
    const char* clip;
    const char* error;
  };
  const Case cases[] = {
      {R"("sounds/none.wav")", "bad.json: Speaker: AudioSource.clip: missing asset \"sounds/none.wav\""},
      {R"("")", "bad.json: Speaker: AudioSource.clip: missing asset \"\""},
      {R"("sounds/noise.wav")",
       "bad.json: Speaker: AudioSource.clip: sound \"sounds/noise.wav\" cannot be read: neither"},
      {R"("sounds/cut.wav")", "bad.json: Speaker: AudioSource.clip: sound \"sounds/cut.wav\" cannot be read"},
      {R"("sounds/other.ogg")",
       "bad.json: Speaker: AudioSource.clip: sound \"sounds/other.ogg\" cannot be read: the Ogg stream is not Vorbis"},
      {"3", "bad.json: Speaker: AudioSource.clip: expected the path of a sound under assets/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    const std::string error = LoadScene(
        std::string(
            R"({"version": 1, "objects": [{"name": "Speaker", "components": [{"type": "AudioSource", "clip": )") +
            c.clip + "}]}]}",
        "bad.json");
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  EXPECT_EQ(FindObject("Speaker"), nullptr);
}

TEST_F(AudioTest, PlaysAreLoggedWithTheVolumeAsHeard) {
  AudioSource* s = Source("Ball", R"("clip": "sounds/half.wav", "volume": 0.8)");
  ASSERT_TRUE(s);
  const AudioClipRef click = Clip("sounds/click.wav");
  Frames(3);
  s->Play();
  s->PlayOneShot(click, 0.5f);
  Frames(1);
  s->SetMute(true);
  s->PlayOneShot(click);
  s->SetMute(false);
  s->SetVolume(0.5f);
  s->PlayOneShot(click, 2.0f);  // scales above 1 are the caller's business: logged as asked
  s->SetClip(nullptr);
  s->Play();  // nothing to play: no entry

  const auto& log = audio.Log();
  ASSERT_EQ(log.size(), 4u);
  struct Expected {
    long frame;
    const char* clip;
    float volume;
    bool oneShot;
  };
  const Expected expected[] = {
      {3, "sounds/half.wav", 0.8f, false},
      {3, "sounds/click.wav", 0.4f, true},
      {4, "sounds/click.wav", 0.0f, true},
      {4, "sounds/click.wav", 1.0f, true},
  };
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].frame, expected[i].frame);
    EXPECT_EQ(log[i].object, "Ball");
    EXPECT_EQ(log[i].clip, expected[i].clip);
    EXPECT_FLOAT_EQ(log[i].volume, expected[i].volume);
    EXPECT_EQ(log[i].oneShot, expected[i].oneShot);
    EXPECT_FALSE(log[i].loop);
  }
}

TEST_F(AudioTest, ClipEndsAfterItsLengthInRealTime) {
  AudioSource* s = Source("Ball", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->isPlaying());
  Time::SetTimeScale(0);  // a paused game does not stop the sound's clock
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  Frames(29);  // 0.483 s of the 0.5 s clip
  EXPECT_TRUE(s->isPlaying());
  s->Play();  // restarts from the beginning
  Frames(29);
  EXPECT_TRUE(s->isPlaying());
  Frames(2);
  EXPECT_FALSE(s->isPlaying());

  // A one-shot counts as playing too; Stop silences it along with the main clip.
  s->PlayOneShot(Clip("sounds/half.wav"));
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, GlobalPauseFreezesEverySound) {
  AudioSource* first = Source("First", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(first);
  AudioSource* second = first->gameObject().AddComponent<AudioSource>();
  second->SetClip(Clip("sounds/half.wav"));
  first->Play();
  Frames(10);
  AudioListener::SetPause(true);
  EXPECT_TRUE(AudioListener::pause());
  second->Play();  // starts frozen
  EXPECT_EQ(audio.Log().size(), 2u);
  Frames(120);
  EXPECT_TRUE(first->isPlaying()) << "frozen, not finished";
  EXPECT_TRUE(second->isPlaying());
  AudioListener::SetPause(false);
  Frames(18);  // first: 28 frames played
  EXPECT_TRUE(first->isPlaying());
  Frames(3);  // first: 31, second: 21
  EXPECT_FALSE(first->isPlaying());
  EXPECT_TRUE(second->isPlaying());
  Frames(10);
  EXPECT_FALSE(second->isPlaying());
}

TEST_F(AudioTest, PausedSourceHoldsItsPlace) {
  AudioSource* s = Source("Ball", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(s);
  s->Play();
  Frames(10);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  Frames(100);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  Frames(19);
  EXPECT_TRUE(s->isPlaying());
  Frames(2);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopingSourceVolumeChangeAppliesAtOnce) {
  AudioSource* s = Source("Music", R"("clip": "sounds/half.wav", "loop": true, "volume": 1)");
  ASSERT_TRUE(s);
  s->Play();
  s->PlayOneShot(Clip("sounds/click.wav"), 0.5f);
  Frames(300);
  EXPECT_TRUE(s->isPlaying()) << "a loop never ends by itself";
  EXPECT_FLOAT_EQ(audio.HeardVolume(*s), 1.0f);
  s->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(audio.HeardVolume(*s), 0.25f);
  s->SetVolume(3.0f);
  EXPECT_FLOAT_EQ(s->volume(), 1.0f);
  s->SetMute(true);
  EXPECT_FLOAT_EQ(audio.HeardVolume(*s), 0.0f);
  EXPECT_TRUE(s->isPlaying()) << "muted is still playing";
  ASSERT_EQ(audio.Log().size(), 2u);
  EXPECT_TRUE(audio.Log()[0].loop);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, SwitchingOnPlaysOnAwakeAndSwitchingOffStops) {
  AudioSource* s = Source("Effect", R"("clip": "sounds/half.wav", "playOnAwake": true, "loop": true)", false);
  ASSERT_TRUE(s);
  Frames(1);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio.Log().empty());
  s->gameObject().SetActive(true);
  EXPECT_TRUE(s->isPlaying());
  ASSERT_EQ(audio.Log().size(), 1u);
  s->gameObject().SetActive(false);
  EXPECT_FALSE(s->isPlaying());

  std::vector<std::string> warnings;
  Log::SetSink([&](LogLevel, std::string_view sub, std::string_view text) {
    warnings.push_back(std::string(sub) + ": " + std::string(text));
  });
  s->Play();
  Log::SetSink(nullptr);
  EXPECT_EQ(audio.Log().size(), 1u);
  EXPECT_EQ(warnings, (std::vector<std::string>{"audio: Effect: a switched-off audio source cannot play"}));

  // A copy made while the original plays is silent until it plays itself.
  s->SetPlayOnAwake(false);
  s->gameObject().SetActive(true);
  s->Play();
  GameObject* copy = Instantiate(s->gameObject());
  AudioSource* c = copy->GetComponent<AudioSource>();
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->isPlaying());
  EXPECT_EQ(c->clip(), s->clip());
  EXPECT_TRUE(c->loop());
  Destroy(&s->gameObject());
  Frames(1);
  c->Play();
  EXPECT_TRUE(c->isPlaying());
}

// Puts SDL's audio driver choice in place for one test.
class DriverScope {
 public:
  explicit DriverScope(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
  ~DriverScope() { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(AudioTest, WithoutADeviceTheGameGoesOnSilently) {
  DriverScope scope("tarnwick-no-such-driver");
  std::vector<std::string> lines;
  Log::SetSink([&](LogLevel, std::string_view sub, std::string_view text) {
    lines.push_back(std::string(sub) + ": " + std::string(text));
  });
  AudioEngine device(AudioEngine::Mode::Device);
  Log::SetSink(nullptr);
  EXPECT_FALSE(device.hasDevice());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("audio: no audio device (", 0), 0u) << lines[0];

  AudioSource* s = Source("Ball", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(s);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(device.Log().size(), 1u) << "the newest engine is the one sources play on";
  EXPECT_TRUE(audio.Log().empty());
}

TEST_F(AudioTest, DeviceGetsTheVolumesAndThePause) {
  DriverScope scope("dummy");
  AudioEngine device(AudioEngine::Mode::Device);
  if (!device.hasDevice()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  AudioSource* s = Source("Music", R"("clip": "sounds/half.wav", "loop": true)");
  ASSERT_TRUE(s);
  s->Play();
  int channel = -1;
  for (int i = 0; i < AudioEngine::kVoices; ++i)
    if (Mix_Playing(i)) channel = i;
  ASSERT_GE(channel, 0);
  EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME);
  s->SetVolume(0.25f);
  EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME / 4);
  AudioListener::SetPause(true);
  EXPECT_TRUE(Mix_Paused(channel));
  AudioListener::SetPause(false);
  EXPECT_FALSE(Mix_Paused(channel));
  s->Stop();
  EXPECT_FALSE(Mix_Playing(channel));
}

// A sound converted to the device's format (22 kHz mono to 44.1 kHz stereo, as the music)
// keeps exactly its samples, not the conversion's larger working buffer, and sounds the same.
TEST_F(AudioTest, ConvertedSoundsKeepOnlyTheirSamples) {
  DriverScope scope("dummy");
  AudioEngine device(AudioEngine::Mode::Device);
  if (!device.hasDevice()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  std::string tone = Wav(22050, 1, 16, 22050);
  for (std::size_t i = 44; i + 1 < tone.size(); i += 2) {
    const int v = ((i - 44) / 2 / 50) % 2 ? 8000 : -8000;  // a square wave
    tone[i] = static_cast<char>(v & 0xFF);
    tone[i + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  WriteAsset("sounds/tone.wav", tone);
  AudioSource* s = Source("Music", R"("clip": "sounds/tone.wav", "loop": true)");
  ASSERT_TRUE(s);
  s->Play();
  Mix_Chunk* kept = nullptr;
  for (int i = 0; i < AudioEngine::kVoices; ++i)
    if (Mix_Playing(i)) kept = Mix_GetChunk(i);
  ASSERT_NE(kept, nullptr);
  Mix_Chunk* fresh = Mix_LoadWAV((assets_ / "sounds/tone.wav").c_str());
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(kept->alen, fresh->alen);
  EXPECT_EQ(std::memcmp(kept->abuf, fresh->abuf, kept->alen), 0) << "the same samples";
  EXPECT_LE(malloc_usable_size(kept->abuf), kept->alen + 4096 + 64) << "a page at most, when the block is mapped";
  EXPECT_GT(malloc_usable_size(fresh->abuf), 2 * static_cast<std::size_t>(fresh->alen))
      << "SDL_mixer's own buffer is larger: the test shows the saving";
  Mix_FreeChunk(fresh);
  s->Stop();
}

// SDL_mixer marks a paused channel with the tick of the pause, and a mark of 0 reads as "not
// paused". Right after SDL's clock starts (the device's first millisecond) the tick is 0. The
// game's audio paused before the device opens (focus lost during start-up) must hold when
// the device opens and starts the waiting loop, and so must every pause after it.
TEST_F(AudioTest, PauseHoldsInTheDevicesFirstMillisecond) {
  DriverScope scope("dummy");
  SDL_Quit();  // SDL's clock starts again at 0 when the device opens
  AudioEngine device(AudioEngine::Mode::DeviceLater);
  AudioSource* s = Source("Music", R"("clip": "sounds/half.wav", "loop": true)");
  ASSERT_TRUE(s);
  s->Play();
  AudioListener::SetPause(true);
  device.OpenDevice();
  const Uint32 ticksAfterOpen = SDL_GetTicks();
  if (!device.hasDevice()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  int channel = -1;
  for (int i = 0; i < AudioEngine::kVoices; ++i)
    if (Mix_Playing(i)) channel = i;
  ASSERT_GE(channel, 0) << "the loop starts when the device opens";
  EXPECT_TRUE(Mix_Paused(channel)) << "paused in the device's first millisecond (SDL tick " << ticksAfterOpen << ")";
  AudioListener::SetPause(false);
  EXPECT_FALSE(Mix_Paused(channel));
  AudioListener::SetPause(true);
  EXPECT_TRUE(Mix_Paused(channel));
  AudioListener::SetPause(false);
  s->Pause();
  EXPECT_TRUE(Mix_Paused(channel)) << "a source's own pause holds too";
  s->Stop();
}

TEST_F(AudioTest, SoundsAskedForBeforeTheDeviceOpensStartWhenItOpensUnlessTheyAreStale) {
  DriverScope scope("dummy");
  AudioEngine later(AudioEngine::Mode::DeviceLater);
  EXPECT_FALSE(later.hasDevice()) << "nothing opens before the first frame is up";
  AudioSource* music = Source("Music", R"("clip": "sounds/half.wav", "loop": true)");
  AudioSource* old = Source("Old", R"("clip": "sounds/half.wav")");
  AudioSource* fresh = Source("Fresh", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(music && old && fresh);
  music->Play();
  old->Play();
  Frames(18);  // 0.3 s: later than a late start may be
  fresh->Play();
  EXPECT_EQ(later.Log().size(), 3u) << "every play is booked before the device opens";
  later.OpenDevice();
  if (!later.hasDevice()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  int sounding = 0;
  for (int i = 0; i < AudioEngine::kVoices; ++i) sounding += Mix_Playing(i) ? 1 : 0;
  EXPECT_EQ(sounding, 2) << "the music and the fresh sound start; the stale one is dropped";
  EXPECT_TRUE(old->isPlaying()) << "the game's own clock is not changed by the device";
  later.OpenDevice();  // once only
  EXPECT_TRUE(later.hasDevice());
}

TEST_F(AudioTest, AHiddenWindowHoldsTheSoundWithoutTouchingTheGamesPause) {
  AudioSource* s = Source("Music", R"("clip": "sounds/half.wav")");
  ASSERT_TRUE(s);
  s->Play();
  Frames(6);  // 0.1 s played
  audio.SetSuspended(true);
  Frames(60);  // a second in the background
  EXPECT_FALSE(AudioListener::pause());
  EXPECT_TRUE(s->isPlaying());
  audio.SetPause(true);  // the game pauses while hidden ...
  audio.SetSuspended(false);
  Frames(60);
  EXPECT_TRUE(s->isPlaying()) << "... and its pause still holds after the window is back";
  audio.SetPause(false);
  Frames(20);  // 0.1 + 0.33 s of the 0.5 s clip
  EXPECT_TRUE(s->isPlaying());
  Frames(6);
  EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace tw
