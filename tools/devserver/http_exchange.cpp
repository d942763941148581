#include "http_exchange.hpp"

#include <httplib.h>

namespace quorvel::devserver {

const std::string& Request::method() const { return native_->method; }
const std::string& Request::path() const { return native_->path; }
const std::string& Request::target() const { return native_->target; }
const std::string& Request::body() const { return native_->body; }

std::string Request::match(std::size_t n) const {
  return n < native_->matches.size() ? native_->matches[n].str() : std::string();
}

std::string Request::header(const std::string& name) const {
  return native_->get_header_value(name);
}

void Request::for_each_header(
    const std::function<void(const std::string&, const std::string&)>& f) const {
  for (const auto& [name, value] : native_->headers) f(name, value);
}

bool Request::has_param(const std::string& name) const { return native_->has_param(name); }

std::string Request::param(const std::string& name) const {
  return native_->get_param_value(name);
}

const std::multimap<std::string, std::string>& Request::params() const { return native_->params; }

void Response::set_status(int status) { native_->status = status; }
int Response::status() const { return native_->status; }

void Response::set_content(const std::string& body, const char* content_type) {
  native_->set_content(body, content_type);
}

void Response::set_header(const std::string& name, const std::string& value) {
  native_->set_header(name, value);
}

}  // namespace quorvel::devserver
