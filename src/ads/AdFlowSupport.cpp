/*
 * Stateless helpers that look up settings and preferences on each call instead of caching them. A
 * host call that throws NativeCallError ends here as a warning and false, so callers need no error
 * path of their own.
 */
#include "ads/AdFlowSupport.h"

#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace tw {

bool NoAdsSwitchOn(std::string_view noAdsKey) {
  // Only exactly 1 counts: a stored 2 leaves adverts on, and an empty key gives false without a
  // lookup.
  return !noAdsKey.empty() && PlayerPrefs::GetInt(noAdsKey) == 1;
}

std::string AdUnitFor(int showType, const std::string& releaseUnit, std::string_view testUnitSetting,
                      std::string_view otherwise) {
  if (showType == 0) return releaseUnit;
  if (showType == 1) return Setting::String(testUnitSetting);
  return std::string(otherwise);
}

// The flag is taken by value, so it outlives the caller's frame while the routine is suspended.
Routine ToggleAudioAtEndOfFrame(bool paused) {
  co_await WaitForEndOfFrame{};
  AudioListener::SetPause(paused);
}

bool CallHostActivity(std::string_view method) {
  try {
    AndroidJavaClass host(Setting::String(NativeSettingKeys::HostActivityClass));
    host.CallStatic(method);
    return true;
  } catch (const NativeCallError& e) {
    Log::Warning("ads", std::string("host activity call failed: ") + e.what());
    return false;
  }
}

bool QueryHostActivityFlag(std::string_view method) {
  try {
    AndroidJavaClass host(Setting::String(NativeSettingKeys::HostActivityClass));
    return host.CallStatic<bool>(method);
  } catch (const NativeCallError& e) {
    Log::Warning("ads", std::string("host activity call failed: ") + e.what());
    // AppOpenAds reads this false as no home-button return and shows no ad.
    return false;
  }
}

void LogAppOpenImpressionAndPaid(AppOpenAd& ad, const void* owner) {
  // Neither handler captures anything, so neither depends on the owner's lifetime.
  ad.OnAdImpressionRecorded.Add(owner, [] { Log::Info("ads", "App Open ad recorded an impression."); });
  ad.OnAdPaid.Add(owner, [](const AdValue& value) {
    Log::Info("ads", Format("{} (currency: {}, value: {}", "App Open ad received a paid event.", value.currencyCode,
                            value.value));
  });
}

}  // namespace tw
