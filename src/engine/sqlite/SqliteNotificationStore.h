// The notification service's tables in the preference database (prefs.db):
// notification_schedule (one row per scheduled notification) and notification_state (the
// badge). A second connection beside the preference store's; every commit is one
// transaction.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/sim/NotificationStore.h"

struct sqlite3;

namespace tw {

class SqliteNotificationStore final : public NotificationStore {
 public:
  // Opens `databasePath` (creating the two tables). nullptr with `error` when it cannot.
  static std::unique_ptr<SqliteNotificationStore> Open(const std::filesystem::path& databasePath, std::string* error);
  ~SqliteNotificationStore() override;
  SqliteNotificationStore(const SqliteNotificationStore&) = delete;
  SqliteNotificationStore& operator=(const SqliteNotificationStore&) = delete;

  NotificationState Load() override;
  bool Commit(const std::vector<ScheduledNotification>& put, const std::vector<int>& removed,
              std::optional<int> badge) override;

 private:
  explicit SqliteNotificationStore(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}
  bool Exec(const char* sql);

  sqlite3* db_;
  std::filesystem::path path_;
};

}  // namespace tw
