#pragma once
// Answers in the API's forms: JSON records and the error body
// {"error": {"code", "message", "details"}}.
#include <optional>
#include <string>
#include <string_view>

#include "db/store_error.hpp"
#include "util/json.hpp"

#include "http_exchange.hpp"

namespace quorvel::devserver {

void send_json(Response& res, int status, const Json& body);
void send_error(Response& res, int status, std::string_view code, std::string_view message,
                Json details = nullptr);
// The object storage's form: S3's XML <Error> document.
void send_storage_error(Response& res, int status, const std::string& code,
                        const std::string& message);
// A failure of our own database: logged, answered as 500 "INTERNAL".
void send_store_error(Response& res, const db::StoreError& error);

// The request body as a JSON object. Otherwise answers 415 (not JSON) or
// 400 (not parseable, not an object) and returns nullopt.
std::optional<Json> read_json_object(const Request& req, Response& res);

// The token of an "Authorization: Bearer ..." header, or empty.
std::string bearer_token(const Request& req);

}  // namespace quorvel::devserver
