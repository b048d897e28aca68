// The game's ads entry points: forward to the installed backend, or to the no-fill one.
#include "platform/ads.h"

#include "engine/sim/NoFillAds.h"

namespace tw {
namespace {

AdsBackend* g_backend = nullptr;
AppState g_appState = AppState::Foreground;

// Built on first use, so nothing is constructed while an installed backend answers every call.
AdsBackend& BuiltIn() {
  static NoFillAds noFill;
  return noFill;
}

}  // namespace

void Ads::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
  Backend().Initialize(std::move(onComplete));
}

std::unique_ptr<InterstitialAd> Ads::CreateInterstitial(std::string_view unitId) {
  return Backend().CreateInterstitial(unitId);
}

std::unique_ptr<RewardedAd> Ads::CreateRewarded(std::string_view unitId) { return Backend().CreateRewarded(unitId); }

void Ads::LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest& request,
                        AppOpenAdLoadCallback onLoaded) {
  Backend().LoadAppOpenAd(unitId, orientation, request, std::move(onLoaded));
}

// The pointer is kept without ownership, so the backend must outlive its use here; null brings the
// built-in one back.
void Ads::SetBackend(AdsBackend* backend) { g_backend = backend; }

AdsBackend& Ads::Backend() { return g_backend ? *g_backend : BuiltIn(); }

void AppStateEventNotifier::Notify(AppState state) {
  // Repeated states raise nothing, and that includes a first Foreground, the starting value. The
  // new state is stored before the event, so a handler that reads current() sees it.
  if (state == g_appState) return;
  g_appState = state;
  AppStateChanged.Raise(state);
}

AppState AppStateEventNotifier::current() { return g_appState; }

}  // namespace tw
