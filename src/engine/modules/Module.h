// A part of the engine built as a shared library of its own (the video decoder on FFmpeg, the
// HTTP client on curl, the desktop notifications on libnotify) and loaded when it is first
// needed, so that the dozens of libraries behind it are not mapped and bound before the
// first frame. A module is looked for next to the program (the build folder) and in the
// install location (`../lib/tarnwick` from the program's folder). One that is missing or
// does not load leaves its feature off with one logged error; it never ends the program.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw {

class Module {
 public:
  enum class State { NotLoaded, Loading, Loaded, Failed };

  // Ours: one of the game's modules, from the search folders, checked for its interface.
  // System: a library of the system by its soname ("libSDL2_mixer-2.0.so.0"), where the
  // dynamic loader finds libraries.
  enum class Kind { Ours, System };
  // `fileName` such as "tarnwick-video.so"; `feature` names what is lost without it, for the
  // error ("promotion and advert videos are not shown").
  Module(std::string fileName, std::string feature, Kind kind = Kind::Ours);
  // The library stays mapped: objects it made may outlive the module object.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the library and looks up `entry` (once; later calls give the first answer).
  // Blocks while another thread loads it. Any thread.
  bool Load();
  // Starts Load on a thread of its own and returns at once; state() tells when it is done.
  void LoadInBackground();
  State state() const { return state_.load(std::memory_order_acquire); }
  bool loaded() const { return state() == State::Loaded; }
  bool done() const { return state() == State::Loaded || state() == State::Failed; }

  // The address of an exported function, or nullptr (with error() saying why). After Load.
  void* Symbol(const char* name);
  // Points `out` at the exported function `name`; false (error() says why) when there is none.
  template <class Fn>
  bool Bind(const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(Symbol(name));
    return out != nullptr;
  }
  // Why it failed: the places looked in, or the loader's own message.
  std::string error() const;
  const std::string& fileName() const { return fileName_; }
  // Where it was loaded from; empty until loaded.
  std::filesystem::path path() const;

  // The folders searched, in order. Tests point them elsewhere; empty restores the default.
  static void SetSearchDirs(std::vector<std::filesystem::path> dirs);
  static std::vector<std::filesystem::path> SearchDirs();

 private:
  void LoadLocked();

  const std::string fileName_;
  const std::string feature_;
  const Kind kind_;
  mutable std::mutex mutex_;
  std::atomic<State> state_{State::NotLoaded};
  void* handle_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
  std::thread loader_;
};

}  // namespace tw
