#include "engine/account/server_url.hpp"

#include "api/api_client.hpp"

namespace quorvel::engine {

Result<std::string, engine::CommandError> check_server_url(std::string_view typed) {
  std::string base = api::normalize_api_base(typed);
  const std::string_view b = base;
  if (b.size() < 7 || !(b.starts_with("http://") || b.starts_with("https://"))) {
    return Err{engine::CommandError{"BAD_URL", "Server URL must start with http:// or https://", {}}};
  }
  return base;
}

}  // namespace quorvel::engine
