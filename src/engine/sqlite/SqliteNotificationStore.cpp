/*
 * Keeps the notification schedule and the badge in two SQLite tables. Open creates the tables if
 * needed and hands out a store only when that worked. Load turns rows back into requests and
 * checks each against the same limits as new ones, so one damaged row costs only itself. Commit
 * writes a whole batch in one transaction, with the lists inside a request stored as JSON text
 * that Load parses again.
 */
#include "engine/sqlite/SqliteNotificationStore.h"

#include <sqlite3.h>

#include <cstdint>

#include "platform/format.h"
#include "platform/json.h"
#include "platform/log.h"

namespace tw {
namespace {

constexpr std::string_view kSubsystem = "notifications";
constexpr int kBusyTimeoutMs = 2000;

// Run at every opening, hence IF NOT EXISTS: existing tables and their rows are left as they are.
// It also means that a column added here would not reach a table that already exists.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS notification_schedule ("
    " id INTEGER PRIMARY KEY NOT NULL,"
    " title TEXT NOT NULL, body TEXT NOT NULL,"
    " user_data TEXT NOT NULL,"  // JSON object of texts
    " actions TEXT NOT NULL,"    // JSON list of {id, title}
    " profile TEXT NOT NULL, large_icon TEXT NOT NULL, badge INTEGER NOT NULL,"
    " fire_in INTEGER NOT NULL, repeat_seconds INTEGER NOT NULL,"   // seconds, as asked
    " scheduled_at INTEGER NOT NULL, next_fire INTEGER NOT NULL);"  // seconds since 1970
    "CREATE TABLE IF NOT EXISTS notification_state (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";

// A prepared statement that finalises itself.
class Statement {
 public:
  // If preparing fails, s_ stays null and ok() is false; finalising a null statement does nothing,
  // so the destructor needs no test. Copying is deleted because two owners would finalise the same
  // statement twice.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  sqlite3_stmt* get() const { return s_; }
  void Text(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call, so temporaries such as the
    // result of UserDataJson can be bound. Parameters count from 1, while the columns read below
    // count from 0.
    sqlite3_bind_text(s_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Int(int index, long long value) { sqlite3_bind_int64(s_, index, value); }
  std::string ColumnText(int index) const {
    // The text is fetched before its size, so that the byte count is that of the UTF-8 form. NULL
    // becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, index));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s_, index))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool ok_ = false;
};

std::string UserDataJson(const std::map<std::string, std::string>& data) {
  // Started as an object so that an empty map is written as {}; a default Json would be written as
  // null, which ReadUserData refuses.
  Json object = Json::object();
  for (const auto& [key, value] : data) object[key] = value;
  return object.dump();
}

std::string ActionsJson(const std::vector<NotificationAction>& actions) {
  // Started as an array for the same reason: no actions are written as [], which ReadActions
  // accepts.
  Json list = Json::array();
  for (const auto& a : actions) list.push_back({{"id", a.id}, {"title", a.title}});
  return list.dump();
}

// May have filled part of out when it returns false; Load then drops the whole row.
bool ReadUserData(const std::string& text, std::map<std::string, std::string>& out) {
  const std::optional<Json> doc = ParseJson(text);
  if (!doc || !doc->is_object()) return false;
  for (const auto& [key, value] : doc->items()) {
    if (!value.is_string()) return false;
    out.emplace(key, value.get<std::string>());
  }
  return true;
}

bool ReadActions(const std::string& text, std::vector<NotificationAction>& out) {
  const std::optional<Json> doc = ParseJson(text);
  if (!doc || !doc->is_array()) return false;
  for (const Json& a : *doc) {
    // The type of a comes first, since the key lookups that follow need an object. Extra keys are
    // tolerated.
    if (!a.is_object() || !a.contains("id") || !a["id"].is_string() || !a.contains("title") || !a["title"].is_string())
      return false;
    out.push_back({a["id"].get<std::string>(), a["title"].get<std::string>()});
  }
  return true;
}

}  // namespace

std::unique_ptr<SqliteNotificationStore> SqliteNotificationStore::Open(const std::filesystem::path& databasePath,
                                                                       std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Wrapped before the result is checked because SQLite usually returns a handle even when opening
  // fails, and that handle must be closed too. The store's destructor does this on each early
  // return; closing null is harmless.
  std::unique_ptr<SqliteNotificationStore> store(new SqliteNotificationStore(db, databasePath));
  if (rc != SQLITE_OK) {
    // The message is taken while store is still alive, since its destructor closes the connection
    // that holds the text.
    if (error)
      *error = Format("cannot open {}: {}", databasePath.string(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);  // the preference store's connection may be writing
  if (!store->Exec(kSchema)) {
    if (error)
      *error = Format("cannot set up the notification tables in {}: {}", databasePath.string(), sqlite3_errmsg(db));
    return nullptr;
  }
  return store;
}

SqliteNotificationStore::~SqliteNotificationStore() { sqlite3_close_v2(db_); }

bool SqliteNotificationStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// If the table cannot be read, the result is an empty schedule and a badge of 0, with a warning.
// Unusable rows are skipped but stay in the database.
NotificationState SqliteNotificationStore::Load() {
  NotificationState state;
  Statement rows(db_,
                 "SELECT id, title, body, user_data, actions, profile, large_icon, badge, fire_in, repeat_seconds,"
                 " scheduled_at, next_fire FROM notification_schedule ORDER BY id");
  if (!rows.ok()) {
    Log::Warning(kSubsystem, Format("cannot read the schedule in {}: {}", path_.string(), sqlite3_errmsg(db_)));
    return state;
  }
  while (sqlite3_step(rows.get()) == SQLITE_ROW) {
    ScheduledNotification n;
    LocalNotificationRequest& r = n.request;
    // Read as 64 bits because the column can hold more than an int. Narrowed unchecked, 4294967297
    // would pass for id 1, so the range is tested on the wide value, which the warning also
    // prints.
    const long long id = sqlite3_column_int64(rows.get(), 0);
    r.title = rows.ColumnText(1);
    r.text = rows.ColumnText(2);
    const bool dataOk = ReadUserData(rows.ColumnText(3), r.userData) && ReadActions(rows.ColumnText(4), r.actions);
    r.profile = rows.ColumnText(5);
    r.largeIcon = rows.ColumnText(6);
    const long long badge = sqlite3_column_int64(rows.get(), 7);
    r.fireInSeconds = sqlite3_column_int64(rows.get(), 8);
    r.repeatSeconds = sqlite3_column_int64(rows.get(), 9);
    n.scheduledAt = sqlite3_column_int64(rows.get(), 10);
    n.nextFire = sqlite3_column_int64(rows.get(), 11);
    std::string why;
    const bool inRange = id >= INT32_MIN && id <= INT32_MAX && badge >= 0 && badge <= NotificationLimits::kMaxBadge;
    r.id = static_cast<int>(id);
    r.badgeNumber = static_cast<int>(inRange ? badge : 0);
    // The tests run in this order so that why stays empty for a damaged or out-of-range row, which
    // the warning then calls "damaged row"; otherwise it names the limit that was broken.
    if (!dataOk || !inRange || !IsUsableRequest(r, why)) {
      Log::Warning(kSubsystem, Format("scheduled notification {} in {} is not usable ({}); it is left out", id,
                                      path_.string(), why.empty() ? "damaged row" : why));
      continue;
    }
    state.schedule.emplace(r.id, std::move(n));
  }
  Statement badge(db_, "SELECT value FROM notification_state WHERE key = 'badge'");
  if (badge.ok() && sqlite3_step(badge.get()) == SQLITE_ROW) {
    const long long value = sqlite3_column_int64(badge.get(), 0);
    // With no row, or a value outside the limits, the badge keeps its default of 0.
    if (value >= 0 && value <= NotificationLimits::kMaxBadge) state.badge = static_cast<int>(value);
  }
  return state;
}

// Entries are written first and ids removed after, so an id in both lists ends up removed, as in
// the memory store. An absent badge leaves the stored one alone.
bool SqliteNotificationStore::Commit(const std::vector<ScheduledNotification>& put, const std::vector<int>& removed,
                                     std::optional<int> badge) {
  // Logs before rolling back, because the ROLLBACK would replace the connection's error message.
  // It returns false so that each failing step can log, undo and leave in one statement.
  auto fail = [&](std::string_view what) {
    Log::Warning(kSubsystem, Format("cannot store the notification schedule ({}): {}", what, sqlite3_errmsg(db_)));
    Exec("ROLLBACK");
    return false;
  };
  // IMMEDIATE asks for the write lock at once, so waiting for another writer, up to the 2000 ms
  // timeout, happens here and not halfway through the batch.
  if (!Exec("BEGIN IMMEDIATE")) return fail("begin");
  {
    // OR REPLACE makes an existing id a full overwrite instead of an error; if put holds the same
    // id twice, the later entry wins.
    Statement insert(db_,
                     "INSERT OR REPLACE INTO notification_schedule (id, title, body, user_data, actions, profile,"
                     " large_icon, badge, fire_in, repeat_seconds, scheduled_at, next_fire)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    if (!insert.ok()) return fail("prepare");
    for (const ScheduledNotification& n : put) {
      const LocalNotificationRequest& r = n.request;
      insert.Int(1, r.id);
      insert.Text(2, r.title);
      insert.Text(3, r.text);
      insert.Text(4, UserDataJson(r.userData));
      insert.Text(5, ActionsJson(r.actions));
      insert.Text(6, r.profile);
      insert.Text(7, r.largeIcon);
      insert.Int(8, r.badgeNumber);
      insert.Int(9, r.fireInSeconds);
      insert.Int(10, r.repeatSeconds);
      insert.Int(11, n.scheduledAt);
      insert.Int(12, n.nextFire);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail("write");
      // A statement must be reset before it can be bound and run again. Reset keeps the old
      // bindings, which does no harm as all twelve are set anew for each entry.
      sqlite3_reset(insert.get());
    }
  }
  {
    Statement erase(db_, "DELETE FROM notification_schedule WHERE id = ?1");
    if (!erase.ok()) return fail("prepare");
    for (int id : removed) {
      erase.Int(1, id);
      // Deleting an id that has no row also ends in SQLITE_DONE, so unknown ids are not a failure.
      if (sqlite3_step(erase.get()) != SQLITE_DONE) return fail("delete");
      sqlite3_reset(erase.get());
    }
  }
  if (badge) {
    Statement set(db_, "INSERT OR REPLACE INTO notification_state (key, value) VALUES ('badge', ?1)");
    set.Int(1, *badge);
    if (!set.ok() || sqlite3_step(set.get()) != SQLITE_DONE) return fail("badge");
  }
  // Nothing is kept until this succeeds; a failed commit goes through the same rollback, leaving
  // the tables as they were before the call.
  if (!Exec("COMMIT")) return fail("commit");
  return true;
}

}  // namespace tw
