#pragma once
// The desktop as the screenshot portal shows it: one image of everything,
// which counts as one monitor.
#include "capture/portal_screenshot.hpp"
#include "capture/screen_source.hpp"

namespace quorvel::capture {

class PortalScreens final : public ScreenSource {
 public:
  explicit PortalScreens(PortalOptions options = {}) : options_(options) {}

  Result<std::vector<MonitorArea>, std::string> list_monitors() override;
  Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) override;

 private:
  PortalOptions options_;
};

}  // namespace quorvel::capture
