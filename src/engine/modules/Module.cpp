/*
 * Finds a shared library on disk, opens it with dlopen and hands out its symbols; one
 * function-local object stands for each of the video, HTTP and notification modules. Load and
 * LoadInBackground both end in LoadLocked, which works under the object's mutex and settles the
 * state on Loaded or Failed for good. The state is atomic as well, so it can be polled without
 * waiting for a load in progress. Symbol finds nothing until a load has succeeded, so callers load
 * first.
 */
#include "engine/modules/Module.h"

#include <dlfcn.h>

#include "engine/modules/EngineModules.h"

#include "platform/format.h"
#include "platform/log.h"

#ifndef TW_MODULES_FROM_BIN
#define TW_MODULES_FROM_BIN "../lib/tarnwick"
#endif

namespace tw {

namespace fs = std::filesystem;

namespace {

std::mutex g_dirsMutex;
std::vector<fs::path> g_dirs;  // empty: the default places

fs::path ProgramDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

Module::Module(std::string fileName, std::string feature, Kind kind)
    : fileName_(std::move(fileName)), feature_(std::move(feature)), kind_(kind) {}

Module::~Module() {
  // Destroying a joinable std::thread ends the program, and the loader still uses this object.
  if (loader_.joinable()) loader_.join();
}

void Module::SetSearchDirs(std::vector<fs::path> dirs) {
  std::lock_guard lock(g_dirsMutex);
  g_dirs = std::move(dirs);
}

std::vector<fs::path> Module::SearchDirs() {
  {
    std::lock_guard lock(g_dirsMutex);
    if (!g_dirs.empty()) return g_dirs;
  }
  const fs::path program = ProgramDir();
  // With no program folder there is nowhere to look, and LoadLocked reports "no folder". Otherwise
  // /opt/t/bin gives itself and, by default, /opt/t/lib/tarnwick.
  if (program.empty()) return {};
  // The build folder has the modules beside the program; an installed game keeps them in
  // its own folder under lib, found from wherever the tree was installed or unpacked.
  return {program, (program / TW_MODULES_FROM_BIN).lexically_normal()};
}

bool Module::Load() {
  std::lock_guard lock(mutex_);
  // Loading counts as not yet done: whichever thread gets the mutex first does the work, and the
  // loader thread then finds the state settled.
  if (state_ == State::NotLoaded || state_ == State::Loading) LoadLocked();
  return state_ == State::Loaded;
}

void Module::LoadInBackground() {
  std::lock_guard lock(mutex_);
  if (state_ != State::NotLoaded || loader_.joinable()) return;
  state_ = State::Loading;
  // The new thread waits in Load for the mutex held here, so loader_ is assigned before it goes
  // on.
  loader_ = std::thread([this] { Load(); });
}

void Module::LoadLocked() {
  if (kind_ == Kind::System) {
    if (void* handle = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      handle_ = handle;
      path_ = fileName_;
      state_.store(State::Loaded, std::memory_order_release);
      return;
    }
    const char* why = dlerror();
    error_ = Format("{} cannot be loaded: {}", fileName_, why ? why : "unknown error");
    Log::Error("modules", Format("{}; {}", error_, feature_));
    state_.store(State::Failed, std::memory_order_release);
    return;
  }
  std::string tried;
  for (const fs::path& dir : SearchDirs()) {
    const fs::path candidate = dir / fileName_;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) {
      tried += (tried.empty() ? "" : ", ") + dir.string();
      continue;
    }
    // Local binding: the module's libraries do not join the program's global symbol scope.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A file that is there but does not open ends the search: a copy in a later folder is not
    // tried.
    if (!handle) {
      const char* why = dlerror();
      error_ = Format("{} cannot be loaded: {}", candidate.string(), why ? why : "unknown error");
      break;
    }
    // A module of another build may pass objects of another layout: refused before any call.
    dlerror();
    const auto abi = reinterpret_cast<ModuleAbiFn>(dlsym(handle, kModuleAbiEntry));
    if (!abi || abi() != kModuleAbi) {
      error_ = abi ? Format("{} was built for another version of the game (interface {}, this game has {})",
                            candidate.string(), abi(), kModuleAbi)
                   : Format("{} is not a module of this game (it has no {})", candidate.string(), kModuleAbiEntry);
      // Only now, since the message above calls abi(), which lives in the library.
      dlclose(handle);
      break;
    }
    handle_ = handle;
    path_ = candidate;
    state_.store(State::Loaded, std::memory_order_release);
    return;
  }
  if (error_.empty()) error_ = Format("{} is not installed (looked in {})", fileName_, tried.empty() ? "no folder" : tried);
  Log::Error("modules", Format("{}; {}", error_, feature_));
  state_.store(State::Failed, std::memory_order_release);
}

void* Module::Symbol(const char* name) {
  std::lock_guard lock(mutex_);
  // If a load failed, error_ still holds its reason.
  if (!handle_) return nullptr;
  // Clears any older message, so the one read below belongs to this look-up.
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address) {
    const char* why = dlerror();
    error_ = Format("{} has no {}: {}", path_.string(), name, why ? why : "symbol not found");
    Log::Error("modules", Format("{}; {}", error_, feature_));
  }
  return address;
}

std::string Module::error() const {
  // Waits while a load holds the mutex; check done() first where a wait would cost a frame.
  std::lock_guard lock(mutex_);
  return error_;
}

Module& VideoModule() {
  static Module module(kVideoModule, "promotion and advert videos show their loading spinner only");
  return module;
}

Module& HttpModule() {
  static Module module(kHttpModule, "only file:// addresses are fetched; network requests fail");
  return module;
}

Module& NotifyModule() {
  static Module module(kNotifyModule, "due notifications are written to the log");
  return module;
}

fs::path Module::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace tw
