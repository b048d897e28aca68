// The game's device entry points: forward to the installed services, or to the fallback.
#include "platform/device.h"

#include "platform/log.h"
#include "platform/settings.h"

namespace tw {
namespace {

// Until the engine installs its services: the texts of the settings, and nothing is opened.
class FallbackDevice final : public DeviceServices {
 public:
  std::string AppIdentifier() override { return Setting::String("app.identifier"); }
  std::string ProductName() override { return Setting::String("app.product_name"); }
  std::string Version() override { return Setting::String("app.version"); }
  std::string DeviceModel() override { return Setting::String("device.model"); }
  std::string OperatingSystem() override { return Setting::String("device.os"); }
  void OpenURL(std::string_view url) override {
    Log::Warningf("device", "not opening \"{}\": no device services installed", url);
  }
  void SetSleepTimeout(int seconds) override { sleepTimeout_ = seconds; }
  int GetSleepTimeout() override { return sleepTimeout_; }

 private:
  int sleepTimeout_ = SleepTimeout::SystemSetting;
};

DeviceServices* g_services = nullptr;

}  // namespace

void Device::SetServices(DeviceServices* services) { g_services = services; }

DeviceServices& Device::Services() {
  static FallbackDevice fallback;
  return g_services ? *g_services : fallback;
}

}  // namespace tw
