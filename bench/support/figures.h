// The lines bench/run collects: one `figure NAME VALUE` per measured goal, on stdout. Every
// other line a benchmark prints is for the reader and is passed through as it is.
#pragma once

#include <string_view>

namespace bench {

// Prints `figure NAME VALUE` with `decimals` digits after the point (flushed at once, so a
// benchmark that fails later still leaves the figures it reached).
void PrintFigure(std::string_view name, double value, int decimals = 3);

// A failure to measure something, on stderr; the program should then exit non-zero.
void PrintFailure(std::string_view bench, std::string_view what);

}  // namespace bench
