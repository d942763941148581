#pragma once
// A request and its answer as route handlers see them: thin views over the
// HTTP server's own types, so that only the files running the listener
// compile its header (and OpenSSL's with it).
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quorvel::devserver {

class Request {
 public:
  explicit Request(const httplib::Request& native) : native_(&native) {}

  const std::string& method() const;
  const std::string& path() const;
  const std::string& target() const;  // the path and query as sent
  const std::string& body() const;
  // The n-th capture of the route's pattern; empty when there is none.
  std::string match(std::size_t n) const;
  // The first value of a header (names compare case-insensitively), or empty.
  std::string header(const std::string& name) const;
  void for_each_header(const std::function<void(const std::string&, const std::string&)>& f) const;
  bool has_param(const std::string& name) const;
  std::string param(const std::string& name) const;  // empty when absent
  const std::multimap<std::string, std::string>& params() const;

  const httplib::Request& native() const { return *native_; }

 private:
  const httplib::Request* native_;
};

class Response {
 public:
  explicit Response(httplib::Response& native) : native_(&native) {}

  void set_status(int status);
  int status() const;
  void set_content(const std::string& body, const char* content_type);
  void set_header(const std::string& name, const std::string& value);

 private:
  httplib::Response* native_;
};

}  // namespace quorvel::devserver
