// The preference store on SQLite: one file, prefs.db, in the data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

// Every Set is its own committed transaction (WAL journal, synchronous=NORMAL): once it has
// returned the value survives the process being killed, and it is applied whole or not at
// all. Flush runs a full checkpoint, which syncs the database to disk.
//
// The store never holds up a frame for long: another process holding the file makes a write
// wait a few milliseconds at most. A write that does not reach the file (locked, read-only,
// disk full) is kept in memory and tried again with the next write, each flush and at close,
// so nothing is lost once the file takes writes again; the first such failure of a run is
// reported once through the failure handler.
class SqlitePrefsStore final : public PrefsStore {
 public:
  // Opens or creates dataDir/prefs.db (creating dataDir if needed). A file that is not a
  // database, or a damaged one, is renamed aside to prefs.db.damaged-YYYYmmdd-HHMMSS (with
  // its -wal/-shm files; "-2", "-3"... added when taken), never deleted; a fresh store is
  // created in its place and one warning line is logged. Returns nullptr with `error` set
  // when no working store can be had (the caller falls back to memory).
  static std::unique_ptr<SqlitePrefsStore> Open(const std::filesystem::path& dataDir, std::string* error);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  bool TryGet(std::string_view key, int& out) override;
  void Set(std::string_view key, int value) override;
  bool Has(std::string_view key) override;
  void Flush() override;
  std::vector<std::pair<std::string, int>> All() override;

  const std::filesystem::path& Path() const { return path_; }
  // Called once, with the reason, the first time a value cannot be written in this run.
  void SetWriteFailureHandler(std::function<void(const std::string& reason)> handler) {
    onWriteFailure_ = std::move(handler);
  }
  // Values the game set that have not reached the file yet.
  std::size_t PendingWrites() const { return pending_.size(); }
  // Flushes that synced the file to the disk (each costs the caller a wait for the disk).
  std::size_t SyncedFlushes() const { return syncedFlushes_; }
  // Where a damaged file found by Open was moved; empty when there was none.
  const std::filesystem::path& SetAsidePath() const { return setAsidePath_; }

 private:
  enum class Outcome { Ok, Damaged, Failed };
  struct Attempt {
    Outcome outcome;
    std::string reason;
  };

  explicit SqlitePrefsStore(std::filesystem::path path) : path_(std::move(path)) {}
  Attempt Connect();
  Attempt Fail(int code, std::string_view what);
  bool Exec(const char* sql);
  // Writes every pending value in one transaction; false (and all kept) when the file refuses.
  bool WritePending();
  // keepJournal: close without the final checkpoint, so a damaged file and its WAL stay as found.
  void Disconnect(bool keepJournal);

  std::filesystem::path path_;
  std::map<std::string, int, std::less<>> cache_;  // every stored value, once first read
  bool cacheLoaded_ = false;
  bool unflushed_ = true;  // the first flush always syncs
  std::size_t syncedFlushes_ = 0;
  std::map<std::string, int, std::less<>> pending_;  // set but not yet in the file
  std::function<void(const std::string&)> onWriteFailure_;
  bool writeFailureReported_ = false;
  std::filesystem::path setAsidePath_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
};

}  // namespace tw
