/*
 * Registers Recorder and owns the one journal that recorders share.
 */
#include "support/TestComponents.h"

namespace tw::test {

// A function-local static is built on first use, so a hook may log however early it runs.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

TW_REGISTER_COMPONENT(Recorder)

}  // namespace tw::test
