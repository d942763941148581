#include "db/capture_skips.hpp"

#include <algorithm>

#include "db/transaction.hpp"
#include "util/json.hpp"

namespace quorvel::db {
namespace {

constexpr std::int64_t kMaxCount = 1000;

bool known_reason(const std::string& reason) {
  return reason == kSkipPrivateApp || reason == kSkipStorageGuard || reason == kSkipBreak;
}

// The element's count within 1..1000, none when it has no usable count.
std::optional<std::int64_t> usable_count(const Json& count) {
  if (!count.is_number_integer()) return std::nullopt;
  if (count.is_number_unsigned()) {
    const std::uint64_t n = count.get<std::uint64_t>();
    if (n == 0) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(n, kMaxCount));
  }
  if (count.get<std::int64_t>() < 1) return std::nullopt;
  return std::min(count.get<std::int64_t>(), kMaxCount);
}

}  // namespace

Json readable_capture_skips(const std::optional<std::string>& stored) {
  Json out = Json::array();
  if (!stored) return out;
  const Json j = Json::parse(*stored, nullptr, false);
  if (!j.is_array()) return out;
  // Keep only well-formed elements, one per reason; one bad element should not cost the rest.
  for (const Json& e : j) {
    if (!e.is_object() || !e.contains("reason") || !e["reason"].is_string() || !e.contains("count")) continue;
    const std::string& reason = e["reason"].get_ref<const std::string&>();
    const auto count = usable_count(e["count"]);
    if (!count || !known_reason(reason)) continue;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const Json& k) { return k["reason"] == reason; });
    if (!seen) out.push_back(Json{{"reason", reason}, {"count", *count}});
  }
  return out;
}

std::string add_capture_skip(const std::optional<std::string>& stored, std::string_view reason) {
  Json skips = readable_capture_skips(stored);
  auto it = std::find_if(skips.begin(), skips.end(),
                         [&](const Json& e) { return e["reason"].get_ref<const std::string&>() == reason; });
  if (it == skips.end()) {
    skips.push_back(Json{{"reason", std::string(reason)}, {"count", 1}});
  } else {
    // Capped before the increment: a damaged row may hold the largest count there is.
    (*it)["count"] = std::min<std::int64_t>((*it)["count"].get<std::int64_t>(), kMaxCount - 1) + 1;
  }
  return skips.dump();
}

StoreResult<Unit> record_capture_skip(Connection& conn, const std::string& interval_id, std::string_view reason) {
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  auto row = conn.query_row(
      cached("SELECT capture_skips_json FROM local_intervals WHERE interval_id = ?1 AND synced = 0"), interval_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return ok_unit;
  const std::string skips = add_capture_skip((*row)->text_at(0), reason);
  if (auto w = conn.execute(cached("UPDATE local_intervals SET capture_skips_json = ?2 WHERE interval_id = ?1"),
                            interval_id, skips);
      !w) {
    return Err{std::move(w).error()};
  }
  return tx->commit();
}

}  // namespace quorvel::db
