#include "app/StartupReads.h"

#include <system_error>

#include "engine/scene/SceneLoader.h"
#include "engine/sqlite/SqliteNotificationStore.h"
#include "engine/sqlite/SqlitePrefsStore.h"

namespace tw {

namespace {

StartupReads::Stores Read(const std::filesystem::path& dataDir, SceneLoader& loader, World& world,
                          std::vector<std::string> sceneFiles) {
  StartupReads::Stores stores;
  // The preference store first: it sets a damaged database aside and starts a fresh one,
  // which the notification schedule's connection then opens.
  stores.prefs = SqlitePrefsStore::Open(dataDir, &stores.prefsError);
  stores.notifications = SqliteNotificationStore::Open(dataDir / "prefs.db", &stores.notificationsError);
  loader.ReadAhead(world, std::move(sceneFiles));
  return stores;
}

}  // namespace

StartupReads::StartupReads(std::filesystem::path dataDir, SceneLoader& loader, World& world,
                           std::vector<std::string> sceneFiles, bool onOwnThread) {
  auto start = [&](std::launch policy) {
    return std::async(policy, Read, dataDir, std::ref(loader), std::ref(world), sceneFiles);
  };
  if (onOwnThread) {
    try {
      reads_ = start(std::launch::async);
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the same reads in turn, at Take.
    }
  }
  reads_ = start(std::launch::deferred);
}

StartupReads::Stores StartupReads::Take() {
  if (!reads_.valid()) return {};
  return reads_.get();
}

}  // namespace tw
