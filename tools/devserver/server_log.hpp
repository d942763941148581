#pragma once
// The devserver's own logger, "quorvel_devserver", writing to standard error.
#include <spdlog/spdlog.h>

namespace quorvel::devserver {

spdlog::logger& logger();

}  // namespace quorvel::devserver
