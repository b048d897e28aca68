// The video module, tarnwick-video.so: the FFmpeg decoder, made for the engine that loads it.
#include "engine/ffmpeg/FfmpegVideo.h"
#include "engine/modules/ModuleEntries.h"

extern "C" TW_MODULE_EXPORT int tw_module_abi() { return tw::kModuleAbi; }

extern "C" TW_MODULE_EXPORT tw::VideoBackend* tw_make_video_backend() { return new tw::FfmpegVideo(); }
