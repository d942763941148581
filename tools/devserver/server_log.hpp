#pragma once
// The devserver's own logger, "quorvel_devserver", writing to standard error.
#include "util/log.hpp"  // log::info(logger(), ...)

namespace quorvel::devserver {

spdlog::logger& logger();

}  // namespace quorvel::devserver
