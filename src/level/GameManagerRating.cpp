// The rating panel: a star opens the store page, a suggestion opens the mail composer.
#include <cstdio>

#include "core/GameNames.h"
#include "core/Shown.h"
#include "level/GameManager.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/prefs.h"

namespace tw {

namespace {
// Cuts at every separator and keeps empty pieces, so the result holds at least one element even
// for empty text. SuggestionMailLink relies on that when it takes the first piece unchecked.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == by) {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}
}  // namespace

void GameManager::OnRateButtonClick() {
  isRateUSClicked = true;
  UsageAnalytics::CustomEvent("RATEUS_CLICK");
  SetShown(GameOver_ScrollView, false);
  SetShown(RatePanel, true);
}

// Storing RateUs as 1 stops GameWon from raising the rating panel by itself after every fourth
// level.
void GameManager::GiveStar() {
  UsageAnalytics::CustomEvent("RATEUS_USER_CLICK_ON_STAR");
  PlayerPrefs::SetInt(Prefs::RateUs, 1);
  Device::OpenURL("market://details?id=" + Device::appIdentifier());
}

std::string GameManager::MyEscapeURL(std::string_view url) {
  std::string out;
  // Worst case is three output characters per input byte, so the string need not grow while it is
  // filled.
  out.reserve(url.size() * 3);
  // The unsigned type matters for UTF-8 bytes above 127: a negative char would be widened and
  // print as more than two hex digits. The bytes C3 A9 become "%c3%a9".
  for (unsigned char c : url) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' ||
                       c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";  // a space is "+" first, and every "+" then becomes "%20"
    } else {
      // Room for the percent sign, two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string GameManager::SuggestionMailLink(const std::string& mail, const std::string& productName,
                                            const std::string& deviceModel, const std::string& osText,
                                            const std::string& version) {
  // Keeps what precedes the first slash; "Android 11 / API 30" gives "Android 11 " with its
  // trailing space.
  const std::string android = Split(osText, '/').front();
  const auto modelParts = Split(deviceModel, ' ');
  const std::string brand = modelParts[0];
  const std::string model = modelParts.size() > 1 ? modelParts[1] : std::string();  // no space: no model piece
  const std::string line = "________________________________";
  const std::string subject = MyEscapeURL("FEEDBACK/SUGGESTION");
  // The whole body is escaped in one pass, so line breaks become "%0a" and an ampersand in a
  // device or product name cannot end the body parameter early.
  const std::string body =
      MyEscapeURL("Please Enter your message here\n\n\n\n" + line + "\n\nGame: " + productName +
                  "\n\nDevice details:\n\nBrand: " + brand + "\n\nModel: " + model + "\n\nAndroid Version: " + android +
                  "\n\nGame Version: " + version + "\n\n" + line + "\n\n");
  return "mailto:" + mail + "?subject=" + subject + "&body=" + body;
}

void GameManager::Suggestions() {
  UsageAnalytics::CustomEvent("RATEUS_USER_CLICK_ON_SUGGESTIONS");
  Device::OpenURL(
      SuggestionMailLink(email, Device::productName(), Device::model(), Device::operatingSystem(), Device::version()));
}

}  // namespace tw
