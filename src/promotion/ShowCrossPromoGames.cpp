/*
 * Rebuilds the icon wall of its panel through the shared CrossPromotionAds holder each time the
 * panel is enabled, and passes the quit request on to it.
 */
#include "promotion/ShowCrossPromoGames.h"

#include "core/CrossPromotionAds.h"

namespace tw {

TW_REGISTER_COMPONENT(ShowCrossPromoGames)

void ShowCrossPromoGames::OnEnable() { StartCoroutine(LoadCrossPromotion()); }

Routine ShowCrossPromoGames::LoadCrossPromotion() {
  co_await WaitForEndOfFrame{};
  CrossPromotionAds* holder = CrossPromotionAds::instance.get();
  if (!holder) co_return;
  // Old entries go first, or the new wall would stand beside them.
  holder->DestroyAll();
  holder->Show(&gameObject(), PrototypeButton.get(), PrototypeContent.get(), PrototypeLoading.get());
}

void ShowCrossPromoGames::QuitApplication() {
  if (CrossPromotionAds* holder = CrossPromotionAds::instance.get()) holder->QuitApplication();
}

}  // namespace tw
