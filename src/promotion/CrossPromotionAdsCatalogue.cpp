// The cross-promotion side of the app-wide state holder: the catalogue download with its
// retries, the cache under Resources/, the icon downloads, the wall's entries, the promotion
// videos and the clean-ups that follow a fresh catalogue.
#include <algorithm>
#include <cmath>

#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/net.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "promotion/PromotionEntries.h"

namespace tw {
namespace {

// Also the log channel of the popup that plays the promotion videos, so both sides of the
// promotion write under one name.
constexpr const char* kLog = "promo";
constexpr float kIconPollSeconds = 0.033f;  // icon downloads are looked at every 33 ms
constexpr int kMaxIconPixels = 1024;        // a bigger "icon" is refused before it is stored

// A positive, finite number of seconds from a setting, or `fallback`.
float SecondsSetting(std::string_view key, float fallback, float most) {
  // The finite test comes first so that NaN and infinity fall back too. With `most` at 3600, a
  // setting of 0 or 5000 is refused and logged, while 3600 itself is accepted.
  const float v = Setting::Float(key);
  if (std::isfinite(v) && v > 0 && v <= most) return v;
  Log::Warningf(kLog, "{} = {} is not between 0 and {} seconds; {} is used", key, v, most, fallback);
  return fallback;
}

// The cache folder members end in a slash so that a file name can be appended directly; folder
// calls get the path without it. One slash is removed at most, and an empty path stays empty.
std::string WithoutTrailingSlash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// The result points into `doc` and dies when `doc` is assigned again, so it must not be kept
// across a new parse of jsonData. Null covers no document, a missing member and a member that is
// not a list.
const Json* Member(const std::optional<Json>& doc, std::string_view name) {
  if (!doc || !doc->is_object()) return nullptr;
  auto it = doc->find(name);
  return it != doc->end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

// Must run before the first Show, which relies on these paths. Trailing slashes are cut from the
// base because each suffix brings its own: a base ending in "//" would otherwise give addresses
// with three slashes in a row. The Android pair is the one put into use.
void CrossPromotionAds::InitPaths() {
  std::string base = Setting::String("content.base_url");
  while (!base.empty() && base.back() == '/') base.pop_back();
  androidJSONUrl = base + "/games/android/newcrosspromotion/gamespromotion.JSON";
  androidImageUrl = base + "/games/android/newcrosspromotion/300x300/";
  iosJSONUrl = base + "/games/android/newcrosspromotion/gamespromotionios.JSON";
  iosImageUrl = base + "/games/android/newcrosspromotion/300x300ios/";
  jsonUrl = androidJSONUrl;
  imageUrl = androidImageUrl;
  const std::string data = Files::persistentDataPath();
  appIconPath = data + "/Resources/Icons/";
  jsonPath = data + "/Resources/gamespromotion.json";
  videoPromotionPath = data + "/Resources/Videos/";
}

// Starts the wall from two sides: the cached catalogue is shown without waiting, and the download,
// when there is a network, shows the fresh one later. `placed` exists only for panels tagged
// GameOver or GameQuit; for others it stays null, so icons are fetched and stored but
// DisplayAppIcon places none.
void CrossPromotionAds::Show(GameObject* RefObj, GameObject* RefButton, GameObject* RefContent,
                             GameObject* RefLoading) {
  Wall wall;
  if (RefObj && (RefObj->CompareTag(Tags::GameOver) || RefObj->CompareTag(Tags::GameQuit)))
    wall.placed = std::make_shared<std::vector<std::string>>();
  wall.panel = RefObj;
  wall.button = RefButton;
  wall.content = RefContent;
  wall.loading = RefLoading;
  // Takes over as the latest wall. A retry loop started for an earlier wall sees the difference
  // after its pause and ends, so loops do not pile up when panels are reopened.
  wall.generation = ++wallGeneration_;

  const std::string data = Files::persistentDataPath();
  for (const std::string& folder : {data + "/Resources", WithoutTrailingSlash(appIconPath),
                                    WithoutTrailingSlash(videoPromotionPath)}) {
    std::string error;
    if (!Files::CreateFolder(folder, &error)) Log::Warningf(kLog, "cannot create the cache folder: {}", error);
  }
  if (Network::reachability() != NetworkReachability::NotReachable) StartCoroutine(GetJSONFile(wall));
  if (Files::FileExists(jsonPath)) ShowCrossPromoGames(wall);
}

// `wall` is taken by value because the routine outlives the local in Show. The copies still share
// one `placed` list through its shared pointer, which keeps the cached pass and the fresh pass
// from placing an icon twice.
Routine CrossPromotionAds::GetJSONFile(Wall wall) {
  // With the fallback values the pauses are 1, 2, 4, 8, 16, 32 and then 60 seconds for every
  // further failure.
  promo::RetryDelay delay(SecondsSetting("promo.retry_first_seconds", 1, 3600),
                          SecondsSetting("promo.retry_max_seconds", 60, 3600));
  for (;;) {
    // Cleared before each attempt, which also bars DeleteUnlisted from removing files until this
    // download has succeeded.
    isJSONDownloaded = false;
    HttpRequest request = co_await Http::Get(jsonUrl);
    if (request.succeeded()) {
      std::string error;
      // A failed write ends the routine without a retry: the pause is meant for network failures.
      // The flag stays false, so nothing is deleted on the strength of a catalogue that was not
      // stored.
      if (!Files::WriteAllBytes(jsonPath, request.bytes(), &error)) {
        Log::Warning(kLog, "IOException while Json Write: " + error);
        co_return;
      }
      // Must be set before ShowCrossPromoGames, whose last step is a clean-up that does nothing
      // while the flag is false.
      isJSONDownloaded = true;
      ShowCrossPromoGames(wall);
      co_return;
    }
    Log::Warningf(kLog, "{}, URL:{}", request.error(), request.url());
    // Tried again after a growing pause, only while this wall is the latest and still open:
    // a server that keeps failing is not hammered, and the cached wall stays as it is.
    const float pause = delay.Next();
    co_await WaitForSecondsRealtime(pause);
    if (wall.generation != wallGeneration_ || !wall.panel || !wall.panel->activeInHierarchy()) co_return;
  }
}

void CrossPromotionAds::ShowCrossPromoGames(const Wall& wall) {
  // With the panel shut, a fresh catalogue stays on disk only; jsonData keeps its former content
  // until a wall is shown again.
  if (!wall.panel || !wall.panel->activeInHierarchy() || !Files::FileExists(jsonPath)) return;
  std::string text, error;
  if (!Files::ReadAllText(jsonPath, text, &error)) {
    Log::Warningf(kLog, "cannot read the catalogue: {}", error);
    return;
  }
  // Replaces the shared document even when parsing fails. It is then empty, and the video side
  // finds no list either.
  jsonData = ParseJson(text, &error);
  if (!jsonData) Log::Warningf(kLog, "the catalogue is not JSON: {}", error);
  const Json* games = Member(jsonData, "GameDetails");
  if (!games) return;

  // Reached only when the catalogue has a game list. Without one the former list is kept and no
  // clean-up runs, so a malformed catalogue cannot empty the icon cache.
  imageNameListFromJSON.clear();
  for (const Json& entry : *games) {
    std::string why;
    const auto game = promo::ReadGame(entry, &why);
    if (!game) {
      Log::Warningf(kLog, "catalogue entry skipped: {}", why);
      continue;
    }
    const std::string path = appIconPath + game->iconName + ".jpg";
    // Two entries with the same icon name share one file, so the second starts no further
    // download.
    if (std::find(imageNameListFromJSON.begin(), imageNameListFromJSON.end(), path) != imageNameListFromJSON.end())
      continue;
    imageNameListFromJSON.push_back(path);
    // Presence is the only test: a stored icon is not fetched again, so a changed picture needs a
    // new name in the catalogue.
    if (!Files::FileExists(path)) StartCoroutine(DownloadAppIcon(game->iconName, wall));
  }
  // Places the icons already stored. Those still on their way are placed by DownloadAppIcon as
  // each one arrives.
  DisplayAppIcon(wall);
  DeleteUnusedIcons();
}

// Name and wall are copies because the caller's loop moves on while the download runs. A failure
// is not retried here; the file stays missing, so the next ShowCrossPromoGames asks for it again.
Routine CrossPromotionAds::DownloadAppIcon(std::string iconName, Wall wall) {
  HttpRequest request = Http::GetPicture(imageUrl + iconName + ".jpg");
  while (!request.isDone()) co_await WaitForSecondsRealtime(kIconPollSeconds);
  if (!request.succeeded()) {
    Log::Warningf(kLog, "{}, URL:{}", request.error(), request.url());
    co_return;
  }
  const Picture& picture = request.picture();
  // Each side is tested alone: 1024x1024 passes, 1025x10 is refused.
  if (picture.width > kMaxIconPixels || picture.height > kMaxIconPixels) {
    Log::Warningf(kLog, "icon of {}x{} pixels refused, URL:{}", picture.width, picture.height, request.url());
    co_return;
  }
  std::string jpeg, error;
  // The picture is encoded afresh before it is stored, and a failed encoding skips the write, so
  // no empty file is left to pass for a stored icon.
  if (!PictureCodec::EncodeJpeg(picture, 75, jpeg, &error) ||
      !Files::WriteAllBytes(appIconPath + iconName + ".jpg", jpeg, &error)) {
    Log::Warningf(kLog, "icon {} not stored: {}", iconName, error);
    co_return;
  }
  DisplayAppIcon(wall);
}

// Safe to repeat: every call walks the whole catalogue and adds just what is stored but not yet in
// `placed`. Icons therefore appear in the order they become available. If only the second of three
// is cached, it is placed first and the others follow as their downloads end.
void CrossPromotionAds::DisplayAppIcon(const Wall& wall) {
  const Json* games = Member(jsonData, "GameDetails");
  if (!games || !wall.placed || games->empty()) return;
  // The running app's own entry is left out of the wall.
  const std::string own = Device::appIdentifier();
  for (const Json& entry : *games) {
    const auto game = promo::ReadGame(entry);
    if (!game) continue;  // logged when the catalogue was read
    const std::string path = appIconPath + game->iconName + ".jpg";
    auto& placed = *wall.placed;
    if (!Files::FileExists(path) || std::find(placed.begin(), placed.end(), path) != placed.end() ||
        game->package == own)
      continue;
    // The scene changed under a running download: the icon stays stored for the next wall.
    if (!wall.button || !wall.content) return;
    Picture picture;
    std::string bytes, error;
    // A file that cannot be read or decoded is not entered in `placed`, so a later call tries it
    // again.
    if (!Files::ReadAllBytes(path, bytes, &error) || !PictureCodec::DecodeJpeg(bytes, picture, &error)) {
      Log::Warningf(kLog, "icon {} cannot be shown: {}", path, error);
      continue;
    }
    placed.push_back(path);
    GameObject* copy = Instantiate(*wall.button, &wall.content->transform());
    copy->transform().SetLocalScale({1, 1, 1});
    // The template's child order matters: child 0 carries the picture, child 1 the title. A
    // missing child or component leaves that part unfilled without dropping the entry.
    if (Transform* pictureChild = copy->transform().GetChild(0))
      if (auto* raw = pictureChild->gameObject().GetComponent<RawImage>()) raw->SetPicture(picture);
    if (Transform* titleChild = copy->transform().GetChild(1))
      if (auto* label = titleChild->gameObject().GetComponent<Text>()) label->SetText(game->title);
    if (auto* button = copy->GetComponent<Button>()) {
      // Captures a copy of the package and looks the holder up at the click, because `game` ends
      // with this loop pass.
      button->onClick().AddListener([package = game->package] {
        if (CrossPromotionAds* holder = CrossPromotionAds::instance.get()) holder->OnClick(package);
      });
    }
    // Switched on last, when the entry is filled. The loading sign goes with the first icon and
    // stays if none can be placed.
    copy->SetActive(true);
    if (wall.loading) wall.loading->SetActive(false);
  }
}

// Works on the catalogue last parsed, so it does nothing before a wall has read one.
void CrossPromotionAds::StartDownloadingVideos() {
  const Json* videos = Member(jsonData, "VideoPromotionDetails");
  if (!videos) return;
  std::string base = Setting::String("content.base_url");
  while (!base.empty() && base.back() == '/') base.pop_back();
  videoNameListFromJSON.clear();
  for (const Json& entry : *videos) {
    std::string why;
    const auto video = promo::ReadVideo(entry, base, &why);
    if (!video) {
      Log::Warningf(kLog, "video entry skipped: {}", why);
      continue;
    }
    const std::string path = videoPromotionPath + video->videoName + ".mp4";
    if (std::find(videoNameListFromJSON.begin(), videoNameListFromJSON.end(), path) != videoNameListFromJSON.end())
      continue;
    // Listed even when already stored, since the clean-up below deletes whatever is not on the
    // list.
    videoNameListFromJSON.push_back(path);
    if (!Files::FileExists(path)) StartCoroutine(DownloadVideo(video->videoName, video->url));
  }
  DeleteUnusedVideos();
}

// A failed request or write leaves no retry behind; the next StartDownloadingVideos finds the file
// missing and starts over.
Routine CrossPromotionAds::DownloadVideo(std::string videoName, std::string url) {
  HttpRequest request = co_await Http::Get(url);
  if (!request.succeeded()) {
    Log::Warningf(kLog, "{}, URL:{}", request.error(), request.url());
    co_return;
  }
  std::string error;
  if (!Files::WriteAllBytes(videoPromotionPath + videoName + ".mp4", request.bytes(), &error))
    Log::Warning(kLog, "IOException while Json Write: " + error);
}

// No value means either an unsuitable name or a video not stored yet; the caller then moves on to
// another entry.
std::optional<std::string> CrossPromotionAds::GetPathToVideo(std::string_view filename) const {
  if (!promo::IsSafeName(filename)) return std::nullopt;
  std::string path = videoPromotionPath + std::string(filename) + ".mp4";
  if (!Files::FileExists(path)) return std::nullopt;
  return path;
}

void CrossPromotionAds::DeleteUnusedIcons() { DeleteUnlisted(appIconPath, "*.jpg", imageNameListFromJSON); }

void CrossPromotionAds::DeleteUnusedVideos() { DeleteUnlisted(videoPromotionPath, "*.mp4", videoNameListFromJSON); }

// Only after a catalogue downloaded in this run: a stale cached catalogue never deletes.
void CrossPromotionAds::DeleteUnlisted(const std::string& folder, std::string_view pattern,
                                       const std::vector<std::string>& keep) {
  if (!isJSONDownloaded) return;
  for (const std::string& file : Files::ListFiles(WithoutTrailingSlash(folder), pattern)) {
    // Compares whole path strings, so the lists must spell a path exactly as ListFiles returns it.
    if (std::find(keep.begin(), keep.end(), file) != keep.end()) continue;
    std::string error;
    if (!Files::DeleteFile(file, &error)) Log::Warningf(kLog, "cannot delete {}: {}", file, error);
  }
}

// Has to run before Show builds a new wall: each wall starts with an empty `placed`, so entries
// left from the last one would appear twice.
void CrossPromotionAds::DestroyAll() {
  for (GameObject* entry : FindGameObjectsWithTag(Tags::Prototype)) Destroy(entry);
}

void CrossPromotionAds::OnClick(std::string_view pckgName) {
  // Tested here as well because the popup can pass its default package, which has not been through
  // the catalogue checks.
  if (!promo::IsPackageId(pckgName)) {
    Log::Warningf(kLog, "not opening the store page of \"{}\": not a package id", pckgName);
    return;
  }
  Device::OpenURL("market://details?id=" + std::string(pckgName));
}

void CrossPromotionAds::QuitApplication() {
  try {
    // A missing plugin class or method arrives as an exception; it is logged and the app keeps
    // running.
    AndroidJavaClass quit(Setting::String(NativeSettingKeys::QuitClass));
    quit.CallStatic<AndroidJavaObject>("Instance").Call("AN_Exit");
  } catch (const NativeCallError& e) {
    Log::Error(kLog, std::string("the quit plugin is not available: ") + e.what());
  }
}

}  // namespace tw
