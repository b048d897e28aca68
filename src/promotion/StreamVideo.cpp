/*
 * Runs the promotion popup: it picks the next catalogue video that is already stored, prepares it
 * in a silent, looping player and shows it with its title and store button. Hiding the popup
 * normally requests the next promotion, so it can get ready out of sight; showing it starts
 * playback. A saved index carries the rotation from one request to the next. Whenever no catalogue
 * video can be used, the default clip, title and package step in. Each preparation takes a new
 * generation number, which makes an older one still waiting give up.
 */
#include "promotion/StreamVideo.h"

#include <cmath>

#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "promotion/PromotionEntries.h"
#include "view/LoadingCircle.h"

namespace tw {
namespace {

constexpr const char* kLog = "promo";
constexpr float kToastSeconds = 4;

// Points into the holder's document, so it is valid only until the catalogue is parsed again.
const Json* VideoList(const CrossPromotionAds& holder) {
  if (!holder.jsonData || !holder.jsonData->is_object()) return nullptr;
  auto it = holder.jsonData->find("VideoPromotionDetails");
  return it != holder.jsonData->end() && it->is_array() ? &*it : nullptr;
}

void SetActiveOf(Component* c, bool active) {
  if (c) c->gameObject().SetActive(active);
}

}  // namespace

TW_REGISTER_COMPONENT(StreamVideo)

void StreamVideo::Start() { EnsureStarted(); }

// The offer may call in before this object's first frame (it was switched on by the same
// click), so every operation first does what the start does.
void StreamVideo::EnsureStarted() {
  if (started_) return;
  started_ = true;
  if (!instance) instance = this;
  if (!videoPlayer) videoPlayer = GetComponent<VideoPlayer>();
  // Values set in the scene win; the settings fill only what was left empty.
  if (DefaultTitle.empty()) DefaultTitle = Setting::String("promo.default_title");
  if (DefaultPackage.empty()) DefaultPackage = Setting::String("promo.default_package");
}

void StreamVideo::Update() {
  // The player makes its frame object with the first picture; the raw image follows it.
  if (rawImage && videoPlayer && videoPlayer->isPrepared() && rawImage->frame() != videoPlayer->texture())
    rawImage->SetFrame(videoPlayer->texture());
}

// Hiding with `false` also requests a promotion. Showing has to come second, because it switches
// the parts back on and starts playback.
void StreamVideo::PlayCrossPromotionVideo() {
  EnsureStarted();
  HideCrossPromotionVideoPopupUI(false);
  ShowCrossPromotionVideoPopupUI();
}

// Swaps picture and indicator through their alpha, leaving both objects active: loading gives 0
// and 0.35, ready gives 1 and 0.
void StreamVideo::ShowLoading(bool loading) {
  if (rawImage) rawImage->SetColor({1, 1, 1, loading ? 0.0f : 1.0f});
  if (LoadingIndicatorImage) {
    LoadingIndicatorImage->SetColor({1, 1, 1, loading ? 0.35f : 0.0f});
    if (auto* spinner = LoadingIndicatorImage->GetComponent<LoadingCircle>()) spinner->SetEnabled(loading);
  }
}

void StreamVideo::ShowCrossPromotionVideoPopupUI() {
  if (WatchVideoPanelImage) WatchVideoPanelImage->SetEnabled(true);
  if (WatchVideoPopupImage) WatchVideoPopupImage->SetEnabled(true);
  SetActiveOf(MaskImage.get(), true);
  SetActiveOf(rawImage.get(), true);
  SetActiveOf(GameTitle.get(), true);
  SetActiveOf(VideoPromoButton.get(), true);
  SetActiveOf(NoThanks.get(), true);
  SetActiveOf(WatchNow.get(), true);
  const bool prepared = videoPlayer && videoPlayer->isPrepared();
  Log::Info(kLog, prepared ? "videoPlayer.isPrepared" : "videoPlayer.not isPrepared");
  if (!prepared && LoadingIndicatorImage) {
    // Brought back in case the panel was shut while it spun.
    if (auto* spinner = LoadingIndicatorImage->GetComponent<LoadingCircle>()) spinner->SetEnabled(true);
  }
  ShowLoading(!prepared);
  // Also right for an unprepared player, which starts by itself once it is ready.
  if (videoPlayer) videoPlayer->Play();
}

void StreamVideo::HideCrossPromotionVideoPopupUI(bool isGameOverHappened) {
  EnsureStarted();
  Log::Info(kLog, "HideCrossPromo---start");
  if (WatchVideoPanelImage) WatchVideoPanelImage->SetEnabled(false);
  if (WatchVideoPopupImage) WatchVideoPopupImage->SetEnabled(false);
  SetActiveOf(MaskImage.get(), false);
  SetActiveOf(rawImage.get(), false);
  SetActiveOf(GameTitle.get(), false);
  SetActiveOf(VideoPromoButton.get(), false);
  SetActiveOf(NoThanks.get(), false);
  SetActiveOf(WatchNow.get(), false);
  if (LoadingIndicatorImage) {
    LoadingIndicatorImage->SetColor({1, 1, 1, 0});
    if (auto* spinner = LoadingIndicatorImage->GetComponent<LoadingCircle>()) spinner->SetEnabled(false);
  }
  Log::Info(kLog, "HideCrossPromotionVideoPopupUI ++++++++");
  // After a game over no new promotion is requested, and the player keeps the video it has.
  if (!isGameOverHappened) RequestCrossPromotionVideo();
}

// Offline, the default is shown even if videos are stored. Without a holder the popup stays as it
// is.
void StreamVideo::RequestCrossPromotionVideo() {
  if (Network::reachability() == NetworkReachability::NotReachable) return ShowDefault();
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  if (!holder) return;
  // Only starts the downloads. A video that is not stored yet is passed over below and gets its
  // chance in a later request.
  holder->StartDownloadingVideos();
  const Json* videos = VideoList(*holder);
  if (!videos) return ShowDefault();
  // The cap keeps the size within an int.
  const int count = static_cast<int>(std::min<std::size_t>(videos->size(), 1 << 20));
  int index = PlayerPrefs::GetInt(Prefs::NextGameIndex);
  // Wraps the rotation and absorbs a stored value that no longer fits: with 3 entries, 3 or -1
  // becomes 0. An empty list also gives 0, the loop is skipped and the default is shown.
  if (index < 0 || index >= count) {
    index = 0;
    PlayerPrefs::SetInt(Prefs::NextGameIndex, 0);
  }
  std::string base = Setting::String("content.base_url");
  for (; index < count; ++index) {
    // Saved before the entry is tested, so an unusable one is not the first tried next time. With
    // 3 entries, a saved 1 and only entry 2 stored, the index goes to 2, then 3; entry 2 is shown
    // and the next request wraps to 0. Entries before the starting index are not tried in this
    // call.
    PlayerPrefs::SetInt(Prefs::NextGameIndex, index + 1);
    const auto video = promo::ReadVideo((*videos)[static_cast<std::size_t>(index)], base);
    if (!video) continue;  // logged when the downloads were started
    if (const auto path = holder->GetPathToVideo(video->videoName)) {
      SetPromotion(video->title, video->package, video->videoName);
      StartCoroutine(PrepareVideo(*path));
      return;
    }
  }
  ShowDefault();
}

void StreamVideo::SetPromotion(std::string title, std::string package, std::string video) {
  if (GameTitle) GameTitle->SetText(title);
  shownVideo_ = std::move(video);
  if (VideoPromoButton) {
    // The one action of the button (besides the scene's click sound): this game's store page.
    VideoPromoButton->onClick().RemoveAllListeners();
    // The popup is looked up again at the click rather than captured as a bare pointer, which
    // could outlive it.
    VideoPromoButton->onClick().AddListener([self = Ref<StreamVideo>(this), package = std::move(package)] {
      if (StreamVideo* popup = self.get()) popup->OnClick(package);
    });
  }
}

void StreamVideo::ShowDefault() {
  SetPromotion(DefaultTitle, DefaultPackage, "default");
  // The empty address tells PrepareVideo to use the clip DefaultVideoToPlay.
  StartCoroutine(PrepareVideo(""));
}

// The package of the catalogue entry whose title is on display replaces the one passed in; without
// a match, as with the default promotion, the passed one is used. The empty content base does no
// harm, because only title and package are read.
void StreamVideo::OnClick(std::string pckgName) {
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get()) {
    if (const Json* videos = VideoList(*holder)) {
      const std::string shown = GameTitle ? GameTitle->text() : std::string();
      for (const Json& entry : *videos) {
        const auto video = promo::ReadVideo(entry, "");
        if (video && video->title == shown) {
          pckgName = video->package;
          break;
        }
      }
    }
    holder->OnClick(pckgName);
  }
}

void StreamVideo::VideoAdWatchClosedWithoutReward() {
  // Undoes the step taken by the request, so the same entry is offered again: entry 1 shown leaves
  // 2, which becomes 1. A result of -1 is turned into 0 by the next request's range test.
  PlayerPrefs::SetInt(Prefs::NextGameIndex, PlayerPrefs::GetInt(Prefs::NextGameIndex) - 1);
}

Routine StreamVideo::PrepareVideo(std::string url) {
  VideoPlayer* player = videoPlayer.get();
  if (!player) co_return;
  // Marks every earlier run as outdated; each notices it after its next frame.
  const int generation = ++prepareGeneration_;
  // A changed source takes effect only after a Stop, so this precedes the new settings.
  player->Stop();
  player->playOnAwake = false;
  player->isLooping = true;
  player->aspectRatio = VideoAspectRatio::FitInside;
  player->SetDirectAudioMute(0, true);
  player->audioOutputMode = VideoAudioOutputMode::None;  // the promotion is always silent
  if (rawImage) rawImage->SetAspectRatio(VideoAspectRatio::FitInside);
  if (!url.empty()) {
    player->source = VideoSource::Url;
    player->url = url;
  } else {
    player->source = VideoSource::VideoClip;
    player->clip = DefaultVideoToPlay;
  }
  player->Prepare();
  float timeout = Setting::Float("promo.video_prepare_timeout_seconds");
  // An unusable setting, be it NaN, zero, negative or above 600, gives 8 seconds.
  if (!std::isfinite(timeout) || timeout <= 0 || timeout > 600) timeout = 8;
  const float deadline = Time::realtimeSinceStartup() + timeout;
  while (!player->isPrepared()) {
    co_await NextFrame{};
    // Tested before the deadline, so that an outdated run cannot put the default in place of a
    // newer video.
    if (generation != prepareGeneration_ || !videoPlayer) co_return;  // a newer video took over
    if (Time::realtimeSinceStartup() >= deadline) {
      // A cached video that never gets ready must not spin for ever: the default takes over.
      Log::Warningf(kLog, "{} was not ready after {} s", url.empty() ? DefaultVideoToPlay.path : url, timeout);
      if (!url.empty()) {
        // The default's preparation stops the player and with it the pending playback, so a
        // visible popup has to ask for it again. When the default itself times out, nothing more
        // is tried, which avoids an endless round.
        const bool playing = isPopupShown();
        ShowDefault();
        if (playing) player->Play();
      }
      co_return;
    }
  }
  Log::Info(kLog, "Done Preparing Video");
  ShowLoading(false);
  if (rawImage) rawImage->SetFrame(player->texture());
}

void StreamVideo::ShowIOSToastMessage(std::string msg) {
  GameObject* toast = iOSToastMsg.get();
  if (!toast) return;
  // The earlier timer is stopped so it cannot cut the new message short: a toast shown 3 seconds
  // after another would otherwise vanish after 1 second instead of 4.
  if (hideRoutine_) {
    toast->SetActive(false);
    StopCoroutine(hideRoutine_);
    hideRoutine_ = {};
  }
  toast->SetActive(true);
  if (Transform* first = toast->transform().GetChild(0))
    if (auto* label = first->gameObject().GetComponent<Text>()) label->SetText(msg);
  hideRoutine_ = StartCoroutine(HideToastLater());
}

Routine StreamVideo::HideToastLater() {
  co_await WaitForSecondsRealtime(kToastSeconds);  // also while the game is paused
  if (iOSToastMsg && iOSToastMsg->activeSelf()) iOSToastMsg->SetActive(false);
  // Cleared so that the next toast does not try to stop a routine that has ended.
  hideRoutine_ = {};
}

}  // namespace tw
