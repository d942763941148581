#include "state/request_journal.hpp"

#include "http_exchange.hpp"

#include <cctype>

#include "server_clock.hpp"

namespace quorvel::devserver {
namespace {

bool iequals(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return i == a.size() && b[i] == '\0';
}

// httplib adds the peer's and our own address as pseudo-headers.
bool is_pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

Json body_json(const Request& req) {
  if (req.body().empty()) return nullptr;
  const std::string type = req.header("Content-Type");
  if (type.rfind("application/json", 0) == 0) {
    Json parsed = Json::parse(req.body(), nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  if (type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
      type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    return req.body();
  }
  // Image bytes and other binary bodies are shown by their size alone.
  return nullptr;
}

}  // namespace

void RequestJournal::record(const Request& req) {
  Json headers = Json::object();
  bool authorization = false;
  req.for_each_header([&](const std::string& name, const std::string& value) {
    if (is_pseudo_header(name)) return;
    if (iequals(name, "Authorization")) {
      authorization = true;
      return;
    }
    headers[name] = value;
  });
  const auto q = req.target().find('?');
  Json e;
  e["seq"] = 0;  // numbered under the lock, so the order is the order of arrival
  e["method"] = req.method();
  e["path"] = req.path();
  e["query"] = q == std::string::npos ? Json() : Json(req.target().substr(q + 1));
  e["receivedAt"] = rfc3339(now_ms());
  e["authorization"] = authorization;
  e["headers"] = std::move(headers);
  e["bodySize"] = req.body().size();
  e["body"] = body_json(req);

  std::lock_guard lock(mutex_);
  e["seq"] = next_seq_++;
  entries_.push_back(std::move(e));
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

Json RequestJournal::list() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& e : entries_) out.push_back(e);
  return out;
}

void RequestJournal::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace quorvel::devserver
