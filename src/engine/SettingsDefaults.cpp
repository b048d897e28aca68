// The table of every setting: key, type, built-in default and meaning.
#include <sys/utsname.h>

#include <string>

#include "engine/Paths.h"
#include "engine/Settings.h"

namespace tw {
namespace {

// An installed program reads what was installed beside it; one run from its build folder
// reads the source tree.
std::string BuiltInAssets() {
  // The folder is looked up on every call and comes back empty unless it holds assets/scenes. A
  // program at /usr/bin/tarnwick with its files installed gets /usr/share/tarnwick/assets;
  // otherwise the path fixed at build time is used.
  const std::filesystem::path installed = InstalledDataDir();
  return installed.empty() ? std::string(TW_SOURCE_ASSETS) : (installed / "assets").string();
}

// Decides by the same lookup as BuiltInAssets, so assets and content come either both from the
// installation or both from the source tree. That lookup tests only for assets/scenes, so an
// installation has to bring its content folder along with them.
std::string BuiltInContentDir() {
  const std::filesystem::path installed = InstalledDataDir();
  return installed.empty() ? std::string(TW_SOURCE_CONTENT) : (installed / "content").string();
}

// file:// URL of the bundled content folder, without a trailing slash (paths are appended).
std::string BuiltInContentUrl() {
  // Indexed by a value from 0 to 15, one hexadecimal digit at a time.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes are taken as unsigned because a plain char may be negative from 0x80 up, and the
  // shift below would then index before the start of kHex.
  for (const unsigned char c : BuiltInContentDir()) {
    // Letters, digits and - _ . ~ may stand in a URL as they are, and the slash stays to separate
    // folders. The ranges are spelled out so that the result does not depend on the locale, as
    // isalnum would.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      // Every other byte becomes a percent sign and two digits. A space is 32, so 32 >> 4 gives 2
      // and 32 & 15 gives 0, hence %20. The percent sign is itself escaped, to %25, so a folder
      // name containing one is not mistaken for an escape. A UTF-8 letter of two bytes yields two
      // such groups.
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// "Linux PC": a desktop has no model name that the game could show.
std::string MachineModel() {
  utsname names{};
  // On failure the names are not used at all, and the fixed text keeps the setting from reading as
  // empty.
  if (uname(&names) != 0) return "PC";
  return std::string(names.sysname) + " PC";
}

// "Linux 6.1 / x86_64": system, kernel major.minor, processor.
std::string MachineOs() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  // Copied into a string because it is shortened below, whereas the other names are used as they
  // come.
  std::string release = names.release;
  const auto firstDot = release.find('.');
  if (firstDot != std::string::npos) {
    // Looks for the first character after the minor number. In "6.1.0-18-amd64" the first dot is
    // at 1, the scan starts at 2 and stops at the dot at 3, and cutting to three characters leaves
    // "6.1". A minor number of several digits is kept whole, so "5.15.0" gives "5.15".
    const auto end = release.find_first_not_of("0123456789", firstDot + 1);
    // A release that ends right after the minor number, such as "6.1", has nothing to cut, and one
    // without a dot never gets this far; both are shown in full.
    if (end != std::string::npos) release.resize(end);
  }
  return std::string(names.sysname) + " " + release + " / " + names.machine;
}

using T = SettingType;

// Each default is text that has to parse as the row's type, and each key may appear once;
// otherwise ResetToDefaults ends the program. A default also has to lie within the key's row in
// SettingRanges.cpp, if there is one. The optional last function is consulted only by
// Settings::String, so it has an effect on text settings alone. data_dir has none: its empty text
// is passed on, and ResolveDataDir takes it as a cue to try the XDG folders.
const SettingDefault kDefaults[] = {
    // Program and files.
    {"data_dir", T::String, "", "data folder; empty: $XDG_DATA_HOME/tarnwick or ~/.local/share/tarnwick"},
    {"assets_dir", T::String, "", "assets folder; empty: the built-in one", BuiltInAssets},
    {"log.keep_on", T::Bool, "false", "keep the log on when the game switches it off (development)"},
    {"window.width", T::Int, "540", "window width in pixels"},
    {"window.height", T::Int, "960", "window height in pixels"},
    {"window.vsync", T::Bool, "true", "wait for the display's vertical sync when presenting"},
    {"level.intro", T::Bool, "true", "glide the camera to the farthest bottle and back before the first ball"},
    {"level.balls", T::Int, "0", "balls of every level (1 to 7; 0: each level's own count), for tuning levels"},
    {"scene.read_ahead", T::Bool, "true",
     "read and parse the scene files while the first screens show, so the first level entry finds them ready"},
    {"level.build_all_layouts", T::Bool, "false",
     "build all 36 level layouts with the level scene, not only the chosen one (for comparing load times)"},
    {"render.picture_cache_mib", T::Int, "128",
     "MiB of rasterised pictures and texts kept in the data folder for the next start; the oldest used go "
     "first; 0: keep none"},
    {"window.scale", T::Float, "0", "physical pixels per window pixel; 0: the desktop's scale (Xft.dpi)"},
    {"window.remember", T::Bool, "true", "reopen the window where, as large and as fullscreen as it was left"},
    {"audio.enabled", T::Bool, "true", "open an audio device; false: silent device, same bookkeeping"},

    // What the app and the device report about themselves.
    {"app.identifier", T::String, "com.brevanto.tarnwick", "the app's identifier"},
    {"app.product_name", T::String, "Tarnwick", "the app's product name"},
    {"app.version", T::String, TW_VERSION, "the app's version text"},
    {"device.model", T::String, "", "device model text; empty: derived from the machine", MachineModel},
    {"device.os", T::String, "", "operating-system text; empty: derived from uname", MachineOs},

    // Addresses.
    {"publisher.site", T::String, "https://www.brevanto.com", "publisher's web site (terms, privacy)"},
    {"feedback.email", T::String, "support@brevanto.com", "address of the feedback mail"},
    {"store.package_name", T::String, "com.brevanto.tarnwick", "package id of the game's store page"},
    {"content.base_url", T::String, "", "content server base address; empty: the bundled content folder",
     BuiltInContentUrl},
    {"internet.probe_url", T::String, "https://www.brevanto.com/", "address fetched to test for internet"},

    // Cross-promotion.
    {"promo.retry_first_seconds", T::Float, "1", "pause after the first failed catalogue download, in seconds"},
    {"promo.retry_max_seconds", T::Float, "60", "longest pause between catalogue downloads, in seconds"},
    {"promo.video_prepare_timeout_seconds", T::Float, "8",
     "seconds a promotion video may take to be ready before the default clip is shown"},
    {"promo.default_title", T::String, "Tumble Tower", "title of the default promoted game"},
    {"promo.default_package", T::String, "com.brevanto.tumbletower", "store package id of the default promoted game"},

    // Limits of every HTTP request.
    {"http.timeout_seconds", T::Float, "20", "seconds a request may take from start to last byte"},
    {"http.connect_timeout_seconds", T::Float, "10", "seconds a request may take to connect (name, TCP, TLS)"},
    {"http.max_body_bytes", T::Int, "16777216", "largest body a request accepts, in bytes; larger ones fail"},
    {"http.max_redirects", T::Int, "5", "redirects a request follows (http and https only)"},

    // Classes of the native app shell.
    {"native.toast_class", T::String, "com.brevanto.tarnwick.ToastPlugin", "native toast plugin class"},
    {"native.quit_class", T::String, "com.brevanto.tarnwick.QuitPlugin", "native quit plugin class"},
    {"native.host_activity_class", T::String, "com.brevanto.tarnwick.HostActivity",
     "native host activity class (home-button listener, resume)"},
    {"native.host_resume_method", T::String, "ResumeHost", "the host activity's resume operation"},
    {"native.player_class", T::String, "com.brevanto.tarnwick.GamePlayer", "the class holding the current activity"},
    {"native.player_activity_field", T::String, "currentActivity", "the static field with the current activity"},

    // Adverts.
    {"ads.no_ads_key", T::String, "TarnwickNoAds", "preference key whose value 1 turns adverts off"},
    {"ads.show_type", T::Int, "0", "ad units to request: 0 release units, 1 test units"},
    {"ads.interstitial_unit", T::String, "tarnwick-interstitial-gameover", "game-over interstitial unit"},
    {"ads.launch_interstitial_unit", T::String, "tarnwick-interstitial-launch", "launch interstitial unit"},
    {"ads.startup_interstitial_unit", T::String, "tarnwick-interstitial-startup", "startup interstitial unit"},
    {"ads.app_open_unit", T::String, "tarnwick-appopen", "app-open advert unit (launch and resume)"},
    {"ads.rewarded_unit", T::String, "tarnwick-rewarded", "rewarded video unit"},
    {"ads.test_interstitial_unit", T::String, "test-interstitial", "interstitial unit in test mode"},
    {"ads.test_rewarded_unit", T::String, "test-rewarded", "rewarded video unit in test mode"},
    {"ads.test_app_open_unit", T::String, "test-appopen", "app-open advert unit in test mode"},
    {"ads.sim.latency", T::Float, "1.0", "seconds the simulated ad network takes to fill a request, 0 to 60"},
    {"ads.sim.fill_rate", T::Float, "1.0", "share of simulated ad requests that are filled, 0 to 1"},
    {"ads.sim.failure", T::String, "none",
     "failure mode of the simulated ad network: none, no_fill, network_error or fails_to_show"},
    {"ads.sim.seed", T::Int, "1", "seed of the simulated ad network's random choices"},

    // Remote configuration and notifications.
    {"remote.request_timeout", T::Int, "10", "seconds the remote configuration waits for the content server, 1 to 120"},
    {"notifications.desktop", T::Bool, "true",
     "show due notifications through the desktop's notification service when a session bus exists"},
    {"ads.sim.rewarded_seconds", T::Float, "5.0", "length of a simulated rewarded video in seconds, 1 to 120"},
    {"ads.sim.watch_seconds", T::Float, "2.0",
     "headless runs: seconds after which a shown ad closes itself (a rewarded one after its end), 0 to 600"},
};

}  // namespace

// The entries in Settings keep pointers to these rows, which is sound because the array lives as
// long as the program. Row order carries no meaning, since Settings sorts by key; a key that code
// reads but that has no row here ends the program at that read.
std::span<const SettingDefault> SettingDefaults() { return kDefaults; }

}  // namespace tw
