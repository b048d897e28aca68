// Texts that come from outside (files, the command line, the network) shown back in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// The most characters of an outside text that a message repeats.
inline constexpr std::size_t kMaxEchoedChars = 80;

// `text` as a message may show it: control bytes escaped ("\n", "\t", "\x1b"...) so they
// cannot move the cursor or colour a terminal, and cut after `limit` characters with "…".
inline std::string EchoText(std::string_view text, std::size_t limit = kMaxEchoedChars) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (shown == limit && (c & 0xc0) != 0x80) {
      out += "\u2026";
      break;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
      // A UTF-8 sequence counts as one character: its continuation bytes are not counted.
      if ((c & 0xc0) == 0x80) continue;
    }
    ++shown;
  }
  return out;
}

}  // namespace tw
