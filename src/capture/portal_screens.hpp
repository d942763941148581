#pragma once
// The desktop as the screenshot portal shows it: one image of everything,
// cut into the outputs when their layout is known, else one monitor.
#include <optional>
#include <vector>

#include "capture/portal_screenshot.hpp"
#include "capture/screen_source.hpp"

namespace quorvel::capture {

class PortalScreens final : public ScreenSource {
 public:
  // `layout`: the outputs in logical coordinates (from the compositor);
  // empty when they are unknown.
  explicit PortalScreens(PortalOptions options = {}, std::vector<MonitorArea> layout = {})
      : options_(options), layout_(std::move(layout)) {}

  Result<std::vector<MonitorArea>, std::string> list_monitors() override;
  // The first monitor of a listing asks the portal; the others are cut from
  // the same image.
  Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) override;

 private:
  PortalOptions options_;
  std::vector<MonitorArea> layout_;
  std::optional<RgbaImage> desktop_;  // the image of the current listing
};

}  // namespace quorvel::capture
