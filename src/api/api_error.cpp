#include "api/api_error.hpp"

namespace quorvel::api {

std::string ApiError::text() const {
  switch (kind) {
    case Kind::Network: return "network: " + message;
    case Kind::Unauthorized: return "session expired";
    case Kind::Server: return std::to_string(status) + ": " + code + " \u2014 " + message;
    case Kind::BadResponse: return "unexpected response: " + message;
  }
  return message;
}


}  // namespace quorvel::api
