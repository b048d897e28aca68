#include "engine/audio/Mixer.h"

#include "engine/modules/Module.h"

namespace tw {

namespace {

template <class Fn>
bool Resolve(Module& library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(library.Symbol(name));
  return out != nullptr;
}

}  // namespace

const Mixer* LoadMixer() {
  static Module library("libSDL2_mixer-2.0.so.0", "sounds are silent", Module::Kind::System);
  static Mixer mixer{};
  static const bool ok = [] {
    if (!library.Load()) return false;
    return Resolve(library, "Mix_Init", mixer.Init) && Resolve(library, "Mix_Quit", mixer.Quit) &&
           Resolve(library, "Mix_OpenAudio", mixer.OpenAudio) && Resolve(library, "Mix_CloseAudio", mixer.CloseAudio) &&
           Resolve(library, "Mix_AllocateChannels", mixer.AllocateChannels) &&
           Resolve(library, "Mix_Volume", mixer.Volume) &&
           Resolve(library, "Mix_PlayChannelTimed", mixer.PlayChannelTimed) &&
           Resolve(library, "Mix_HaltChannel", mixer.HaltChannel) && Resolve(library, "Mix_Pause", mixer.Pause) &&
           Resolve(library, "Mix_Resume", mixer.Resume) && Resolve(library, "Mix_LoadWAV_RW", mixer.LoadWAV_RW) &&
           Resolve(library, "Mix_FreeChunk", mixer.FreeChunk);
  }();
  return ok ? &mixer : nullptr;
}

}  // namespace tw
