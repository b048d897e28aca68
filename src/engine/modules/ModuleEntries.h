// What a module exports, shared by the modules and the engine that loads them. Each module
// exports `tw_module_abi`, which must return kModuleAbi (a module from another build of the
// game is refused, not called), and one maker that returns a new object the engine owns.
// The objects are the engine's own interfaces, so the module is built from this tree with
// the same compiler, and the library is never unloaded.
#pragma once

#define TW_MODULE_EXPORT __attribute__((visibility("default")))

namespace tw {

class NotificationBus;
class VideoBackend;
class PolledHttpBackend;
struct CurlHttpOptions;

// Raised whenever an interface below, or a type it passes, changes its layout.
inline constexpr int kModuleAbi = 1;

inline constexpr const char* kModuleAbiEntry = "tw_module_abi";
using ModuleAbiFn = int (*)();

// tarnwick-video.so: the video decoder (FFmpeg).
inline constexpr const char* kVideoModule = "tarnwick-video.so";
inline constexpr const char* kVideoEntry = "tw_make_video_backend";
using MakeVideoBackendFn = VideoBackend* (*)();

// tarnwick-http.so: the HTTP client (curl).
inline constexpr const char* kHttpModule = "tarnwick-http.so";
inline constexpr const char* kHttpEntry = "tw_make_http_client";
using MakeHttpClientFn = PolledHttpBackend* (*)(const CurlHttpOptions& options);

// tarnwick-notify.so: the desktop's notification service (libnotify).
inline constexpr const char* kNotifyModule = "tarnwick-notify.so";
inline constexpr const char* kNotifyEntry = "tw_make_notification_bus";
using MakeNotificationBusFn = NotificationBus* (*)();

}  // namespace tw
