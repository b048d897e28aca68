// PlayerPrefs over the selected store, and the in-memory store.
#include "platform/prefs.h"

namespace tw {
namespace {

// Built on the first call that needs it, so preferences work even before any store has been set.
// Values kept here last only as long as the process.
MemoryPrefsStore& FallbackStore() {
  static MemoryPrefsStore store;
  return store;
}

PrefsStore* g_store = nullptr;  // borrowed; nullptr means FallbackStore()

}  // namespace

int PlayerPrefs::GetInt(std::string_view key) {
  int value = 0;
  // A missing key and a stored 0 both come back as 0; a caller that must tell them apart asks
  // HasKey.
  return Store()->TryGet(key, value) ? value : 0;
}

void PlayerPrefs::SetInt(std::string_view key, int value) { Store()->Set(key, value); }

bool PlayerPrefs::HasKey(std::string_view key) { return Store()->Has(key); }

void PlayerPrefs::Save() { Store()->Flush(); }

std::vector<std::pair<std::string, int>> PlayerPrefs::All() { return Store()->All(); }

// Nothing is carried over from the previous store. The caller keeps ownership, so it has to pass
// nullptr, which brings the fallback back, before destroying its store.
void PlayerPrefs::SetStore(PrefsStore* store) { g_store = store; }

PrefsStore* PlayerPrefs::Store() { return g_store ? g_store : &FallbackStore(); }

bool MemoryPrefsStore::TryGet(std::string_view key, int& out) {
  const auto it = values_.find(key);
  if (it == values_.end()) return false;
  out = it->second;
  return true;
}

void MemoryPrefsStore::Set(std::string_view key, int value) {
  const auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

bool MemoryPrefsStore::Has(std::string_view key) { return values_.find(key) != values_.end(); }

std::vector<std::pair<std::string, int>> MemoryPrefsStore::All() { return {values_.begin(), values_.end()}; }

}  // namespace tw
