// SQLite preference store: open with damage recovery, single-statement writes, checkpoint on flush.
#include "engine/sqlite/SqlitePrefsStore.h"

#include <sqlite3.h>

#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/log.h"
#include "platform/text.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubsystem = "prefs";
constexpr const char* kFileName = "prefs.db";
// Another process holding the file: a frame waits this long at most, then the write is kept
// in memory for later. At close the game may wait longer to save what is pending.
constexpr int kBusyTimeoutMs = 3;
constexpr int kClosingBusyTimeoutMs = 1000;
// An SQLite database starts with this 16-byte header, on a page of at least 512 bytes.
constexpr std::string_view kHeader{"SQLite format 3\0", 16};

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

// Codes that mean the file itself is unusable. Anything else (cannot open, busy, out of
// memory, disk full, read-only, I/O errors) is a problem of the moment or of the machine, and
// moving the player's data aside would lose it for nothing.
bool IsDamage(int code) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return true;
    default:
      return false;
  }
}

// A file that cannot hold a database although SQLite would take it as an empty one and write
// over it: shorter than the header, or not starting with it. An empty file is a new database.
bool LooksDamaged(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(kHeader.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  return !in || head != kHeader;
}

// A write-ahead log with committed pages and no database beside it: SQLite would delete it.
bool IsOrphanedJournal(const fs::path& path) {
  std::error_code ec;
  if (Exists(path)) return false;
  const auto size = fs::file_size(WithSuffix(path, "-wal"), ec);
  return !ec && size > 0;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames `path` and its -wal/-shm files to the first free prefs.db.damaged-<time>[-N] name.
bool MoveAside(const fs::path& path, fs::path& aside, std::string& error) {
  const std::string base = path.string() + ".damaged-" + Timestamp();
  aside = base;
  for (int n = 2; Exists(aside) || Exists(WithSuffix(aside, "-wal")) || Exists(WithSuffix(aside, "-shm")); ++n) {
    aside = base + "-" + std::to_string(n);
  }
  std::error_code ec;
  if (Exists(path)) {
    fs::rename(path, aside, ec);
    if (ec) {
      error = Format("cannot rename {}: {}", path.string(), ec.message());
      return false;
    }
  }
  // A leftover WAL must go too: the fresh database would otherwise replay its pages.
  for (const std::string_view suffix : {"-wal", "-shm"}) {
    const fs::path from = WithSuffix(path, suffix);
    if (!Exists(from)) continue;
    fs::rename(from, WithSuffix(aside, suffix), ec);
    if (ec) {
      error = Format("cannot rename {}: {}", from.string(), ec.message());
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<SqlitePrefsStore> SqlitePrefsStore::Open(const fs::path& dataDir, std::string* error) {
  auto report = [error](std::string text) {
    if (error) *error = std::move(text);
    return nullptr;
  };
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  std::error_code statusError;
  if (ec && !fs::is_directory(dataDir, statusError)) {
    return report(Format("cannot create the data folder {}: {}", dataDir.string(), ec.message()));
  }

  std::unique_ptr<SqlitePrefsStore> store(new SqlitePrefsStore(dataDir / kFileName));
  // Files SQLite would quietly replace are kept aside like any damaged store.
  std::string early;
  if (IsOrphanedJournal(store->path_)) early = "a journal without its database";
  else if (LooksDamaged(store->path_)) early = "not a database file";
  const Attempt first = early.empty() ? store->Connect() : Attempt{Outcome::Damaged, early};
  if (first.outcome == Outcome::Ok) return store;
  store->Disconnect(/*keepJournal=*/true);
  const std::string path = store->path_.string();
  if (first.outcome == Outcome::Failed || (!Exists(store->path_) && !IsOrphanedJournal(store->path_))) {
    return report(Format("cannot open {}: {}", path, first.reason));
  }

  fs::path aside;
  std::string moveError;
  if (!MoveAside(store->path_, aside, moveError)) {
    return report(Format("{} is damaged ({}) and could not be set aside: {}", path, first.reason, moveError));
  }
  Log::Warning(kSubsystem, Format("{} was damaged ({}); moved it to {} and started with defaults", path, first.reason,
                                  aside.string()));
  const Attempt fresh = store->Connect();
  if (fresh.outcome != Outcome::Ok) {
    store->Disconnect(/*keepJournal=*/false);
    return report(Format("cannot create a fresh {}: {}", path, fresh.reason));
  }
  store->setAsidePath_ = std::move(aside);
  return store;
}

SqlitePrefsStore::~SqlitePrefsStore() {
  if (db_ && !pending_.empty()) {
    sqlite3_busy_timeout(db_, kClosingBusyTimeoutMs);
    if (!WritePending()) {
      Log::Error(kSubsystem, Format("{} values could not be saved to {} before closing", pending_.size(),
                                    path_.string()));
    }
  }
  Disconnect(/*keepJournal=*/false);
}

SqlitePrefsStore::Attempt SqlitePrefsStore::Fail(int code, std::string_view what) {
  const char* message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  return {IsDamage(code) ? Outcome::Damaged : Outcome::Failed, Format("{}: {}", what, message)};
}

bool SqlitePrefsStore::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

SqlitePrefsStore::Attempt SqlitePrefsStore::Connect() {
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "open");
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  // The check runs before anything writes, so a damaged file is set aside exactly as found.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc != SQLITE_OK) return Fail(rc, "quick_check");
  std::string verdict;
  while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
    if (verdict.empty()) verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_DONE) return Fail(rc, "quick_check");
  if (verdict != "ok") return {Outcome::Damaged, Format("quick_check: {}", verdict)};

  // WAL with synchronous=NORMAL: a commit is safe from a killed process without an fsync per
  // write; the checkpoint in Flush makes it safe from a power loss. Where WAL is unavailable,
  // the rollback journal with full syncs keeps the same guarantees at a higher cost.
  std::string mode;
  sqlite3_stmt* journal = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &journal, nullptr);
  if (rc == SQLITE_OK && sqlite3_step(journal) == SQLITE_ROW) {
    mode = reinterpret_cast<const char*>(sqlite3_column_text(journal, 0));
  }
  rc = sqlite3_finalize(journal);
  if (rc != SQLITE_OK) return Fail(rc, "journal_mode");
  const bool wal = mode == "wal";
  if (!wal) {
    Log::Warning(kSubsystem, Format("{}: WAL journal unavailable, using {}", path_.string(), mode));
  }
  if (!Exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL") ||
      !Exec("CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, "
            "value INTEGER NOT NULL)")) {
    return Fail(sqlite3_extended_errcode(db_), "set-up");
  }

  struct Statement {
    sqlite3_stmt** slot;
    const char* sql;
  };
  const Statement statements[] = {
      {&set_,
       "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
       "ON CONFLICT (key) DO UPDATE SET value = excluded.value"},
      {&all_, "SELECT key, value FROM prefs ORDER BY key"},
  };
  for (const Statement& s : statements) {
    rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.slot, nullptr);
    if (rc == SQLITE_OK) continue;
    // A plain SQL error here means a prefs table with other columns: not a store we can use.
    if ((rc & 0xff) != SQLITE_ERROR) return Fail(rc, "prepare");
    return {Outcome::Damaged, Format("unexpected schema: {}", sqlite3_errmsg(db_))};
  }
  return {Outcome::Ok, {}};
}

void SqlitePrefsStore::Disconnect(bool keepJournal) {
  for (sqlite3_stmt** statement : {&set_, &all_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (!db_) return;
  if (keepJournal) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

namespace {

// Binds a key as text; an empty view may carry a null pointer, which SQLite would bind as NULL.
void BindKey(sqlite3_stmt* statement, std::string_view key) {
  sqlite3_bind_text(statement, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

}  // namespace

bool SqlitePrefsStore::TryGet(std::string_view key, int& out) {
  // Reads come from memory: the game asks on every contact. The file is read once.
  if (!cacheLoaded_) {
    for (auto& [k, v] : All()) cache_.emplace(k, v);
    cacheLoaded_ = true;
  }
  if (const auto waiting = pending_.find(key); waiting != pending_.end()) {
    out = waiting->second;
    return true;
  }
  const auto it = cache_.find(key);
  if (it == cache_.end()) return false;
  out = it->second;
  return true;
}

bool SqlitePrefsStore::WritePending() {
  if (pending_.empty()) return true;
  // One transaction: every pending value lands, or none and all stay pending.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  for (const auto& [key, value] : pending_) {
    BindKey(set_, key);
    sqlite3_bind_int(set_, 2, value);
    const int rc = sqlite3_step(set_);
    sqlite3_reset(set_);
    if (rc != SQLITE_DONE) {
      Exec("ROLLBACK");
      return false;
    }
  }
  if (!Exec("COMMIT")) {
    Exec("ROLLBACK");
    return false;
  }
  pending_.clear();
  return true;
}

void SqlitePrefsStore::Set(std::string_view key, int value) {
  // The value the file already holds (the level set-up stores a few at every level start):
  // no transaction now, and no sync at the next flush.
  if (int stored = 0; !pending_.count(key) && TryGet(key, stored) && stored == value) return;
  auto it = pending_.find(key);
  if (it == pending_.end()) pending_.emplace(std::string(key), value);
  else it->second = value;
  if (!WritePending()) {
    const std::string reason = sqlite3_errmsg(db_);
    Log::Warning(kSubsystem, Format("cannot store \"{}\" = {}: {}; kept to be saved later", EchoText(key), value,
                                    reason));
    if (!writeFailureReported_) {
      writeFailureReported_ = true;
      if (onWriteFailure_) onWriteFailure_(reason);
    }
  }
  // The game goes on with the value even when the file could not take it.
  if (cacheLoaded_) {
    auto it = cache_.find(key);
    if (it == cache_.end()) cache_.emplace(std::string(key), value);
    else it->second = value;
  }
  unflushed_ = true;
}

bool SqlitePrefsStore::Has(std::string_view key) {
  int ignored = 0;
  return TryGet(key, ignored);
}

void SqlitePrefsStore::Flush() {
  if (!WritePending()) {
    Log::Warning(kSubsystem, Format("{} values still wait to be saved to {}: {}", pending_.size(), path_.string(),
                                    sqlite3_errmsg(db_)));
    return;
  }
  if (!unflushed_) return;  // nothing written since the last flush: no sync to pay for
  unflushed_ = false;
  ++syncedFlushes_;
  const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Log::Warning(kSubsystem, Format("flush of {} failed: {}", path_.string(), sqlite3_errmsg(db_)));
  }
}

std::vector<std::pair<std::string, int>> SqlitePrefsStore::All() {
  std::vector<std::pair<std::string, int>> entries;
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
    std::string key(text, static_cast<size_t>(sqlite3_column_bytes(all_, 0)));
    // The game stores 32-bit values; a wider one was not written by it and is not cut down.
    const sqlite3_int64 value = sqlite3_column_int64(all_, 1);
    if (sqlite3_column_type(all_, 1) != SQLITE_INTEGER || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
      Log::Warning(kSubsystem, Format("stored \"{}\" is not a 32-bit whole number; it reads as unset", EchoText(key)));
      continue;
    }
    entries.emplace_back(std::move(key), static_cast<int>(value));
  }
  if (rc != SQLITE_DONE) {
    Log::Warning(kSubsystem, Format("cannot list {}: {}", path_.string(), sqlite3_errmsg(db_)));
  }
  sqlite3_reset(all_);
  return entries;
}

}  // namespace tw
