/*
 * Formats results as lines of text: figures on stdout, failures on stderr.
 */
#include "support/figures.h"

#include <cmath>
#include <cstdio>

namespace bench {

void PrintFigure(std::string_view name, double value, int decimals) {
  // Infinity and NaN print no figure line, only a failure.
  if (!std::isfinite(value)) {
    PrintFailure(name, "the value is not a number");
    return;
  }
  // A string_view need not end in a null, so its length is passed along.
  std::printf("figure %.*s %.*f\n", static_cast<int>(name.size()), name.data(), decimals, value);
  std::fflush(stdout);
}

void PrintFailure(std::string_view bench, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(bench.size()), bench.data(), static_cast<int>(what.size()),
               what.data());
}

}  // namespace bench
