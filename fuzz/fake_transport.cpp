// Stands in for the libcurl exchange at link time, so ApiClient runs as it
// does in the agent with no socket in the way.
#include "fake_transport.hpp"

#include "api/http_transport.hpp"

namespace quorvel {
namespace {

long g_status = 200;
std::string g_body;
std::size_t g_exchanges = 0;

}  // namespace

void fuzz::set_answer(long status, std::string_view body) {
  g_status = status;
  g_body.assign(body);
  g_exchanges = 0;
}

std::size_t fuzz::exchanges() { return g_exchanges; }

Result<api::HttpResponse, std::string> api::perform_http(const HttpRequest&, const HttpSettings&,
                                                          const std::string&) {
  ++g_exchanges;
  return api::HttpResponse{g_status, g_body, false};
}

}  // namespace quorvel
