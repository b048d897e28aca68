// The preference store: persistent 32-bit integers by case-sensitive text key.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// A backend of the preference store. Used from the main thread only.
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // Returns false (and leaves `out` alone) when the key has never been written.
  virtual bool TryGet(std::string_view key, int& out) = 0;
  // Creates or replaces the value. Once this returns, the value survives the process being
  // killed; a failure to store is logged and the game goes on.
  virtual void Set(std::string_view key, int value) = 0;
  virtual bool Has(std::string_view key) = 0;
  // After this returns, every value set so far survives a power loss as well.
  virtual void Flush() = 0;
  // Every stored entry, sorted by key (byte order).
  virtual std::vector<std::pair<std::string, int>> All() = 0;
};

// The game's view of the store. Absent keys read 0; a key is created by its first write.
class PlayerPrefs {
 public:
  static int GetInt(std::string_view key);
  static void SetInt(std::string_view key, int value);
  static bool HasKey(std::string_view key);
  // Flushes the store (the values become power-loss safe).
  static void Save();
  static std::vector<std::pair<std::string, int>> All();

  // Borrows `store`, which must outlive its use here. nullptr selects the built-in in-memory
  // store, which lives for the whole program and keeps its values across SetStore calls.
  static void SetStore(PrefsStore* store);
  // The store in use; never null.
  static PrefsStore* Store();
};

// A store that keeps its values in memory only: for tests, and the fallback when no
// database can be opened.
class MemoryPrefsStore : public PrefsStore {
 public:
  bool TryGet(std::string_view key, int& out) override;
  void Set(std::string_view key, int value) override;
  bool Has(std::string_view key) override;
  void Flush() override { ++flushCount_; }
  std::vector<std::pair<std::string, int>> All() override;

  // Number of Flush calls so far, so a test can tell that a writer flushed.
  int FlushCount() const { return flushCount_; }
  void Clear() { values_.clear(); }

 private:
  std::map<std::string, int, std::less<>> values_;
  int flushCount_ = 0;
};

}  // namespace tw
