#pragma once
// Registers handlers with httplib. Requests to the API, the storage and the
// pages pass the journal and the injected faults first; admin requests pass neither.
#include <functional>
#include <string>

#include "http_exchange.hpp"

namespace httplib {
class Server;
}

namespace quorvel::devserver {

class Faults;
class RequestJournal;

using Handler = std::function<void(const Request&, Response&)>;

enum class Observed { Yes, No };

class Router {
 public:
  Router(httplib::Server& server, Faults& faults, RequestJournal& journal)
      : server_(server), faults_(faults), journal_(journal) {}

  void get(const std::string& pattern, Handler h, Observed o = Observed::Yes);
  void post(const std::string& pattern, Handler h, Observed o = Observed::Yes);
  void put(const std::string& pattern, Handler h, Observed o = Observed::Yes);
  void del(const std::string& pattern, Handler h, Observed o = Observed::Yes);

  // Answers 404 in the error form for every path nothing else took; register last.
  void add_fallback();

 private:
  void add(const char* method, const std::string& pattern, Handler h, Observed o);

  httplib::Server& server_;
  Faults& faults_;
  RequestJournal& journal_;
};

}  // namespace quorvel::devserver
