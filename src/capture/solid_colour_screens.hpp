#pragma once
// Monitors that each show one colour: the simulated desktop's screens.
#include <optional>
#include <vector>

#include "capture/screen_source.hpp"

namespace quorvel::capture {

struct SolidMonitor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
};

class SolidColourScreens final : public ScreenSource {
 public:
  // With `failure`, capturing any monitor fails with that text.
  SolidColourScreens(std::vector<SolidMonitor> monitors, std::optional<std::string> failure = std::nullopt);

  Result<std::vector<MonitorArea>, std::string> list_monitors() override;
  Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) override;

 private:
  std::vector<SolidMonitor> monitors_;
  std::optional<std::string> failure_;
};

}  // namespace quorvel::capture
