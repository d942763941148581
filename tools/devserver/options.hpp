#pragma once
// The command line of quorvel-devserver.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace quorvel::devserver {

struct Options {
  int port = 0;  // 0: any free port
  std::filesystem::path data_dir;
  std::optional<std::string> seed;  // "demo"
  std::string demo_email = "demo@quorvel.test";
  std::string demo_password = "demo-password";
  bool admin = false;
  bool tls = false;
};

// Parses argv[1..]; the error is a one-line reason for the usage message.
Result<Options, std::string> parse_options(const std::vector<std::string>& args);

const char* usage_text();

}  // namespace quorvel::devserver
