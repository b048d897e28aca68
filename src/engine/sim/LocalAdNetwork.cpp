/*
 * Simulates an ad network on a clock that moves only in Step. Ad objects are thin handles that
 * share a Slot with the Core and reach the Core through a weak pointer. Load and show calls just
 * queue a Pending entry; Step later reads the creative list, runs the ad on screen and then
 * handles the due entries through Answer and Open. One ad at most is on screen, held by shownSlot,
 * and CloseShown ends it. Handlers may destroy ads or queue new work, so state is updated before
 * events are raised.
 */
#include "engine/sim/LocalAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "platform/format.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/settings.h"

namespace tw {
namespace {

constexpr std::size_t kMaxCreatives = 32;
constexpr std::size_t kMaxTitle = 40;
constexpr int kMaxPictureSide = 4096;
constexpr std::string_view kCatalogue = "/ads/creatives.json";

// The codes the ad network reports with a failure.
constexpr int kNetworkErrorCode = 2;
constexpr int kNoFillCode = 3;
// Show failures are numbered apart from load failures: 2 is a network error from a load but "not
// ready" from a show.
constexpr int kAlreadyShownCode = 1;
constexpr int kNotReadyCode = 2;
constexpr int kAnotherAdShowingCode = 3;
constexpr int kShowFailedCode = 4;

// The fill and creative choices: a small generator whose sequence is the same on every
// machine and library (std's distributions are not).
class Random {
 public:
  // Going through uint32 first stops a negative seed from sign-extending: -1 enters the xor as
  // 0x00000000FFFFFFFF.
  explicit Random(int seed)
      : state_(0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed))) {}
  // Uniform in [0, 1).
  float Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift leaves the top 24 bits, which a float holds exactly, so the largest result is
    // 16777215/16777216 and 1.0 cannot come out.
    return static_cast<float>(z >> 40) / static_cast<float>(1u << 24);
  }

 private:
  std::uint64_t state_;
};

// Compares against AdFormatName, so reading and printing share one spelling. On false, out is left
// untouched; a new format must be added to this list to be recognised.
bool FormatFromName(std::string_view name, AdFormat& out) {
  for (AdFormat f : {AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen})
    if (AdFormatName(f) == name) return out = f, true;
  return false;
}

// One bit per format: interstitial 1, rewarded 2, app-open 4, so a creative for the first two has
// the mask 3.
unsigned Bit(AdFormat f) { return 1u << static_cast<unsigned>(f); }

// A picture file name the network may put after its address: lower-case letters, digits and
// '_', then .png or .jpg. Names come from a downloaded file, so nothing else gets through.
bool SafePictureName(std::string_view name) {
  const auto dot = name.rfind('.');
  // A bare ".png" has its dot at 0 and is refused, and the stem may have at most 48 characters.
  if (dot == std::string_view::npos || dot == 0 || dot > 48) return false;
  const std::string_view ext = name.substr(dot);
  if (ext != ".png" && ext != ".jpg") return false;
  // Checks just the part before the last dot, so "a.b.png" fails on its inner dot and a name with
  // a slash fails too.
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

std::string_view AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
    case AdFormat::AppOpen:
      return "appopen";
  }
  // Reached only by a value outside the three enumerators.
  return "?";
}

// Fills a local copy and assigns it at the end, so a failure leaves out unchanged. Success
// replaces all of out, and closesItself comes back false; a caller who wants it must set it
// afterwards.
bool LocalAdSettings::FromSettings(LocalAdSettings& out, std::string& error) {
  LocalAdSettings s;
  s.fillRate = Setting::Float("ads.sim.fill_rate");
  s.latency = Setting::Float("ads.sim.latency");
  s.rewardedSeconds = Setting::Float("ads.sim.rewarded_seconds");
  s.watchSeconds = Setting::Float("ads.sim.watch_seconds");
  s.seed = Setting::Int("ads.sim.seed");
  s.contentUrl = Setting::String("content.base_url");
  // The numbers were checked against their ranges when they were set, from any source.
  const std::string failure = Setting::String("ads.sim.failure");
  if (failure == "none")
    s.failure = AdFailureMode::None;
  else if (failure == "no_fill")
    s.failure = AdFailureMode::NoFill;
  else if (failure == "network_error")
    s.failure = AdFailureMode::NetworkError;
  else if (failure == "fails_to_show")
    s.failure = AdFailureMode::FailsToShow;
  else {
    error =
        Format("setting 'ads.sim.failure' must be none, no_fill, network_error or fails_to_show, got '{}'", failure);
    return false;
  }
  while (!s.contentUrl.empty() && s.contentUrl.back() == '/') s.contentUrl.pop_back();
  out = std::move(s);
  return true;
}

// ---------------------------------------------------------------------------------------
// The network's state, shared with the ads it made (they hold it weakly).

namespace {

// One ad object's life at the network.
struct Slot {
  // The normal path is Idle, Loading, Loaded, Showing, Finished. A failed load goes back to Idle,
  // a failed show leaves the state as it was, and Destroy ends any state but Showing.
  enum class State { Idle, Loading, Loaded, Showing, Finished, Destroyed };
  AdFormat format = AdFormat::Interstitial;
  std::string unitId;
  State state = State::Idle;
  // The live ad object (cleared when it is deleted): the one of the three that matches.
  FullScreenAd* fullScreen = nullptr;
  // A rewarded ad sets both this and fullScreen: its load, open and close events go through
  // fullScreen, and only the reward needs this pointer.
  RewardedAd* rewarded = nullptr;
  AppOpenAd* appOpen = nullptr;
  AppOpenAdLoadCallback onAppOpenLoaded;  // app-open loads only
  // Decided when the load is requested, so the answer does not depend on when files arrive.
  bool fills = false;
  // In [0, 1); ChooseCreative scales it by the number of matching creatives once the list is
  // known.
  float creativeDraw = 0;
  int creative = -1;  // index into the catalogue once chosen
};

// One accepted entry of the list. Its picture request is shared by all slots that choose this
// creative.
struct Creative {
  std::string title;
  std::string picture;  // file name under /ads/
  unsigned formats = 0;
  std::optional<HttpRequest> request;  // the picture, once asked for
};

struct Pending {
  enum class Kind { Initialized, Answer, Open };
  Kind kind = Kind::Answer;
  // Null for Initialized entries. For the others it keeps the slot alive even if the ad object is
  // deleted before the entry is handled.
  std::shared_ptr<Slot> slot;
  // On the scale of Core::now, in seconds.
  double due = 0;
  std::function<void(const InitializationStatus&)> onInitialized;
};

}  // namespace

// The network owns the Core and the ads hold it weakly. Answer needs shared_from_this to give a
// new app-open ad its link back.
struct LocalAdNetwork::Core : std::enable_shared_from_this<LocalAdNetwork::Core> {
  // Must stay declared before random: members are built in this order and random takes its seed
  // from here, the constructor's argument being moved from by then.
  LocalAdSettings settings;
  FocusHook focus;
  Random random;
  double now = 0;  // real seconds since the network started

  std::vector<Pending> pending;
  // A member rather than a local so that its capacity is reused from frame to frame.
  std::vector<Pending> due;  // scratch of one Step

  enum class CatalogueState { NotAsked, Fetching, Ready, Failed };
  CatalogueState catalogueState = CatalogueState::NotAsked;
  std::optional<HttpRequest> catalogueRequest;
  std::string catalogueError;
  std::vector<Creative> creatives;

  // Set exactly while an ad is on screen. It owns the slot, so the ad can run on and close after
  // its handle is deleted.
  std::shared_ptr<Slot> shownSlot;
  // Meaningful only while shownSlot is set; the values of the last ad stay here after it closes.
  ShownAd shown;
  double shownSeconds = 0;  // summed in double: a float drifts below 2.0 after 120 frames
  bool closeRequested = false;

  std::vector<AdFormat> requested, opened;

  Core(LocalAdSettings s, FocusHook f) : settings(std::move(s)), focus(std::move(f)), random(settings.seed) {
    pending.reserve(16);
    due.reserve(16);
    requested.reserve(64);
    opened.reserve(64);
  }

  // The path must begin with a slash, since FromSettings strips the trailing ones from contentUrl.
  std::string Url(std::string_view path) const { return settings.contentUrl + std::string(path); }

  void AskCatalogue() {
    // The list is asked for once per network; after a failure the state stays Failed and later
    // calls do nothing.
    if (catalogueState != CatalogueState::NotAsked) return;
    catalogueState = CatalogueState::Fetching;
    catalogueRequest = Http::Get(Url(kCatalogue));
  }

  // Ends in Ready or Failed. A bad entry is skipped with a warning, while an unusable document
  // fails the whole list and with it each load that would have filled.
  void ReadCatalogue(const HttpRequest& request) {
    if (!request.succeeded()) {
      catalogueState = CatalogueState::Failed;
      catalogueError = Format("the creative list {} cannot be fetched: {}", request.url(), request.error());
      Log::Warning("ads", catalogueError);
      return;
    }
    std::string parseError;
    const std::optional<Json> doc = ParseJson(request.bytes(), &parseError);
    const Json* list = nullptr;
    if (doc && doc->is_object() && doc->value("version", 0) == 1 && doc->contains("creatives") &&
        (*doc)["creatives"].is_array())
      list = &(*doc)["creatives"];
    if (!list) {
      catalogueState = CatalogueState::Failed;
      catalogueError = Format("the creative list {} is not a version 1 list of creatives{}", request.url(),
                              parseError.empty() ? "" : ": " + parseError);
      Log::Warning("ads", catalogueError);
      return;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& item = (*list)[i];
      // Counts accepted creatives, not list positions, so skipped entries do not use up the limit.
      if (creatives.size() == kMaxCreatives) {
        Log::Warningf("ads", "the creative list has more than {} creatives; the rest are ignored", kMaxCreatives);
        break;
      }
      Creative c;
      const bool shaped = item.is_object() && item.contains("name") && item["name"].is_string() &&
                          item.contains("picture") && item["picture"].is_string() && item.contains("formats") &&
                          item["formats"].is_array();
      if (shaped) {
        c.title = item["name"].get<std::string>();
        c.picture = item["picture"].get<std::string>();
        for (const Json& f : item["formats"]) {
          AdFormat format;
          // Unknown format names are passed over: ["rewarded", "banner"] gives the mask 2, and the
          // entry is dropped only if no known name remains.
          if (f.is_string() && FormatFromName(f.get<std::string>(), format)) c.formats |= Bit(format);
        }
      }
      if (!shaped || c.title.empty() || c.title.size() > kMaxTitle || !SafePictureName(c.picture) || c.formats == 0) {
        Log::Warningf("ads",
                      "creative {} of the list is skipped: it needs a name of 1 to {} characters, a picture "
                      "file name such as \"my_game.png\" and formats among interstitial, rewarded, appopen",
                      i + 1, kMaxTitle);
        continue;
      }
      creatives.push_back(std::move(c));
    }
    // Ready even when no entry was accepted; loads then end in "no creative of this format".
    catalogueState = CatalogueState::Ready;
    Log::Infof("ads", "{} creatives on offer", creatives.size());
  }

  // Picks the creative of a filling load once the list is known, and asks for its picture.
  void ChooseCreative(Slot& slot) {
    // These guards make repeated calls harmless: it runs at the request, when the list arrives and
    // again in Answer, and a choice once made is kept.
    if (!slot.fills || slot.creative >= 0 || catalogueState != CatalogueState::Ready) return;
    int matching = 0;
    for (const Creative& c : creatives) matching += (c.formats & Bit(slot.format)) ? 1 : 0;
    if (matching == 0) return;
    // With 3 matches a draw of 0.5 gives 1.5 and so pick 1, the second match. The min keeps the
    // index in range should the product round up to the count.
    int pick = std::min(matching - 1, static_cast<int>(slot.creativeDraw * static_cast<float>(matching)));
    for (std::size_t i = 0; i < creatives.size(); ++i) {
      if (!(creatives[i].formats & Bit(slot.format))) continue;
      // pick counts down over the matching creatives only: from 1, the first match lowers it to 0
      // and the second is taken.
      if (pick-- == 0) {
        slot.creative = static_cast<int>(i);
        break;
      }
    }
    Creative& c = creatives[static_cast<std::size_t>(slot.creative)];
    // Sets the request together with the index, so a slot with creative >= 0 can rely on it. A
    // creative already asked for is not fetched again.
    if (!c.request) c.request = Http::GetPicture(Url("/ads/" + c.picture));
  }

  // --- requests from the ads ---

  void RequestLoad(const std::shared_ptr<Slot>& slot) {
    if (slot->state == Slot::State::Destroyed) return;
    if (slot->state != Slot::State::Idle) {
      Log::Warningf("ads", "{} ad {}: load ignored, it was already loaded or shown (make a new ad)",
                    AdFormatName(slot->format), slot->unitId);
      return;
    }
    slot->state = Slot::State::Loading;
    // Recorded before the outcome is known, so loads that later fail are listed too, but ignored
    // ones are not.
    requested.push_back(slot->format);
    // Both draws every time, so one request's outcome never shifts the next one's.
    const float fillDraw = random.Next();
    slot->creativeDraw = random.Next();
    // The draw is below 1, so a fill rate of 1 fills each request and a rate of 0 fills none.
    slot->fills = settings.failure == AdFailureMode::None || settings.failure == AdFailureMode::FailsToShow
                      ? fillDraw < settings.fillRate
                      : false;
    AskCatalogue();
    // Does nothing if the list has not arrived; Step then chooses for the slots still queued.
    ChooseCreative(*slot);
    pending.push_back({Pending::Kind::Answer, slot, now + settings.latency, {}});
  }

  // Does not check that the ad is loaded. Open does that at the next Step, so a refusal also
  // reaches the game as an event and not from inside Show.
  void RequestShow(const std::shared_ptr<Slot>& slot) {
    if (slot->state == Slot::State::Destroyed) return;
    pending.push_back({Pending::Kind::Open, slot, now, {}});
  }

  // --- raising ---

  // A failed load leaves the ad free to load again, as the SDK's ads are.
  static void RaiseLoadFailed(Slot& slot, const AdError& error) {
    // Set before the event, so a handler may call LoadAd again at once.
    slot.state = Slot::State::Idle;
    if (slot.fullScreen) {
      slot.fullScreen->OnAdFailedToLoad.Raise(error);
    } else if (slot.onAppOpenLoaded) {
      // Moved out first, so the callback is used up by one call. The error it is given lives only
      // for that call.
      auto callback = std::move(slot.onAppOpenLoaded);
      callback(nullptr, &error);
    }
  }

  // Leaves the state alone, so an ad refused while Loaded can be shown later. If the handle was
  // destroyed, both pointers are null and nobody is told.
  static void RaiseShowFailed(Slot& slot, const AdError& error) {
    if (slot.fullScreen)
      slot.fullScreen->OnAdFailedToShow.Raise(error);
    else if (slot.appOpen)
      slot.appOpen->OnAdFullScreenContentFailed.Raise(error);
  }

  // False while the answer still waits for the creative list or the picture.
  bool Answer(const std::shared_ptr<Slot>& slotPtr);
  void Open(const std::shared_ptr<Slot>& slotPtr);
  void CloseShown();
  void Step(double seconds);
};

namespace {

// The interstitial and the rewarded formats: thin handles on their slot.
template <class Base>
class LocalFullScreenAd final : public Base {
 public:
  LocalFullScreenAd(std::string_view unitId, AdFormat format, const std::shared_ptr<LocalAdNetwork::Core>& core)
      : Base(std::string(unitId)), core_(core), slot_(std::make_shared<Slot>()) {
    slot_->format = format;
    slot_->unitId = std::string(unitId);
    slot_->fullScreen = this;
    // Only the rewarded base converts to RewardedAd*; without if constexpr the interstitial
    // version would not compile.
    if constexpr (std::is_same_v<Base, RewardedAd>) slot_->rewarded = this;
  }
  // The queue or the screen may still hold the slot, so its raw pointers to this object must be
  // cleared before the object goes.
  ~LocalFullScreenAd() override {
    Destroy();
    slot_->fullScreen = nullptr;
    slot_->rewarded = nullptr;
  }
  void LoadAd(const AdRequest&) override {
    if (const auto core = core_.lock()) core->RequestLoad(slot_);
  }
  bool IsLoaded() const override { return slot_->state == Slot::State::Loaded && !core_.expired(); }
  void Show() override {
    if (const auto core = core_.lock()) core->RequestShow(slot_);
  }
  void Destroy() override {
    // A Showing slot keeps its state so that CloseShown can finish it. In any other state
    // Destroyed makes queued answers and shows end silently.
    if (slot_->state != Slot::State::Showing) slot_->state = Slot::State::Destroyed;
    // A shown ad stays on screen until closed; it only raises nothing more.
    slot_->fullScreen = nullptr;
    slot_->rewarded = nullptr;
  }

 private:
  std::weak_ptr<LocalAdNetwork::Core> core_;
  std::shared_ptr<Slot> slot_;
};

// Made by Answer only after a load has filled, and takes over the slot that LoadAppOpenAd created,
// so it starts out Loaded.
class LocalAppOpenAd final : public AppOpenAd {
 public:
  LocalAppOpenAd(std::string unitId, std::shared_ptr<Slot> slot, const std::shared_ptr<LocalAdNetwork::Core>& core)
      : AppOpenAd(std::move(unitId)), core_(core), slot_(std::move(slot)) {
    slot_->appOpen = this;
  }
  ~LocalAppOpenAd() override { Destroy(); }
  void Show() override {
    if (const auto core = core_.lock()) core->RequestShow(slot_);
  }
  bool IsLoaded() const override { return slot_->state == Slot::State::Loaded && !core_.expired(); }
  void Destroy() override {
    if (slot_->state != Slot::State::Showing) slot_->state = Slot::State::Destroyed;
    slot_->appOpen = nullptr;
  }

 private:
  std::weak_ptr<LocalAdNetwork::Core> core_;
  std::shared_ptr<Slot> slot_;
};

}  // namespace

// True means the entry is finished, whether by success, failure or a destroyed ad; false makes
// Step ask again next time.
bool LocalAdNetwork::Core::Answer(const std::shared_ptr<Slot>& slotPtr) {
  Slot& slot = *slotPtr;
  if (slot.state != Slot::State::Loading) return true;  // destroyed meanwhile: nothing to say
  const std::string_view format = AdFormatName(slot.format);
  if (settings.failure == AdFailureMode::NetworkError) {
    Log::Infof("ads", "{} {}: network error (the network is set to fail)", format, slot.unitId);
    RaiseLoadFailed(slot, AdError{kNetworkErrorCode, "network error", "local ad network: failure mode network_error"});
    return true;
  }
  // Tested before the list's state, so a load that will not fill gets its answer on time even
  // while the list is being fetched.
  if (!slot.fills) {
    Log::Infof("ads", "{} {}: no fill", format, slot.unitId);
    RaiseLoadFailed(slot, AdError{kNoFillCode, "no fill", "local ad network: no fill for this request"});
    return true;
  }
  if (catalogueState == CatalogueState::Fetching) return false;
  if (catalogueState == CatalogueState::Failed) {
    RaiseLoadFailed(slot, AdError{kNetworkErrorCode, "network error", catalogueError});
    return true;
  }
  ChooseCreative(slot);
  // Still -1 only if no creative in the list has this format.
  if (slot.creative < 0) {
    Log::Infof("ads", "{} {}: no fill (no creative of this format)", format, slot.unitId);
    RaiseLoadFailed(slot, AdError{kNoFillCode, "no fill", "local ad network: no creative of this format"});
    return true;
  }
  const Creative& creative = creatives[static_cast<std::size_t>(slot.creative)];
  const HttpRequest& picture = *creative.request;
  if (!picture.isDone()) return false;
  const Picture& image = picture.picture();
  // Sides of 4096 pass and 4097 fail. The size counts only when the fetch succeeded, and either
  // problem is reported as a network error.
  if (!picture.succeeded() || image.width > kMaxPictureSide || image.height > kMaxPictureSide) {
    const std::string why = picture.succeeded()
                                ? Format("{} is larger than {} pixels a side", picture.url(), kMaxPictureSide)
                                : Format("{}: {}", picture.url(), picture.error());
    Log::Warningf("ads", "{} {}: network error, the creative cannot be used ({})", format, slot.unitId, why);
    RaiseLoadFailed(slot, AdError{kNetworkErrorCode, "network error", why});
    return true;
  }
  // Set before the event so that IsLoaded is already true inside the handler, which may call Show
  // straight away.
  slot.state = Slot::State::Loaded;
  Log::Infof("ads", "{} {}: filled with \"{}\"", format, slot.unitId, creative.title);
  if (slot.fullScreen) {
    slot.fullScreen->OnAdLoaded.Raise();
  } else if (slot.onAppOpenLoaded) {
    auto callback = std::move(slot.onAppOpenLoaded);
    // The ad is shared with the handle made for the game: holding `slotPtr` keeps it valid.
    callback(std::make_unique<LocalAppOpenAd>(slot.unitId, slotPtr, shared_from_this()), nullptr);
  }
  return true;
}

void LocalAdNetwork::Core::Open(const std::shared_ptr<Slot>& slotPtr) {
  Slot& slot = *slotPtr;
  if (slot.state == Slot::State::Destroyed) return;
  const std::string_view format = AdFormatName(slot.format);
  if (slot.state != Slot::State::Loaded) {
    // Idle and Loading count as not ready; Showing and Finished mean the ad has had its one
    // showing.
    const bool used = slot.state == Slot::State::Showing || slot.state == Slot::State::Finished;
    Log::Infof("ads", "{} {}: cannot show, {}", format, slot.unitId,
               used ? "it was shown already" : "it is not loaded");
    RaiseShowFailed(slot, used ? AdError{kAlreadyShownCode, "the ad was shown already", "local ad network"}
                               : AdError{kNotReadyCode, "the ad is not ready", "local ad network"});
    return;
  }
  // The refused ad stays Loaded and can be shown after the current one closes.
  if (shownSlot) {
    Log::Infof("ads", "{} {}: cannot show while another ad is on screen", format, slot.unitId);
    RaiseShowFailed(slot, AdError{kAnotherAdShowingCode, "another ad is showing", "local ad network"});
    return;
  }
  if (settings.failure == AdFailureMode::FailsToShow) {
    Log::Infof("ads", "{} {}: fails to show (the network is set to fail)", format, slot.unitId);
    RaiseShowFailed(slot,
                    AdError{kShowFailedCode, "the ad failed to show", "local ad network: failure mode fails_to_show"});
    return;
  }
  const Creative& creative = creatives[static_cast<std::size_t>(slot.creative)];
  slot.state = Slot::State::Showing;
  shownSlot = slotPtr;
  // The picture pointer and the title view point into creatives. That vector changes only while
  // the list is read, before any ad can load, so both stay valid on screen.
  shown = ShownAd{slot.format,
                  &creative.request->picture(),
                  creative.title,
                  0,
                  slot.format == AdFormat::Rewarded ? settings.rewardedSeconds : 0,
                  false};
  shownSeconds = 0;
  closeRequested = false;
  opened.push_back(slot.format);
  Log::Infof("ads", "{} {}: on screen (\"{}\")", format, slot.unitId, creative.title);
  if (focus) focus(false);
  if (slot.fullScreen) {
    slot.fullScreen->OnAdOpening.Raise();
  } else if (slot.appOpen) {
    slot.appOpen->OnAdFullScreenContentOpened.Raise();
    // Checked again before each event because the handler before it may destroy the ad, which
    // clears appOpen.
    if (slot.appOpen) slot.appOpen->OnAdImpressionRecorded.Raise();
    if (slot.appOpen) slot.appOpen->OnAdPaid.Raise(AdValue{"USD", 1200});
  }
}

void LocalAdNetwork::Core::CloseShown() {
  // Needs an ad on screen. The local owner keeps the slot alive through the handlers, and
  // shownSlot is empty before they run, so shown() already returns nullptr there.
  const std::shared_ptr<Slot> slot = std::move(shownSlot);
  shownSlot.reset();
  closeRequested = false;
  slot->state = Slot::State::Finished;
  Log::Infof("ads", "{} {}: closed{}", AdFormatName(slot->format), slot->unitId,
             slot->format == AdFormat::Rewarded && !shown.rewardEarned ? " before its end, no reward" : "");
  if (focus) focus(true);
  if (slot->fullScreen)
    slot->fullScreen->OnAdClosed.Raise();
  else if (slot->appOpen)
    slot->appOpen->OnAdFullScreenContentClosed.Raise();
}

void LocalAdNetwork::Core::Step(double seconds) {
  // The negated comparison also catches NaN. A bad value counts as no time passed, and the rest of
  // the Step still runs.
  if (!(seconds >= 0) || !std::isfinite(seconds)) seconds = 0;
  now += seconds;

  // Comes before the due entries, so a load due in this same Step can already use the list.
  if (catalogueState == CatalogueState::Fetching && catalogueRequest && catalogueRequest->isDone()) {
    ReadCatalogue(*catalogueRequest);
    catalogueRequest.reset();
    for (const Pending& p : pending)
      if (p.slot) ChooseCreative(*p.slot);
  }

  // The ad on screen: the player's close first (pressed during the last frame, before this
  // frame's time), then the video's clock.
  if (shownSlot) {
    // The closing frame's time is not added, so a video closed just before its end earns nothing
    // even if this frame would have completed it.
    if (closeRequested) {
      CloseShown();
    } else {
      shownSeconds += seconds;
      shown.seconds = static_cast<float>(shownSeconds);
      constexpr double kEpsilon = 1e-6;
      // The tolerance absorbs rounding in the sum: 300 frames of 1/60 s may land just under 5. The
      // rewardEarned test lets the reward be raised once per showing.
      if (shown.format == AdFormat::Rewarded && !shown.rewardEarned && shownSeconds + kEpsilon >= shown.length) {
        shown.rewardEarned = true;
        Log::Infof("ads", "rewarded {}: watched to the end, reward earned", shownSlot->unitId);
        if (shownSlot->rewarded) shownSlot->rewarded->OnUserEarnedReward.Raise(Reward{"ball", 1});
      }
      // Only a rewarded ad has to reach its end: with a length of 5 and watchSeconds of 2 it
      // closes itself at 5, an interstitial at 2.
      const bool finished = shown.format != AdFormat::Rewarded || shown.rewardEarned;
      if (shownSlot && settings.closesItself && finished && shownSeconds + kEpsilon >= settings.watchSeconds)
        CloseShown();
    }
  }

  // Everything due by now, in the order it was asked for. Work asked for while these run
  // waits for the next Step, so nothing is answered from inside the call that asked.
  due.clear();
  // Splits the queue in one pass: due entries move out, the others slide down to the front, and
  // both keep their order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].due <= now + 1e-9)
      due.push_back(std::move(pending[i]));
    else
      pending[kept++] = std::move(pending[i]);
  }
  pending.resize(kept);
  // Number of unfinished answers put back so far; each goes behind the earlier ones and ahead of
  // the rest. If A and B still wait and a handler between them queues C, the queue ends as A, B,
  // C.
  std::size_t waiting = 0;
  for (Pending& p : due) {
    switch (p.kind) {
      case Pending::Kind::Initialized:
        // Reports success at the first Step after Initialize, without waiting for the creative
        // list or looking at its result.
        if (p.onInitialized) p.onInitialized(InitializationStatus{true});
        break;
      case Pending::Kind::Answer:
        // Still waiting for a file: asked again at the next Step, keeping its place.
        if (!Answer(p.slot)) pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(waiting++), std::move(p));
        break;
      case Pending::Kind::Open:
        Open(p.slot);
        break;
    }
  }
  // Releases the slots and callbacks now instead of at the next Step; the capacity stays.
  due.clear();
}

// ---------------------------------------------------------------------------------------

LocalAdNetwork::LocalAdNetwork(LocalAdSettings settings, FocusHook focus)
    : core_(std::make_shared<Core>(std::move(settings), std::move(focus))) {}

// Dropping the Core expires the ads' weak pointers, so their later calls do nothing. Entries still
// queued are discarded without an event.
LocalAdNetwork::~LocalAdNetwork() = default;

void LocalAdNetwork::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  core_->AskCatalogue();
  core_->pending.push_back({Pending::Kind::Initialized, nullptr, core_->now, std::move(onComplete)});
}

std::unique_ptr<InterstitialAd> LocalAdNetwork::CreateInterstitial(std::string_view unitId) {
  return std::make_unique<LocalFullScreenAd<InterstitialAd>>(unitId, AdFormat::Interstitial, core_);
}

std::unique_ptr<RewardedAd> LocalAdNetwork::CreateRewarded(std::string_view unitId) {
  return std::make_unique<LocalFullScreenAd<RewardedAd>>(unitId, AdFormat::Rewarded, core_);
}

void LocalAdNetwork::LoadAppOpenAd(std::string_view unitId, ScreenOrientation, const AdRequest&,
                                   AppOpenAdLoadCallback onLoaded) {
  // No ad object exists yet: the queued entry alone keeps this slot alive until Answer passes the
  // new ad, or the error, to the callback.
  auto slot = std::make_shared<Slot>();
  slot->format = AdFormat::AppOpen;
  slot->unitId = std::string(unitId);
  slot->onAppOpenLoaded = std::move(onLoaded);
  core_->RequestLoad(slot);
}

void LocalAdNetwork::Step(double seconds) { core_->Step(seconds); }

void LocalAdNetwork::Close() {
  // A request with nothing on screen is not remembered, so it cannot close an ad that opens later.
  if (core_->shownSlot) core_->closeRequested = true;
}

// Points at one object reused for each ad, so callers should ask again each frame rather than keep
// it.
const ShownAd* LocalAdNetwork::shown() const { return core_->shownSlot ? &core_->shown : nullptr; }
const std::vector<AdFormat>& LocalAdNetwork::requested() const { return core_->requested; }
const std::vector<AdFormat>& LocalAdNetwork::opened() const { return core_->opened; }
const LocalAdSettings& LocalAdNetwork::settings() const { return core_->settings; }

}  // namespace tw
