// SDL_mixer, loaded with the sound device (after the first frame) rather than with the
// program: it brings a dozen decoders (FluidSynth, FLAC, Opus, libmodplug...) whose
// libraries the first frame need not wait for. The engine calls it through this table.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

namespace tw {

struct Mixer {
  decltype(&Mix_Init) Init;
  decltype(&Mix_Quit) Quit;
  decltype(&Mix_OpenAudio) OpenAudio;
  decltype(&Mix_CloseAudio) CloseAudio;
  decltype(&Mix_AllocateChannels) AllocateChannels;
  decltype(&Mix_Volume) Volume;
  decltype(&Mix_PlayChannelTimed) PlayChannelTimed;
  decltype(&Mix_HaltChannel) HaltChannel;
  decltype(&Mix_Pause) Pause;
  decltype(&Mix_Resume) Resume;
  decltype(&Mix_LoadWAV_RW) LoadWAV_RW;
  decltype(&Mix_FreeChunk) FreeChunk;

  int PlayChannel(int channel, Mix_Chunk* chunk, int loops) const { return PlayChannelTimed(channel, chunk, loops, -1); }
  Mix_Chunk* LoadWAV(const char* file) const { return LoadWAV_RW(SDL_RWFromFile(file, "rb"), 1); }
};

// The library's functions, loaded at the first call (which waits for it); nullptr, logged
// once, when it cannot be loaded: the sounds are then silent.
const Mixer* LoadMixer();

}  // namespace tw
