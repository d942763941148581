#include "router.hpp"

#include <exception>

#include "connection_drop.hpp"
#include "faults.hpp"
#include "http_util.hpp"
#include "request_journal.hpp"
#include "server_log.hpp"

namespace quorvel::devserver {
namespace {

void answer_fault(const FaultRule& fault, httplib::Response& res) {
  res.status = *fault.status;
  if (fault.body.is_string()) {
    res.set_content(fault.body.get<std::string>(), "text/plain");
  } else if (!fault.body.is_null()) {
    res.set_content(fault.body.dump(), "application/json");
  }
}

}  // namespace

Handler Router::wrap(Handler h, Observed o) {
  return [this, h = std::move(h), o](const httplib::Request& req, httplib::Response& res) {
    if (o == Observed::Yes) {
      journal_.record(req);
      if (auto fault = faults_.take(req.method, req.path)) {
        if (fault->delay_ms > 0) faults_.delay(fault->delay_ms);
        if (fault->drop) {
          if (!drop_connection(req)) logger().warn("could not find the connection to drop");
          res.status = 500;
          return;
        }
        if (fault->status) {
          answer_fault(*fault, res);
          return;
        }
      }
    }
    try {
      h(req, res);
    } catch (const std::exception& e) {
      // A handler bug must not take the worker thread down with it.
      logger().error("{} {} failed: {}", req.method, req.path, e.what());
      send_error(res, 500, "INTERNAL", "The server could not complete the request.");
    }
  };
}

void Router::get(const std::string& p, Handler h, Observed o) {
  server_.Get(p, wrap(std::move(h), o));
}
void Router::post(const std::string& p, Handler h, Observed o) {
  server_.Post(p, wrap(std::move(h), o));
}
void Router::put(const std::string& p, Handler h, Observed o) {
  server_.Put(p, wrap(std::move(h), o));
}
void Router::del(const std::string& p, Handler h, Observed o) {
  server_.Delete(p, wrap(std::move(h), o));
}

void Router::add_fallback() {
  auto not_found = [](const httplib::Request&, httplib::Response& res) {
    send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  };
  get(".*", not_found);
  post(".*", not_found);
  put(".*", not_found);
  del(".*", not_found);
  server_.Patch(".*", wrap(not_found, Observed::Yes));
}

}  // namespace quorvel::devserver
