// The picture cache folder's bound on disk: what a sweep deletes and keeps, reads marking a
// file used, and a folder that cannot be kept in bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/sdl/PictureCacheFolder.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ResetFolder {
  ~ResetFolder() { SpriteDiskCache::SetFolder({}); }
};

// A file of `bytes` bytes last written `age` ago.
void Put(const fs::path& file, std::size_t bytes, fs::file_time_type::duration age) {
  std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
  fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(PictureCacheFolder, ASweepDeletesTheFilesUsedLongestAgoDownToThreeQuartersOfTheCap) {
  struct File {
    const char* name;
    std::size_t kib;
    int minutesAgo;
  };
  struct Case {
    const char* what;
    std::size_t capKib;
    std::vector<File> files;
    std::set<std::string> kept;
  } const cases[] = {
      {"under the cap: nothing goes",
       100,
       {{"a-1x1.px", 40, 30}, {"b-1x1.px", 40, 20}},
       {"a-1x1.px", "b-1x1.px"}},
      {"over the cap: the oldest go until three quarters are left",
       100,
       {{"old-1x1.px", 30, 50}, {"older-1x1.px", 30, 60}, {"mid-1x1.px", 30, 40}, {"new-1x1.px", 30, 1}},
       {"mid-1x1.px", "new-1x1.px"}},
      {"texts and pictures count together",
       100,
       {{"text-aa.px", 60, 90}, {"b-1x1.px", 60, 10}},
       {"b-1x1.px"}},
      {"other files are left alone and not counted; a stale temporary goes, a fresh one stays",
       100,
       {{"notes.txt", 500, 500}, {"read-ahead.txt", 1, 500}, {"read-ahead.txt.tmp9", 1, 10}, {"c-1x1.px.tmp123", 10, 10},
        {"d-1x1.px.tmp456", 10, 0}, {"e-1x1.px", 90, 5}, {"f-1x1.px", 20, 1}},
       {"notes.txt", "read-ahead.txt", "d-1x1.px.tmp456", "f-1x1.px"}},
      {"a single file larger than the cap goes too",
       100,
       {{"huge-1x1.px", 300, 1}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const ResetFolder reset;
    for (const File& f : c.files) Put(dir.path() / f.name, f.kib << 10, std::chrono::minutes(f.minutesAgo));
    SpriteDiskCache::SetFolder(dir.path(), c.capKib << 10);
    PictureCacheFolder::SweepNow();
    std::set<std::string> kept = Names(dir.path());
    if (c.kept != kept) {
      std::string got;
      for (const auto& n : kept) got += n + " ";
      ADD_FAILURE() << "kept: " << got;
    }
    std::uint64_t entries = 0;
    for (const auto& n : kept)
      if (fs::path(n).extension() == ".px") entries += fs::file_size(dir.path() / n);
    EXPECT_EQ(PictureCacheFolder::countedBytes(), entries);
    EXPECT_LE(entries, c.capKib << 10);
  }
}

TEST(PictureCacheFolder, WritesKeepTheFolderUnderItsCapAndAPictureReadBackCountsAsUsed) {
  const TempDir dir;
  const ResetFolder reset;
  constexpr int kSide = 32;  // 4 KiB of pixels a picture
  const std::vector<std::uint32_t> pixels(kSide * kSide, 0xFF336699u);
  const fs::path svg = dir.path() / "picture.svg";
  const fs::path folder = dir.path() / "SpriteCache";
  SpriteDiskCache::SetFolder(folder, 20 << 10);
  // A picture written long ago and read back now is marked used now: it outlives pictures
  // written after it but never read.
  SpriteDiskCache::Write(svg, 7, kSide, kSide, 0xFFFFFF, pixels.data(), kSide * 4, true);
  const fs::path first = fs::directory_iterator(folder)->path();
  fs::last_write_time(first, fs::file_time_type::clock::now() - 2h);
  for (int hash = 100; hash < 103; ++hash)
    SpriteDiskCache::Write(svg, static_cast<std::uint64_t>(hash), kSide, kSide, 0xFFFFFF, pixels.data(), kSide * 4,
                           true);
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path() != first) fs::last_write_time(e.path(), fs::file_time_type::clock::now() - 1h);
  std::vector<std::uint32_t> back(kSide * kSide, 0);
  bool opaque = false;
  ASSERT_TRUE(SpriteDiskCache::Read(svg, 7, kSide, kSide, 0xFFFFFF, back.data(), kSide * 4, opaque));
  EXPECT_EQ(back, pixels);
  EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(first), 1min) << "marked used by the read";
  // The fifth picture takes the folder over its cap: two of the three unused go, not it.
  SpriteDiskCache::Write(svg, 200, kSide, kSide, 0xFFFFFF, pixels.data(), kSide * 4, true);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(Names(folder).size(), 3u);

  // Eight more: the folder never holds more than its cap, the newest is kept.
  for (int hash = 201; hash < 209; ++hash) {
    SpriteDiskCache::Write(svg, static_cast<std::uint64_t>(hash), kSide, kSide, 0xFFFFFF, pixels.data(), kSide * 4,
                           true);
    std::uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) total += fs::file_size(e.path());
    EXPECT_LE(total, 20u << 10);
    EXPECT_EQ(PictureCacheFolder::countedBytes(), total);
  }
  EXPECT_TRUE(SpriteDiskCache::Read(svg, 208, kSide, kSide, 0xFFFFFF, back.data(), kSide * 4, opaque));
  EXPECT_FALSE(SpriteDiskCache::Read(svg, 100, kSide, kSide, 0xFFFFFF, back.data(), kSide * 4, opaque));
}

TEST(PictureCacheFolder, ACapOfZeroKeepsNothingAndAFolderThatCannotBeListedIsLoggedOnce) {
  const TempDir dir;
  const ResetFolder reset;
  const std::vector<std::uint32_t> pixels(16, 0xFF000000u);
  SpriteDiskCache::SetFolder(dir.path() / "SpriteCache", 0);
  EXPECT_TRUE(SpriteDiskCache::folder().empty());
  SpriteDiskCache::Write(dir.path() / "a.svg", 1, 4, 4, 0xFFFFFF, pixels.data(), 16, true);
  EXPECT_FALSE(fs::exists(dir.path() / "SpriteCache"));

  // The folder's place is taken by a file: nothing can be kept or swept, the game goes on.
  const LogCapture log;
  std::ofstream(dir.path() / "taken") << "not a folder";
  PictureCacheFolder::Set(dir.path() / "taken", 1);
  PictureCacheFolder::Added(100);
  PictureCacheFolder::Added(100);
  PictureCacheFolder::SweepNow();
  EXPECT_EQ(log.Count("cannot keep the picture cache in"), 1) << log.Text();
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "taken"));
}

}  // namespace
}  // namespace tw::test
