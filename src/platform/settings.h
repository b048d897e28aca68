// Read-only access to the program's settings (ad unit ids, server addresses, class names...).
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Keys are the dotted names of the settings table ("ads.rewarded_unit"). Asking for an
// unknown key, or with the getter of another type, ends the program with a message.
class Setting {
 public:
  static std::string String(std::string_view key);
  static int Int(std::string_view key);
  static float Float(std::string_view key);
  static bool Bool(std::string_view key);
};

}  // namespace tw
