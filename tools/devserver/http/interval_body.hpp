#pragma once
// The interval upload as the server reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/body_reader.hpp"

namespace quorvel::devserver {

struct ScreenshotRef {
  std::string screenshot_id;
  std::string object_key;
};

struct IntervalUpload {
  std::string interval_id;
  std::string employee_id;
  std::string organization_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at_ms = 0;
  std::int64_t ended_at_ms = 0;
  std::int64_t total_seconds = 0;
  std::int64_t client_sent_at_ms = 0;
  std::vector<ScreenshotRef> screenshots;
};

// Checks every member's presence and type and the figures' consistency;
// errors go to the reader.
IntervalUpload read_interval(BodyReader& body);

}  // namespace quorvel::devserver
