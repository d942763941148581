#include "http/router.hpp"

#include <httplib.h>

#include <exception>

#include "http/connection_drop.hpp"
#include "state/faults.hpp"
#include "http/gzip_body.hpp"
#include "http/http_util.hpp"
#include "state/request_journal.hpp"
#include "server_log.hpp"

namespace quorvel::devserver {
namespace {

void answer_fault(const FaultRule& fault, Response& res) {
  res.set_status(*fault.status);
  if (fault.body.is_null()) return;
  const bool text = fault.body.is_string();
  const std::string once = text ? fault.body.get<std::string>() : fault.body.dump();
  std::string body;
  body.reserve(once.size() * static_cast<std::size_t>(fault.repeat));
  for (int i = 0; i < fault.repeat; ++i) body += once;
  if (fault.gzip) {
    body = gzip(body);
    res.set_header("Content-Encoding", "gzip");
  }
  res.set_content(body, text ? "text/plain" : "application/json");
}

// True when the fault answered the request (or dropped it); a time-out only
// makes the answer late.
bool answer_random_fault(Faults& faults, const RandomFault& fault,
                         const httplib::Request& native_req, const Request& req, Response& res) {
  switch (fault.kind) {
    case RandomFaultKind::Status:
      if (req.path().starts_with("/storage/")) {
        const bool slow_down = fault.status == 503;
        send_storage_error(res, fault.status, slow_down ? "SlowDown" : "InternalError",
                           slow_down ? "Please reduce your request rate."
                                     : "We encountered an internal error.");
      } else {
        send_error(res, fault.status, fault.status == 503 ? "UNAVAILABLE" : "INTERNAL",
                   "The server could not complete the request.");
      }
      return true;
    case RandomFaultKind::Timeout:
      faults.delay(fault.delay_ms);
      return false;
    case RandomFaultKind::Drop:
      if (!drop_connection(native_req)) {
        log::warn(logger(), "could not find the connection to drop");
      }
      res.set_status(500);
      return true;
    case RandomFaultKind::TokenExpired:
      send_error(res, 401, "TOKEN_EXPIRED", "The access token has expired.");
      return true;
  }
  return false;
}

}  // namespace

void Router::add(const char* method, const std::string& pattern, Handler h, Observed o) {
  auto wrapped = [this, h = std::move(h), o](const httplib::Request& native_req,
                                              httplib::Response& native_res) {
    const Request req(native_req);
    Response res(native_res);
    if (o == Observed::Yes) journal_.record(req);
    // Answers go out uncompressed: httplib compresses with brotli at its
    // slowest quality, milliseconds per answer, which swamped every run of
    // many requests. The request object is httplib's own, not a constant.
    const_cast<httplib::Request&>(native_req).headers.erase("Accept-Encoding");
    if (o == Observed::Yes) {
      if (auto fault = faults_.take(req.method(), req.path())) {
        if (fault->delay_ms > 0) faults_.delay(fault->delay_ms);
        if (fault->hold) faults_.hold();
        if (fault->drop) {
          if (!drop_connection(native_req)) log::warn(logger(), "could not find the connection to drop");
          res.set_status(500);
          return;
        }
        if (fault->status) {
          answer_fault(*fault, res);
          return;
        }
      } else if (auto random = faults_.random().draw(req.path(), !bearer_token(req).empty())) {
        if (answer_random_fault(faults_, *random, native_req, req, res)) return;
      }
    }
    try {
      h(req, res);
    } catch (const std::exception& e) {
      // A handler bug must not take the worker thread down with it.
      log::error(logger(), "{} {} failed: {}", req.method(), req.path(), e.what());
      send_error(res, 500, "INTERNAL", "The server could not complete the request.");
    }
  };
  const std::string m = method;
  if (m == "GET") server_.Get(pattern, std::move(wrapped));
  if (m == "POST") server_.Post(pattern, std::move(wrapped));
  if (m == "PUT") server_.Put(pattern, std::move(wrapped));
  if (m == "DELETE") server_.Delete(pattern, std::move(wrapped));
  if (m == "PATCH") server_.Patch(pattern, std::move(wrapped));
}

void Router::get(const std::string& p, Handler h, Observed o) { add("GET", p, std::move(h), o); }
void Router::post(const std::string& p, Handler h, Observed o) { add("POST", p, std::move(h), o); }
void Router::put(const std::string& p, Handler h, Observed o) { add("PUT", p, std::move(h), o); }
void Router::del(const std::string& p, Handler h, Observed o) {
  add("DELETE", p, std::move(h), o);
}

void Router::add_fallback() {
  auto not_found = [](const Request&, Response& res) {
    send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  };
  for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    add(method, ".*", not_found, Observed::Yes);
  }
}

}  // namespace quorvel::devserver
