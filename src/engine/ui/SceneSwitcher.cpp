/*
 * Registers the component and passes LoadScene on to SceneManager unchanged.
 */
#include "engine/ui/SceneSwitcher.h"

namespace tw {

TW_REGISTER_COMPONENT(SceneSwitcher)

void SceneSwitcher::LoadScene(int buildIndex) { SceneManager::LoadScene(buildIndex); }

}  // namespace tw
