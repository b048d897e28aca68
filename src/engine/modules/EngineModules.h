// The engine's three modules, one loader each for the whole process, and the look-up of
// their makers.
#pragma once

#include "engine/modules/Module.h"
#include "engine/modules/ModuleEntries.h"

namespace tw {

Module& VideoModule();
Module& HttpModule();
Module& NotifyModule();

// The maker `entry` of a loaded module; nullptr (logged, error() says why) when it has none.
template <class Fn>
Fn ModuleMaker(Module& module, const char* entry) {
  return reinterpret_cast<Fn>(module.Symbol(entry));
}

}  // namespace tw
