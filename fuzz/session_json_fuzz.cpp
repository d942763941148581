// The sign-in answers (login, registration, "/auth/me") and the session
// record, from a 200 answer through the agent's client to its readers: every
// accepted record reads back to itself from the form the agent writes, and
// the user of a registration is the user of "/auth/me" on the same body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "answer_check.hpp"
#include "engine/account/account_records.hpp"
#include "engine/state/session.hpp"
#include "fake_transport.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  fuzz::set_answer(200, body);
  const api::ApiClient anonymous("https://tracker.example", std::nullopt);
  const api::ApiResult answer = anonymous.send("POST", "/auth/login", Json{{"email", "a@b.c"}});
  fuzz::check_answer(answer, 200, body);

  const auto auth = api::parse_answer<engine::AuthResponse>(answer, engine::parse_auth_response);
  fuzz::check_read(answer, auth);
  const auto device = api::parse_answer<engine::DeviceTokenResponse>(answer, engine::parse_device_token_response);
  fuzz::check_read(answer, device);
  const auto me = api::parse_answer<engine::AuthUser>(answer, engine::parse_me_response);
  fuzz::check_read(answer, me);
  if (!answer) return 0;
  const Json& j = *answer;

  if (auth) {
    require(me && *me == auth->user, "a login's user reads as the same user as \"/auth/me\"");
    require(auth->token == j["token"].get<std::string>(), "the token is the one sent");
  }
  if (device) require(me && *me == device->user, "a registration's user reads as \"/auth/me\" does");
  if (me) {
    const auto again = engine::parse_auth_user(engine::to_json(*me));
    require(again && *again == *me, "a user reads back from the form the agent writes");
  }

  if (const auto session = engine::parse_session(j)) {
    const auto again = engine::parse_session(engine::to_json(*session));
    require(again && *again == *session, "a session reads back from the form the agent writes");
  }
  return 0;
}
