// The browser sign-in's answers: the pair of codes from the authorise call,
// and one token poll with any status, through the agent's anonymous client,
// the token reader and classify_poll. The first byte picks the status, the
// rest is the body.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "answer_check.hpp"
#include "engine/sign_in/device_link_records.hpp"
#include "fake_transport.hpp"

namespace {

using namespace quorvel;
using fuzz::require;
using Kind = engine::PollOutcome::Kind;

constexpr long kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 409, 410, 422, 428, 429, 500, 502, 503, 302};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const long status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::set_answer(status, body);
  const api::ApiClient anonymous("https://tracker.example", std::nullopt);

  const api::ApiResult authorize = anonymous.send("POST", "/agent/devices/authorize", Json::object());
  fuzz::check_answer(authorize, status, body);
  const auto codes =
      api::parse_answer<engine::DeviceAuthorizeResponse>(authorize, engine::parse_device_authorize_response);
  fuzz::check_read(authorize, codes);

  const api::ApiResult poll = anonymous.send("POST", "/agent/devices/token", Json{{"deviceCode", "d"}});
  const auto tokens = api::parse_answer<engine::DeviceTokenResponse>(poll, engine::parse_device_token_response);
  fuzz::check_read(poll, tokens);
  const engine::PollOutcome outcome = engine::classify_poll(tokens);
  require((outcome.kind == Kind::Approved) == tokens.ok() && outcome.tokens.has_value() == tokens.ok(),
          "approved exactly when the tokens were read, and then with them");
  if (status >= 200 && status <= 299) {
    require(outcome.kind == Kind::Approved || outcome.kind == Kind::Failed, "a 2xx answer approves or fails");
  }
  switch (status) {
    case 428: require(outcome.kind == Kind::Pending, "428 is pending"); break;
    case 429: require(outcome.kind == Kind::SlowDown, "429 is slow down"); break;
    case 403: require(outcome.kind == Kind::Denied, "403 is denied"); break;
    case 400:
    case 404:
    case 410: require(outcome.kind == Kind::Expired, "400, 404 and 410 are expired"); break;
    default:
      if (status >= 500) require(outcome.kind == Kind::Pending, "a server in trouble is waited out");
      break;
  }
  if (outcome.kind == Kind::Failed) require(fuzz::valid_utf8(outcome.text), "a failure shown is valid UTF-8");
  return 0;
}
