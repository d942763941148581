// quorvel-devserver: the development stand-in for the organisation server
// and its object storage. See README.md beside this file.
#include <cstdio>
#include <string>
#include <vector>

#include "options.hpp"
#include "server.hpp"
#include "server_log.hpp"
#include "shutdown_signals.hpp"

using namespace quorvel::devserver;

int main(int argc, char** argv) {
  ShutdownSignals signals;  // before any thread exists

  const std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::fprintf(stderr, "quorvel-devserver: %s\n%s", options.error().c_str(), usage_text());
    return 2;
  }
  auto server = DevServer::create(*options);
  if (!server) {
    quorvel::log::error(logger(), "{}", server.error());
    return 1;
  }
  DevServer& s = **server;
  signals.start([&s](int sig) {
    quorvel::log::info(logger(), "signal {} received; stopping", sig);
    s.stop();
  });

  // Tests and scripts wait for exactly this first line.
  std::printf("listening on %s\n", s.url().c_str());
  std::fflush(stdout);
  quorvel::log::info(logger(), "listening on {}", s.url());

  const bool served = s.run();
  signals.finish();
  quorvel::log::info(logger(), "stopped");
  return served ? 0 : 1;
}
