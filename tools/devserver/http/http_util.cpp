#include "http/http_util.hpp"

#include "http_exchange.hpp"

#include "server_log.hpp"

namespace quorvel::devserver {

void send_json(Response& res, int status, const Json& body) {
  res.set_status(status);
  res.set_content(body.dump(), "application/json");
}

void send_error(Response& res, int status, std::string_view code, std::string_view message,
                Json details) {
  Json error;
  error["code"] = code;
  error["message"] = message;
  error["details"] = std::move(details);
  Json body;
  body["error"] = std::move(error);
  send_json(res, status, body);
}

void send_storage_error(Response& res, int status, const std::string& code,
                        const std::string& message) {
  res.set_status(status);
  res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                      "</Code><Message>" + message + "</Message></Error>",
                  "application/xml");
}

void send_store_error(Response& res, const db::StoreError& error) {
  log::error(logger(), "database failure: {}", error.message);
  send_error(res, 500, "INTERNAL", "The server could not complete the request.");
}

std::optional<Json> read_json_object(const Request& req, Response& res) {
  const std::string type = req.header("Content-Type");
  if (type.rfind("application/json", 0) != 0) {
    send_error(res, 415, "UNSUPPORTED_MEDIA_TYPE", "The request body must be application/json.");
    return std::nullopt;
  }
  Json body = Json::parse(req.body(), nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) {
    send_error(res, 400, "BAD_REQUEST", "The request body is not valid JSON.");
    return std::nullopt;
  }
  if (!body.is_object()) {
    send_error(res, 400, "BAD_REQUEST", "The request body must be a JSON object.");
    return std::nullopt;
  }
  return body;
}

std::string bearer_token(const Request& req) {
  const std::string value = req.header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (value.size() <= kPrefix.size() || value.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return value.substr(kPrefix.size());
}

}  // namespace quorvel::devserver
