// The video popup of the continue offer: a short, silent, looping clip of another game of the
// publisher with its title and a button to its store page. The next game is picked in
// rotation from the catalogue's videos that are cached; without one, the built-in default
// game and clip are shown. Also the small in-game toast.
#pragma once

#include <string>
#include <string_view>

#include "platform/fields.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace tw {

class StreamVideo : public Component {
  TW_COMPONENT(StreamVideo)
 public:
  // The latest living popup (registered when first started, or at its first use).
  static inline Ref<StreamVideo> instance;

  Ref<RawImage> rawImage;           // shows the video frames
  Ref<VideoPlayer> videoPlayer;     // the player on this object (taken when first started)
  VideoClip DefaultVideoToPlay;     // the built-in default clip
  Ref<Button> VideoPromoButton;     // opens the store page of the game shown
  Ref<Button> NoThanks, WatchNow;   // the offer's answers: only shown and hidden here
  Ref<Text> GameTitle;              // the promoted game's title
  std::string DefaultTitle;         // setting promo.default_title
  std::string DefaultPackage;       // setting promo.default_package
  // Backdrop, frame and video mask; the frame being enabled means the popup is on screen.
  Ref<Image> WatchVideoPanelImage, WatchVideoPopupImage, MaskImage;
  Ref<Image> LoadingIndicatorImage;  // carries a LoadingCircle; shown while the video is not ready
  Ref<GameObject> iOSToastMsg;       // the toast; its first child has the text

  // Bound to the continue offer: hides the popup, picks and prepares the next video, shows it.
  void PlayCrossPromotionVideo();
  // Hides the popup; with false also picks and prepares the next video.
  void HideCrossPromotionVideoPopupUI(bool isGameOverHappened);
  // A rewarded video closed without reward while the popup was up: the same entry comes again.
  void VideoAdWatchClosedWithoutReward();
  // Opens the store page of the game whose title is shown (or `pckgName`).
  void OnClick(std::string pckgName);
  // Shows `msg` in the toast for 4 seconds (a later toast replaces it and starts again).
  void ShowIOSToastMessage(std::string msg);

  // What the popup shows, for the report: the video's name, or "default".
  const std::string& shownVideo() const { return shownVideo_; }
  bool isPopupShown() const { return WatchVideoPopupImage && WatchVideoPopupImage->enabled(); }

  static void DeclareFields(FieldList<StreamVideo>& f) {
    f.field("rawImage", &StreamVideo::rawImage)
        .field("DefaultVideoToPlay", &StreamVideo::DefaultVideoToPlay)
        .field("VideoPromoButton", &StreamVideo::VideoPromoButton)
        .field("NoThanks", &StreamVideo::NoThanks)
        .field("WatchNow", &StreamVideo::WatchNow)
        .field("GameTitle", &StreamVideo::GameTitle)
        .field("WatchVideoPanelImage", &StreamVideo::WatchVideoPanelImage)
        .field("WatchVideoPopupImage", &StreamVideo::WatchVideoPopupImage)
        .field("MaskImage", &StreamVideo::MaskImage)
        .field("LoadingIndicatorImage", &StreamVideo::LoadingIndicatorImage)
        .field("iOSToastMsg", &StreamVideo::iOSToastMsg);
    f.op("PlayCrossPromotionVideo", &StreamVideo::PlayCrossPromotionVideo)
        .op("HideCrossPromotionVideoPopupUI", &StreamVideo::HideCrossPromotionVideoPopupUI)
        .op("VideoAdWatchClosedWithoutReward", &StreamVideo::VideoAdWatchClosedWithoutReward)
        .op("OnClick", &StreamVideo::OnClick)
        .op("ShowIOSToastMessage", &StreamVideo::ShowIOSToastMessage);
  }

 protected:
  // Runs when the popup's object is first active: registers the instance, takes the player
  // and reads the default game's settings.
  void Start() override;
  // Every frame: keeps the raw image on the player's current frame.
  void Update() override;

 private:
  void EnsureStarted();
  void ShowCrossPromotionVideoPopupUI();
  void RequestCrossPromotionVideo();
  void ShowDefault();
  void SetPromotion(std::string title, std::string package, std::string video);
  void ShowLoading(bool loading);
  // Prepares the cached video at `url`, or the default clip when `url` is empty.
  Routine PrepareVideo(std::string url);
  Routine HideToastLater();

  bool started_ = false;
  int prepareGeneration_ = 0;  // a newer PrepareVideo supersedes an older one still waiting
  std::string shownVideo_ = "default";
  RoutineHandle hideRoutine_;
};

}  // namespace tw
