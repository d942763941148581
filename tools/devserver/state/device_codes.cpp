#include "state/device_codes.hpp"

#include <openssl/rand.h>

#include <cctype>
#include <cstdlib>

#include "state/crypto.hpp"

namespace quorvel::devserver {
namespace {

// Consonants only: no vowels to spell words, no digits to confuse with letters.
constexpr char kUserCodeAlphabet[] = "BCDFGHJKLMNPQRSTVWXZ";
constexpr std::size_t kAlphabetSize = sizeof(kUserCodeAlphabet) - 1;
// Polls this much earlier than the interval are still taken as on time, so
// ordinary timer jitter on the agent's side is not punished.
constexpr std::int64_t kPollSlackMs = 250;

std::string random_user_code() {
  unsigned char raw[8];
  if (RAND_bytes(raw, sizeof raw) != 1) std::abort();
  std::string code;
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code.push_back('-');
    code.push_back(kUserCodeAlphabet[raw[i] % kAlphabetSize]);
  }
  return code;
}

}  // namespace

std::optional<std::string> normalize_user_code(const std::string& typed) {
  std::string letters;
  for (char c : typed) {
    if (c == '-' || std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    letters.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (letters.size() != 8) return std::nullopt;
  return letters.substr(0, 4) + "-" + letters.substr(4);
}

db::StoreResult<NewDeviceCode> create_device_code(db::Connection& conn,
                                                  const DeviceRegistration& reg,
                                                  std::int64_t expires_in_s,
                                                  std::int64_t interval_s, std::int64_t now_ms) {
  NewDeviceCode code;
  code.device_code = "qdc_" + random_token(32);
  // A clash with a live user code is unlikely but cheap to rule out.
  for (int attempt = 0; attempt < 8; ++attempt) {
    code.user_code = random_user_code();
    auto done = conn.execute(
        "INSERT OR IGNORE INTO device_codes (device_code_hash, user_code, registration_json, "
        "expires_at_ms, interval_s, last_poll_ms, status, user_id) "
        "VALUES (?1, ?2, ?3, ?4, ?5, NULL, 'PENDING', NULL)",
        sha256_hex(code.device_code), code.user_code, registration_json(reg).dump(),
        now_ms + expires_in_s * 1000, interval_s);
    if (!done) return Err{std::move(done).error()};
    if (*done == 1) return code;
  }
  return Err{db::StoreError{"could not find a free user code"}};
}

db::StoreResult<PollResult> poll_device_code(db::Connection& conn, const std::string& device_code,
                                             std::int64_t now_ms) {
  const std::string hash = sha256_hex(device_code);
  auto row = conn.query_row(
      "SELECT status, expires_at_ms, interval_s, last_poll_ms, user_id, registration_json "
      "FROM device_codes WHERE device_code_hash = ?1",
      hash);
  if (!row) return Err{std::move(row).error()};
  PollResult out;
  if (!*row) return out;
  const db::Row& r = **row;
  const std::string status = r.text_at(0).value_or("");
  const std::int64_t interval_s = r.int64_at(2);
  out.interval_s = interval_s;
  const auto last_poll = r.optional_int64_at(3);

  auto touched = conn.execute(
      "UPDATE device_codes SET last_poll_ms = ?2 WHERE device_code_hash = ?1", hash, now_ms);
  if (!touched) return Err{std::move(touched).error()};

  if (status == "USED") {
    out.state = PollState::Used;
  } else if (status == "DENIED") {
    out.state = PollState::Denied;
  } else if (status == "APPROVED") {
    auto used =
        conn.execute("UPDATE device_codes SET status = 'USED' WHERE device_code_hash = ?1", hash);
    if (!used) return Err{std::move(used).error()};
    out.state = PollState::Approved;
    out.user_id = r.text_at(4).value_or("");
    out.registration = registration_from_json(
        Json::parse(r.text_at(5).value_or("{}"), nullptr, /*allow_exceptions=*/false));
  } else if (r.int64_at(1) <= now_ms) {
    out.state = PollState::Expired;
  } else if (last_poll && now_ms - *last_poll < interval_s * 1000 - kPollSlackMs) {
    auto slower = conn.execute(
        "UPDATE device_codes SET interval_s = interval_s + 5 WHERE device_code_hash = ?1", hash);
    if (!slower) return Err{std::move(slower).error()};
    out.state = PollState::SlowDown;
    out.interval_s = interval_s + 5;
  } else {
    out.state = PollState::Pending;
  }
  return out;
}

db::StoreResult<DecisionResult> decide_user_code(db::Connection& conn, const std::string& user_code,
                                                 Decision decision, const std::string& user_id,
                                                 std::int64_t now_ms) {
  const auto code = normalize_user_code(user_code);
  if (!code) return DecisionResult::Unknown;
  auto row =
      conn.query_row("SELECT status, expires_at_ms FROM device_codes WHERE user_code = ?1", *code);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return DecisionResult::Unknown;
  if ((*row)->text_at(0).value_or("") != "PENDING") return DecisionResult::AlreadyDecided;
  if ((*row)->int64_at(1) <= now_ms) return DecisionResult::Expired;
  auto done = conn.execute(
      "UPDATE device_codes SET status = ?2, user_id = ?3 WHERE user_code = ?1", *code,
      decision == Decision::Approve ? "APPROVED" : "DENIED",
      decision == Decision::Approve ? std::optional<std::string>(user_id) : std::nullopt);
  if (!done) return Err{std::move(done).error()};
  return DecisionResult::Done;
}

}  // namespace quorvel::devserver
