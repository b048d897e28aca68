// The app-wide state holder: created before any level runs and kept across every scene
// load. It owns the two shared flags and the event-logging call every subsystem uses, and the
// cross-promotion: the catalogue of promoted games, its cache under the data folder's
// Resources/, the icon walls of the game-over and quit panels, and the promotion videos.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.h"
#include "platform/json.h"
#include "platform/routine.h"

namespace tw {

class CrossPromotionAds : public Component {
  TW_COMPONENT(CrossPromotionAds)
 public:
  // The one living holder; level code relies on it existing whenever a level runs.
  static inline Ref<CrossPromotionAds> instance;

  // True while the app is paused or has lost focus (checked before full-screen adverts).
  bool isPaused = false;

  // True once a fresh catalogue has been stored in this run; false while one is downloading.
  bool isJSONDownloaded = false;
  // The last parsed catalogue; nothing until the first wall reads it. The video popup reads
  // its "VideoPromotionDetails".
  std::optional<Json> jsonData;
  // Addresses on the content server (setting content.base_url; fixed paths).
  std::string androidJSONUrl, androidImageUrl, iosJSONUrl, iosImageUrl;
  std::string jsonUrl, imageUrl;  // the selected pair: always the android one
  // Cache paths: data folder + "/Resources/Icons/", "/Resources/gamespromotion.json",
  // "/Resources/Videos/".
  std::string appIconPath, jsonPath, videoPromotionPath;
  // Full paths of every icon (video) file the current catalogue names.
  std::vector<std::string> imageNameListFromJSON, videoNameListFromJSON;

  // True while a level is being torn down (reloaded, or left for any screen or the next
  // level), so dying balls and bottles do not judge it. Cleared by the level controller
  // when a level scene is created.
  bool isGameRestarted = false;

  // Passes the three texts unchanged to the analytics service (one event, one parameter).
  void LogCustomEvent(std::string_view eventName, std::string_view paramName, std::string_view parmValue);

  // Builds the icon wall on `RefObj` (a panel tagged "gameover" or "gamequit"; any other
  // panel only refreshes the cache): the cached catalogue at once, the downloaded one when
  // it arrives. `RefButton` is the entry template, `RefContent` the container, `RefLoading`
  // the indicator hidden once an icon is placed.
  void Show(GameObject* RefObj, GameObject* RefButton, GameObject* RefContent, GameObject* RefLoading);
  // Downloads the catalogue's videos that are not cached yet, then drops unlisted ones.
  void StartDownloadingVideos();
  // The cached video's path, or nothing when it is not on disk (or the name is unsafe).
  std::optional<std::string> GetPathToVideo(std::string_view filename) const;
  // Destroys the entries of earlier walls (active objects tagged "prototype").
  void DestroyAll();
  // Opens "market://details?id=" + pckgName with the system.
  void OnClick(std::string_view pckgName);
  // Asks the native quit plugin to close the app.
  void QuitApplication();

  static void DeclareFields(FieldList<CrossPromotionAds>& f) {
    f.field("isPaused", &CrossPromotionAds::isPaused)
        .field("isGameRestarted", &CrossPromotionAds::isGameRestarted);
    f.op("QuitApplication", &CrossPromotionAds::QuitApplication);
  }

 protected:
  // Created at app start: a second holder removes its own object; the first registers,
  // survives scene loads, switches the engine's log output off for the whole run and works
  // out the content addresses and cache paths.
  void Awake() override;
  void OnApplicationFocus(bool hasFocus) override { isPaused = !hasFocus; }
  void OnApplicationPause(bool paused) override { isPaused = paused; }

 private:
  // One opening of a wall: the icons placed in it so far (none for an untagged panel) and
  // its objects, which may die with their scene while downloads still run.
  struct Wall {
    std::shared_ptr<std::vector<std::string>> placed;
    Ref<GameObject> panel, button, content, loading;
    int generation = 0;
  };

  Routine GetJSONFile(Wall wall);
  void ShowCrossPromoGames(const Wall& wall);
  Routine DownloadAppIcon(std::string iconName, Wall wall);
  void DisplayAppIcon(const Wall& wall);
  Routine DownloadVideo(std::string videoName, std::string url);
  void DeleteUnusedIcons();
  void DeleteUnusedVideos();
  void DeleteUnlisted(const std::string& folder, std::string_view pattern, const std::vector<std::string>& keep);
  void InitPaths();

  int wallGeneration_ = 0;  // grows with every Show; an older wall's retries stop
};

}  // namespace tw
