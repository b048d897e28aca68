// Fuzz target: tarnwick.toml as the settings reader takes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tw::Settings& settings = tw::Settings::Get();
  settings.ResetToDefaults();
  std::string error;
  settings.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml", &error);
  return 0;
}
