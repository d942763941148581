#include "options.hpp"

#include <charconv>

namespace quorvel::devserver {

const char* usage_text() {
  return "usage: quorvel-devserver --port N --data-dir DIR [--seed demo] [--demo-email E]\n"
         "                         [--demo-password P] [--admin] [--tls]\n";
}

Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options o;
  bool have_port = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--admin") {
      o.admin = true;
    } else if (a == "--tls") {
      o.tls = true;
    } else if (a == "--port") {
      if (!value(v)) return Err{std::string("--port needs a value")};
      int port = -1;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        return Err{"--port must be a number from 0 to 65535, not " + v};
      }
      o.port = port;
      have_port = true;
    } else if (a == "--data-dir") {
      if (!value(v) || v.empty()) return Err{std::string("--data-dir needs a folder")};
      o.data_dir = v;
    } else if (a == "--seed") {
      if (!value(v)) return Err{std::string("--seed needs a value")};
      if (v != "demo") return Err{"unknown seed " + v + " (only demo exists)"};
      o.seed = v;
    } else if (a == "--demo-email") {
      if (!value(v) || v.empty()) return Err{std::string("--demo-email needs a value")};
      o.demo_email = v;
    } else if (a == "--demo-password") {
      if (!value(v) || v.empty()) return Err{std::string("--demo-password needs a value")};
      o.demo_password = v;
    } else {
      return Err{"unknown argument " + a};
    }
  }
  if (!have_port) return Err{std::string("--port is required")};
  if (o.data_dir.empty()) return Err{std::string("--data-dir is required")};
  return o;
}

}  // namespace quorvel::devserver
