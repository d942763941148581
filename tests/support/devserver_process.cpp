#include "devserver_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quorvel::test {
namespace {

std::filesystem::path make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-devserver-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// The first line the child prints, waiting at most `timeout`.
std::string read_first_line(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return {};
}

}  // namespace

DevServer::DevServer(Options options) : dir_(make_temp_dir()) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = {DEVSERVER_PATH, "--port", "0", "--data-dir", dir_.string(), "--seed", "demo", "--admin"};
  if (options.tls) args.push_back("--tls");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    // Its log lines are noise in a passing test.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && !std::getenv("QUORVEL_TEST_DEVSERVER_LOG")) dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  const std::string first = read_first_line(out[0], std::chrono::seconds(20));
  close(out[0]);
  const std::string prefix = "listening on ";
  if (first.rfind(prefix, 0) == 0) url_ = first.substr(prefix.size());
}

DevServer::~DevServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50'000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

api::HttpSettings DevServer::trusting_settings() const {
  api::HttpSettings s;
  s.extra_ca_file = certificate().string();
  return s;
}

Json DevServer::admin(const std::string& method, const std::string& path, const Json& body) const {
  api::HttpRequest req;
  req.method = method;
  req.url = url_ + path;
  if (method != "GET") {
    req.body = body.dump();
    req.headers.emplace_back("Content-Type", "application/json");
  }
  auto res = api::perform_http(req, trusting_settings(), "quorvel-tests");
  if (!res) throw std::runtime_error("admin call failed: " + res.error());
  if (res->status >= 300) throw std::runtime_error("admin call " + path + " answered " + std::to_string(res->status) + ": " + res->body);
  return res->body.empty() ? Json(nullptr) : Json::parse(res->body);
}

std::size_t DevServer::count_requests(const std::string& method, const std::string& path) const {
  std::size_t n = 0;
  for (const Json& r : requests()) n += r.value("method", "") == method && r.value("path", "") == path;
  return n;
}

}  // namespace quorvel::test
