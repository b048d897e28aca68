// What the app and the device say about themselves, opening an address with the system, and
// the display's sleep time-out.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// The engine's screen-orientation values (the numbers are what the ads SDK is given).
enum class ScreenOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
};

// Display sleep time-out values other than a number of seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;     // keep the display on while the game runs
  static constexpr int SystemSetting = -2;  // the device's own setting
};

// The device side, installed by the engine (the desktop's DesktopDevice, or a test double).
// Called on the main thread only.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;
  virtual std::string AppIdentifier() = 0;    // "com.brevanto.tarnwick"
  virtual std::string ProductName() = 0;      // "Tarnwick"
  virtual std::string Version() = 0;          // "1.0.0"
  virtual std::string DeviceModel() = 0;      // brand, a space, model: "samsung SM-A515F"
  virtual std::string OperatingSystem() = 0;  // "Android OS 11 / API-30 (...)"
  // Hands `url` to the system (store app, mail composer, browser). Returns at once; what
  // the system then does is not reported. An address the device will not open is logged.
  virtual void OpenURL(std::string_view url) = 0;
  virtual void SetSleepTimeout(int seconds) = 0;
  virtual int GetSleepTimeout() = 0;
};

// The game's view. Main thread only.
class Device {
 public:
  static std::string appIdentifier() { return Services().AppIdentifier(); }
  static std::string productName() { return Services().ProductName(); }
  static std::string version() { return Services().Version(); }
  static std::string model() { return Services().DeviceModel(); }
  static std::string operatingSystem() { return Services().OperatingSystem(); }
  static void OpenURL(std::string_view url) { Services().OpenURL(url); }
  // Seconds of inactivity before the display sleeps, or a SleepTimeout value.
  static void SetSleepTimeout(int seconds) { Services().SetSleepTimeout(seconds); }
  static int sleepTimeout() { return Services().GetSleepTimeout(); }

  // Borrows `services`, which must stay alive until replaced. nullptr restores the built-in
  // fallback: texts from the settings, and no address is ever opened (each is logged).
  static void SetServices(DeviceServices* services);
  static DeviceServices& Services();
};

}  // namespace tw
