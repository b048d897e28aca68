// Fuzz target: scripted input files (--input) as the parser reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/input/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tw::InputScript script;
  std::string error;
  script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt", error);
  return 0;
}
