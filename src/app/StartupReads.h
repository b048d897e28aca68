// What a start reads from the disk before its first frame that needs neither the window nor
// a built scene: the preference store and the notification schedule (both in the data
// folder's SQLite database) and the files of the first scenes, parsed into the scene
// loader's cache. In a window they are read on a thread of their own while SDL's video
// starts (about 30 ms of X, its input method and D-Bus, against a few ms for these), so the
// first frame does not wait for them in turn; headless runs read them in place, so a
// script's run is the same every time.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class SceneLoader;
class SqliteNotificationStore;
class SqlitePrefsStore;
class World;

class StartupReads {
 public:
  struct Stores {
    std::unique_ptr<SqlitePrefsStore> prefs;  // null when the store cannot be opened: see prefsError
    std::string prefsError;
    std::unique_ptr<SqliteNotificationStore> notifications;  // null: see notificationsError
    std::string notificationsError;
  };

  // Starts the reads. Until Take returns, `loader` and `world` are the reads' alone: no scene
  // is loaded and neither is used on another thread.
  StartupReads(std::filesystem::path dataDir, SceneLoader& loader, World& world, std::vector<std::string> sceneFiles,
               bool onOwnThread);
  // Waits for reads still running on their thread (reads kept for Take are dropped).
  ~StartupReads() = default;
  StartupReads(const StartupReads&) = delete;
  StartupReads& operator=(const StartupReads&) = delete;

  // Waits for the reads and hands over the stores; after the first call, empty stores.
  Stores Take();

 private:
  std::future<Stores> reads_;  // from std::async: its end waits for a thread still reading
};

}  // namespace tw
