/*
 * Loads SDL_mixer at run time and fills one shared table of its functions, handed out only if
 * every binding succeeded.
 */
#include "engine/audio/Mixer.h"

#include "engine/modules/Module.h"

namespace tw {

const Mixer* LoadMixer() {
  static Module library("libSDL2_mixer-2.0.so.0", "sounds are silent", Module::Kind::System);
  static Mixer mixer{};
  // Runs once per process: a failure is remembered, so later calls return nullptr without trying
  // again.
  static const bool ok = [] {
    if (!library.Load()) return false;
    // The chain stops at the first binding that fails, leaving the later pointers null.
    return library.Bind("Mix_Init", mixer.Init) && library.Bind("Mix_Quit", mixer.Quit) &&
           library.Bind("Mix_OpenAudio", mixer.OpenAudio) && library.Bind("Mix_CloseAudio", mixer.CloseAudio) &&
           library.Bind("Mix_AllocateChannels", mixer.AllocateChannels) && library.Bind("Mix_Volume", mixer.Volume) &&
           library.Bind("Mix_PlayChannelTimed", mixer.PlayChannelTimed) &&
           library.Bind("Mix_HaltChannel", mixer.HaltChannel) && library.Bind("Mix_Pause", mixer.Pause) &&
           library.Bind("Mix_Resume", mixer.Resume) && library.Bind("Mix_LoadWAV_RW", mixer.LoadWAV_RW) &&
           library.Bind("Mix_FreeChunk", mixer.FreeChunk);
  }();
  return ok ? &mixer : nullptr;
}

}  // namespace tw
