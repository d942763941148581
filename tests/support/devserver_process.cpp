#include "devserver_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_programs.hpp"

namespace quorvel::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(10);

std::filesystem::path make_temp_dir() {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / "quorvel-devserver-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Reads the first line from `fd`, waiting at most until `deadline`.
std::string read_first_line(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n <= 0) break;  // the child closed standard output: it is gone
    if (c == '\n') return line;
    line.push_back(c);
  }
  return {};
}

}  // namespace

DevServerProcess::DevServerProcess(const std::filesystem::path& data_dir, DevServerOptions o) {
  std::vector<std::string> args = {test_program(DEVSERVER_PATH), "--port", "0", "--data-dir", data_dir.string()};
  if (o.seed) {
    args.insert(args.end(),
                {"--seed", "demo", "--demo-email", o.email, "--demo-password", o.password});
  }
  if (o.admin) args.push_back("--admin");
  if (o.tls) args.push_back("--tls");

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  // Built before fork: the child only calls what is safe between fork and exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its log lines are noise in a passing test.
  const bool quiet = std::getenv("QUORVEL_TEST_DEVSERVER_LOG") == nullptr;
  const int null = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (null >= 0) dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  if (null >= 0) close(null);
  if (pid_ < 0) {
    close(out[0]);
    ADD_FAILURE() << "fork failed";
    return;
  }
  const std::string line = read_first_line(out[0], std::chrono::steady_clock::now() + kStartLimit);
  // Nothing more is read; the server writes nothing else to standard output.
  close(out[0]);
  const std::string prefix = "listening on ";
  if (line.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "devserver did not start; first line: '" << line << "'";
    return;
  }
  url_ = line.substr(prefix.size());
}

std::optional<int> DevServerProcess::stop() {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "devserver did not stop within " << kStopLimit.count() << " s; killing it";
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return std::nullopt;
}

DevServerProcess::~DevServerProcess() { stop(); }

DevServer::DevServer(DevServerOptions options) : dir_(make_temp_dir()) {
  process_.emplace(dir_, std::move(options));
}

DevServer::~DevServer() {
  process_.reset();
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
  req.url = url() + path;
  if (method != "GET") {
    req.body = body.dump();
    req.headers.emplace_back("Content-Type", "application/json");
  }
  auto res = api::perform_http(req, trusting_settings(), "quorvel-tests");
  if (!res) throw std::runtime_error("admin call failed: " + res.error());
  if (res->status >= 300) {
    throw std::runtime_error("admin call " + path + " answered " + std::to_string(res->status) +
                             ": " + res->body);
  }
  return res->body.empty() ? Json(nullptr) : Json::parse(res->body);
}

std::size_t DevServer::count_requests(const std::string& method, const std::string& path) const {
  std::size_t n = 0;
  for (const Json& r : requests()) {
    n += r.value("method", "") == method && r.value("path", "") == path;
  }
  return n;
}

}  // namespace quorvel::test
