#pragma once
// The devserver assembled: database, scenario, storage, routes, and the HTTP
// or HTTPS listener bound to 127.0.0.1.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "options.hpp"
#include "util/result.hpp"

namespace httplib {
class Server;
}

namespace quorvel::devserver {

struct Context;
class Store;
class ScenarioHolder;
class Faults;
class RequestJournal;
class Presigner;
class ObjectStorage;
class Router;

class DevServer {
 public:
  // Opens the database, seeds it when asked, and binds the port; nothing is
  // served until run().
  static Result<std::unique_ptr<DevServer>, std::string> create(const Options& options);
  ~DevServer();

  // "http://127.0.0.1:PORT" or "https://...", no trailing "/".
  const std::string& url() const { return url_; }

  // Serves until stop(); returns false when the listener failed. Returns at
  // once when stop() came first.
  bool run();
  // Safe from any thread, also before run() and while run() is starting.
  void stop();

 private:
  DevServer() = default;

  std::string url_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ScenarioHolder> scenario_;
  std::unique_ptr<Faults> faults_;
  std::unique_ptr<RequestJournal> journal_;
  std::unique_ptr<Presigner> presigner_;
  std::unique_ptr<ObjectStorage> objects_;
  std::unique_ptr<httplib::Server> http_;
  std::unique_ptr<Context> ctx_;
  std::unique_ptr<Router> router_;

  std::mutex run_mutex_;
  bool stop_requested_ = false;  // under run_mutex_
  bool run_started_ = false;     // under run_mutex_
  std::atomic<bool> run_returned_{false};
};

}  // namespace quorvel::devserver
