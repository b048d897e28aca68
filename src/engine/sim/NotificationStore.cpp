/*
 * Measures a notification request against fixed limits and stops at the first one it breaks,
 * leaving a text that names the limit.
 */
#include "engine/sim/NotificationStore.h"

#include "platform/format.h"

namespace tw {

// The failing returns use the comma operator: why is assigned first, then false is returned. On
// success why keeps whatever it held.
bool IsUsableRequest(const LocalNotificationRequest& r, std::string& why) {
  using L = NotificationLimits;
  if (r.title.size() > L::kMaxTitleBytes) return why = Format("title longer than {} bytes", L::kMaxTitleBytes), false;
  if (r.text.size() > L::kMaxTextBytes) return why = Format("text longer than {} bytes", L::kMaxTextBytes), false;
  if (r.fireInSeconds < 0 || r.fireInSeconds > L::kMaxSeconds)
    return why = Format("first firing in {} s is outside 0 to {} s", r.fireInSeconds, L::kMaxSeconds), false;
  if (r.repeatSeconds < 0 || r.repeatSeconds > L::kMaxSeconds)
    return why = Format("interval of {} s is outside 0 to {} s", r.repeatSeconds, L::kMaxSeconds), false;
  if (r.badgeNumber < 0 || r.badgeNumber > L::kMaxBadge)
    return why = Format("badge {} is outside 0 to {}", r.badgeNumber, L::kMaxBadge), false;
  if (r.userData.size() > L::kMaxUserData)
    return why = Format("more than {} user-data entries", L::kMaxUserData), false;
  // Key and value share one allowance: 48 bytes of key with 2000 of value make 2048 and pass, one
  // byte more is refused.
  for (const auto& [key, value] : r.userData)
    if (key.size() + value.size() > L::kMaxUserDataBytes)
      return why = Format("user-data entry \"{}\" longer than {} bytes", key, L::kMaxUserDataBytes), false;
  return true;
}

}  // namespace tw
