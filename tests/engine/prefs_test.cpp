// Preference store: both backends behind PlayerPrefs, SQLite durability and damage recovery.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "engine/sqlite/SqlitePrefsStore.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A failed open is reported here with its reason and still returns null, so a caller that uses the
// store must be ready for that.
std::unique_ptr<PrefsStore> OpenSqlite(const fs::path& dir) {
  std::string error;
  auto store = SqlitePrefsStore::Open(dir, &error);
  EXPECT_NE(store, nullptr) << error;
  return store;
}

// The open function receives the test's own folder; the memory backend ignores it.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<PrefsStore>(const fs::path&)> open;
};

class PrefsBackendTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    store_ = GetParam().open(dir_.path());
    ASSERT_NE(store_, nullptr);
    // PlayerPrefs holds a plain pointer and the fixture keeps ownership, so TearDown takes the
    // pointer back before the store is destroyed.
    PlayerPrefs::SetStore(store_.get());
  }
  void TearDown() override { PlayerPrefs::SetStore(nullptr); }

  // Declared before the store so that it is destroyed after it: the database closes while its
  // folder still exists.
  TempDir dir_;
  std::unique_ptr<PrefsStore> store_;
};

TEST_P(PrefsBackendTest, ReadsBackWhatWasWrittenAndZeroForAbsentKeys) {
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockedLevel"), 0);
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockedLevel"));
  // A failed TryGet must leave the output alone, so that a caller's default survives.
  int untouched = 77;
  EXPECT_FALSE(store_->TryGet("UnlockedLevel", untouched));
  EXPECT_EQ(untouched, 77);

  PlayerPrefs::SetInt("UnlockedLevel", 5);
  PlayerPrefs::SetInt("UnlockedLevel", 6);        // replaces, does not add
  PlayerPrefs::SetInt("unlockedlevel", INT_MIN);  // keys are case-sensitive
  PlayerPrefs::SetInt("Max", INT_MAX);
  // The empty string is an ordinary key, and negative values are kept.
  PlayerPrefs::SetInt("", -1);
  PlayerPrefs::Save();

  EXPECT_TRUE(PlayerPrefs::HasKey("UnlockedLevel"));
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockedLevel"), 6);
  EXPECT_EQ(PlayerPrefs::GetInt("unlockedlevel"), INT_MIN);
  EXPECT_EQ(PlayerPrefs::GetInt("Max"), INT_MAX);
  EXPECT_EQ(PlayerPrefs::GetInt(""), -1);
  // A mere prefix of a stored key must not match.
  EXPECT_FALSE(PlayerPrefs::HasKey("Unlocked"));
}

TEST_P(PrefsBackendTest, ListsEntriesSortedByKeyBytes) {
  // Keys go in unsorted, each with its own length as value, so a mix-up between keys and values
  // would show. Byte order puts capitals before the underscore and the underscore before small
  // letters.
  for (const char* key : {"b", "UserSelectedBgIndex", "a", "Policy", "BackgroundMusic", "_"}) {
    PlayerPrefs::SetInt(key, static_cast<int>(std::string_view(key).size()));
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"BackgroundMusic", 15}, {"Policy", 6}, {"UserSelectedBgIndex", 19}, {"_", 1}, {"a", 1}, {"b", 1}};
  EXPECT_EQ(PlayerPrefs::All(), expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefsBackendTest,
                         testing::Values(Backend{"Memory",
                                                 [](const fs::path&) -> std::unique_ptr<PrefsStore> {
                                                   return std::make_unique<MemoryPrefsStore>();
                                                 }},
                                         Backend{"Sqlite", OpenSqlite}),
                         [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(PlayerPrefs, FallsBackToTheInMemoryStore) {
  MemoryPrefsStore mine;
  PlayerPrefs::SetStore(&mine);
  PlayerPrefs::SetInt("Policy", 1);
  PlayerPrefs::Save();
  EXPECT_EQ(mine.FlushCount(), 1);
  // Null does not leave PlayerPrefs without a store; it switches to the built-in one, and the
  // detached store must see none of the later writes.
  PlayerPrefs::SetStore(nullptr);
  ASSERT_NE(PlayerPrefs::Store(), &mine);
  ASSERT_NE(PlayerPrefs::Store(), nullptr);
  PlayerPrefs::SetInt("FallbackProbe", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("FallbackProbe"), 3);
  EXPECT_FALSE(mine.Has("FallbackProbe"));
}

// Captures log lines for the duration of a test.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string subsystem, text;
  };
  LogCapture() {
    Log::SetEnabled(true);
    Log::SetSink([this](LogLevel level, std::string_view subsystem, std::string_view text) {
      lines.push_back({level, std::string(subsystem), std::string(text)});
    });
  }
  // The sink points into this object, so it has to be removed before the object goes away.
  ~LogCapture() { Log::SetSink(nullptr); }
  std::vector<Line> lines;
};

// Runs `body` in a child process that then dies by SIGKILL, as a killed game would.
void RunAndKill(const std::function<void()>& body) {
  // The child gets its own copy of the process, so nothing it changes in memory reaches the
  // parent. Only the files it wrote and its exit status do.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    body();
    // SIGKILL cannot be caught, so no destructor runs and the store is never closed, which also
    // means no checkpoint on closing.
    raise(SIGKILL);
    _exit(99);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // If the body left early through _exit, the child was not killed by a signal, and the check
  // fails with its status shown.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

// The parameter says whether the child flushes before its last write.
class SqlitePrefsDurability : public testing::TestWithParam<bool> {};

TEST_P(SqlitePrefsDurability, WritesSurviveTheProcessBeingKilled) {
  const bool flush = GetParam();
  TempDir dir;
  RunAndKill([&] {
    auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
    // A failed assertion in the child would not be counted by the parent, so the failure is passed
    // on as an exit code that RunAndKill rejects.
    if (!store) _exit(1);
    store->Set("UnlockedLevel", 3);
    store->Set("UnlockedLevel", 12);
    store->Set("Policy", 1);
    if (flush) store->Flush();
    store->Set("SelectedLevelNumber", 13);  // after the flush: only the commit protects it
  });

  // Installed only after the child is dead, so it records the reopening alone, which must treat a
  // killed run as normal and report nothing.
  LogCapture log;
  auto reopened = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(reopened, nullptr);
  const std::vector<std::pair<std::string, int>> expected = {
      {"Policy", 1}, {"SelectedLevelNumber", 13}, {"UnlockedLevel", 12}};
  EXPECT_EQ(reopened->All(), expected);
  EXPECT_TRUE(reopened->SetAsidePath().empty());
  EXPECT_TRUE(log.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(FlushOrNot, SqlitePrefsDurability, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Flushed" : "NotFlushed"; });

TEST(SqlitePrefs, FlushLeavesEverythingInTheMainFile) {
  TempDir dir;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(store, nullptr);
  store->Set("UserSelectedColorIndex", 4);
  // The store stays open, so nothing but this call can have moved the value from the write-ahead
  // log into the main file.
  store->Flush();
  // A copy of the database file alone (no WAL) must hold the flushed value.
  TempDir copy;
  fs::copy_file(dir / "prefs.db", copy / "prefs.db");
  auto fromCopy = SqlitePrefsStore::Open(copy.path(), nullptr);
  ASSERT_NE(fromCopy, nullptr);
  int value = 0;
  EXPECT_TRUE(fromCopy->TryGet("UserSelectedColorIndex", value));
  EXPECT_EQ(value, 4);
}

// Storing the value a key already holds (the level set-up does so at every level start)
// writes nothing, so the flush after it waits for no disk sync; a new value is written and
// synced as before.
TEST(SqlitePrefs, TheValueAlreadyStoredCostsNoSync) {
  TempDir dir;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(store, nullptr);
  store->Set("PowerVideoClicked", 0);
  store->Flush();
  // Earlier syncs are taken as the baseline, so only the difference made by the later flushes
  // counts.
  const std::size_t synced = store->SyncedFlushes();
  store->Set("PowerVideoClicked", 0);
  store->Flush();
  EXPECT_EQ(store->SyncedFlushes(), synced) << "the same value again";
  store->Set("PowerVideoClicked", 1);
  store->Flush();
  EXPECT_EQ(store->SyncedFlushes(), synced + 1) << "a new value";
  // Closes the store first, so the value read next comes from the file.
  store.reset();
  auto reopened = OpenSqlite(dir.path());
  int value = -1;
  EXPECT_TRUE(reopened->TryGet("PowerVideoClicked", value));
  EXPECT_EQ(value, 1);
}

// A real database of many pages, as bytes.
std::string RealDatabaseBytes() {
  TempDir dir;
  {
    auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
    // The padding makes each key 64 to 66 bytes long, about 26 KB of key text in all. The database
    // therefore spans several pages, and cutting or overwriting part of it hits real content.
    for (int i = 0; i < 400; ++i) store->Set("Key" + std::string(60, 'x') + std::to_string(i), i);
  }  // closing checkpoints everything into prefs.db
  // Read after the scope has closed the store, when the main file alone holds everything.
  return ReadFileBytes(dir / "prefs.db");
}

std::string RandomBytes(size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20240607);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// "prefs.db.damaged-YYYYmmdd-HHMMSS", with no counter.
bool IsFirstSetAsideName(const std::string& name) {
  const std::string prefix = "prefs.db.damaged-";
  // 15 is 8 date digits, a dash and 6 time digits. The exact length also rejects a name with a
  // counter added at the end.
  if (name.size() != prefix.size() + 15 || name.rfind(prefix, 0) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    // The dash stands right after the 8 date digits; every other position must be a digit.
    const bool dash = i == prefix.size() + 8;
    // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
    if (dash ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The content is a function so that the file is built only when its case runs. That matters for
// the cases that first create a real database.
struct DamageCase {
  const char* name;
  std::function<std::string()> bytes;
  std::string walBytes;  // a leftover -wal file, if not empty
};

class SqlitePrefsDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(SqlitePrefsDamage, SetsTheFileAsideAndStartsWithDefaults) {
  TempDir dir;
  const std::string original = GetParam().bytes();
  WriteFileBytes(dir / "prefs.db", original);
  // A leftover journal belongs to the damaged database, so it must move aside with it and not be
  // applied to the fresh one.
  if (!GetParam().walBytes.empty()) WriteFileBytes(dir / "prefs.db-wal", GetParam().walBytes);

  LogCapture log;
  std::string error;
  auto store = SqlitePrefsStore::Open(dir.path(), &error);
  ASSERT_NE(store, nullptr) << error;

  const fs::path aside = store->SetAsidePath();
  // The damaged file stays in the data folder under a new name, with its bytes unchanged.
  EXPECT_EQ(aside.parent_path(), dir.path());
  EXPECT_TRUE(IsFirstSetAsideName(aside.filename().string())) << aside;
  EXPECT_EQ(ReadFileBytes(aside), original);
  if (!GetParam().walBytes.empty()) {
    // The journal keeps the "-wal" ending after the new name, which is how SQLite pairs a journal
    // with its database.
    EXPECT_EQ(ReadFileBytes(aside.string() + "-wal"), GetParam().walBytes);
  }

  // Fatal, because the lines below read the first entry.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
  EXPECT_EQ(log.lines[0].subsystem, "prefs");
  EXPECT_NE(log.lines[0].text.find(aside.filename().string()), std::string::npos) << log.lines[0].text;

  EXPECT_TRUE(store->All().empty());
  store->Set("UnlockedLevel", 2);
  // The new store must be a working database: after closing and reopening, the value is there, and
  // the log still has one line because nothing was found damaged this time.
  store.reset();
  auto reopened = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->Has("UnlockedLevel"));
  EXPECT_EQ(log.lines.size(), 1u);
}

// The cases run from files that were never databases to real ones with parts missing or
// overwritten. The 16 bytes of HeaderOnly are just SQLite's format string, so that file looks
// right at the very start and has nothing behind it.
INSTANTIATE_TEST_SUITE_P(Files, SqlitePrefsDamage,
                         testing::Values(DamageCase{"RandomBytes", [] { return RandomBytes(8192); }, ""},
                                         DamageCase{"TextFile", [] { return std::string("UnlockedLevel=5\n"); }, ""},
                                         DamageCase{"TruncatedDatabase",
                                                    [] {
                                                      std::string bytes = RealDatabaseBytes();
                                                      // The first third keeps a valid header while the
                                                      // pages it refers to are missing.
                                                      return bytes.substr(0, bytes.size() / 3);
                                                    },
                                                    ""},
                                         DamageCase{"OverwrittenPages",
                                                    [] {
                                                      std::string bytes = RealDatabaseBytes();
                                                      const std::string noise = RandomBytes(4096 * 2);
                                                      // Replaces bytes 4096 to 12287 and leaves the first
                                                      // 4096 alone, so the file still begins as a proper
                                                      // database and the damage lies further in.
                                                      bytes.replace(4096, noise.size(), noise);
                                                      return bytes;
                                                    },
                                                    ""},
                                         DamageCase{"GarbageWithLeftoverWal", [] { return RandomBytes(4096); },
                                                    RandomBytes(5000)},
                                         DamageCase{"OneByte", [] { return std::string("x"); }, ""},
                                         DamageCase{"HeaderOnly", [] { return RealDatabaseBytes().substr(0, 16); },
                                                    ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePrefs, AnEmptyFileIsAnEmptyStoreNotDamage) {
  TempDir dir;
  // SQLite takes a file of zero length for a new database, so it must not be set aside or
  // reported.
  WriteFileBytes(dir / "prefs.db", "");
  LogCapture log;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(store->SetAsidePath().empty());
  EXPECT_TRUE(log.lines.empty());
  store->Set("Policy", 1);
  EXPECT_TRUE(store->Has("Policy"));
}

TEST(SqlitePrefs, KeepsEverySetAsideFile) {
  TempDir dir;
  LogCapture log;
  std::vector<fs::path> asides;
  // Both passes normally run within the same second, and the timestamp in the name goes no finer.
  // The second file therefore has to get a different name instead of replacing the first.
  for (const std::string bytes : {"first damaged file", "second damaged file"}) {
    // The store of the previous pass was closed at the end of its scope, so its database can be
    // overwritten with new damage.
    WriteFileBytes(dir / "prefs.db", bytes);
    auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
    ASSERT_NE(store, nullptr);
    asides.push_back(store->SetAsidePath());
    EXPECT_EQ(ReadFileBytes(asides.back()), bytes);
  }
  EXPECT_NE(asides[0], asides[1]);
  // Read again after the second pass, to show that the first file was not touched by it.
  EXPECT_EQ(ReadFileBytes(asides[0]), "first damaged file");
  EXPECT_EQ(log.lines.size(), 2u);
}

// The bytes of a write-ahead log holding committed values that were never checkpointed.
std::string CommittedJournalBytes() {
  TempDir dir;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  // The value is committed to the journal while the store stays open, so it has not yet been moved
  // to the main file.
  store->Set("UnlockedLevel", 17);
  return ReadFileBytes(dir / "prefs.db-wal");  // read before the close checkpoints it
}

TEST(SqlitePrefs, AJournalWithoutItsDatabaseIsKeptAside) {
  TempDir dir;
  const std::string journal = CommittedJournalBytes();
  // With an empty journal the rest of the test would prove nothing.
  ASSERT_FALSE(journal.empty());
  WriteFileBytes(dir / "prefs.db-wal", journal);
  LogCapture log;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(store, nullptr);
  ASSERT_FALSE(store->SetAsidePath().empty());
  // There was no database to move, so the reported path is only the base name; the journal lies
  // beside it with "-wal" added.
  EXPECT_EQ(ReadFileBytes(store->SetAsidePath().string() + "-wal"), journal);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].text.find("a journal without its database"), std::string::npos) << log.lines[0].text;
  // The 17 in the journal must not turn up in the new store.
  EXPECT_TRUE(store->All().empty());
}

// A store that cannot be opened for a reason other than damage is left exactly as it is.
TEST(SqlitePrefs, AStoreThatCannotBeOpenedIsLeftUntouched) {
  TempDir dir;
  { SqlitePrefsStore::Open(dir.path(), nullptr)->Set("UnlockedLevel", 9); }
  // Taken after the temporary store has closed, so these bytes are the complete database.
  const std::string before = ReadFileBytes(dir / "prefs.db");
  fs::create_directory(dir / "prefs.db-wal");  // SQLite cannot open its journal
  std::string error;
  EXPECT_EQ(SqlitePrefsStore::Open(dir.path(), &error), nullptr);
  EXPECT_NE(error.find("prefs.db"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(dir / "prefs.db"), before);
  // No entry may carry the set-aside name, because the database itself is sound.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  // With the obstacle gone, the same file opens and still holds its value, which shows that the
  // refusal cost nothing.
  fs::remove(dir / "prefs.db-wal");
  int value = 0;
  EXPECT_TRUE(SqlitePrefsStore::Open(dir.path(), nullptr)->TryGet("UnlockedLevel", value));
  EXPECT_EQ(value, 9);
}

// Another process holds the file: writes neither stall the frame nor get lost, and the player
// hears about it once.
TEST(SqlitePrefs, ALockedStoreKeepsWritesUntilTheLockIsReleased) {
  TempDir dir;
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_NE(store, nullptr);
  store->Set("UnlockedLevel", 1);
  // A second connection plays the other process. Its open transaction holds the write lock until
  // the ROLLBACK below.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  std::vector<std::string> reported;
  store->SetWriteFailureHandler([&](const std::string& reason) { reported.push_back(reason); });
  LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  // Seven writes to one key and one to another. Each fails on the lock, but only the latest value
  // per key is kept, so 8 writes leave 2 pending.
  for (int level = 2; level <= 8; ++level) store->Set("UnlockedLevel", level);
  store->Set("Policy", 1);
  // Seven taps took 24.7 s when each write waited 2 s for the lock.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(reported.size(), 1u) << "told once";
  EXPECT_EQ(store->PendingWrites(), 2u);
  int value = 0;
  // Reads must see the pending value, although the file still holds 1.
  ASSERT_TRUE(store->TryGet("UnlockedLevel", value));
  EXPECT_EQ(value, 8) << "the game goes on with the values it set";

  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // With the lock released, the flush writes out what was kept back.
  store->Flush();
  EXPECT_EQ(store->PendingWrites(), 0u);
  // The reopened store knows nothing of the old one's memory, so the 8 it returns was truly
  // written.
  store.reset();
  auto reopened = SqlitePrefsStore::Open(dir.path(), nullptr);
  ASSERT_TRUE(reopened->TryGet("UnlockedLevel", value));
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(reopened->Has("Policy"));
}

// Values the game could not have written (wider than 32 bits, or not whole) read as unset
// instead of being cut down to something else.
TEST(SqlitePrefs, StoredValuesBeyondThirtyTwoBitsReadAsUnset) {
  TempDir dir;
  { SqlitePrefsStore::Open(dir.path(), nullptr)->Set("UnlockedLevel", 3); }
  // Set takes an int, so such values can only be planted through a connection of the test's own.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &raw), SQLITE_OK);
  // One number too wide for 32 bits, one text, and the lowest value that still fits, which must be
  // read normally.
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO prefs VALUES ('UserSelectedBgIndex', 10000000000000), ('Half', 'x'), "
                         "('Low', -2147483648)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  auto store = SqlitePrefsStore::Open(dir.path(), nullptr);
  int value = 0;
  EXPECT_FALSE(store->TryGet("UserSelectedBgIndex", value));
  EXPECT_FALSE(store->TryGet("Half", value));
  EXPECT_TRUE(store->TryGet("Low", value));
  EXPECT_EQ(value, INT_MIN);
  // The sound row stays readable beside the bad ones.
  EXPECT_TRUE(store->TryGet("UnlockedLevel", value));
}

TEST(SqlitePrefs, ReportsAnUnusableDataFolder) {
  TempDir dir;
  // A plain file as the parent makes it impossible to create the data folder, so Open returns null
  // and the error names the folder that was asked for.
  WriteFileBytes(dir / "file", "in the way");
  std::string error;
  EXPECT_EQ(SqlitePrefsStore::Open(dir / "file" / "data", &error), nullptr);
  EXPECT_NE(error.find((dir / "file" / "data").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace tw
