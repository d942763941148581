#include "apps/usage_list.hpp"

#include <algorithm>
#include <map>

#include "util/bounded_numbers.hpp"
#include "util/json.hpp"

namespace quorvel::apps {
namespace {

constexpr std::size_t kMaxElements = 40;
constexpr std::int64_t kSlot = 600;

void sort_list(std::vector<IntervalAppUsage>& list) {
  std::stable_sort(list.begin(), list.end(), [](const IntervalAppUsage& a, const IntervalAppUsage& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.app_name < b.app_name;
  });
}

std::vector<IntervalAppUsage> merge_equal_names(std::vector<IntervalAppUsage> list) {
  std::vector<IntervalAppUsage> merged;
  std::map<std::string, std::size_t> index;
  for (auto& e : list) {
    auto [it, fresh] = index.try_emplace(e.app_name, merged.size());
    if (fresh) {
      merged.push_back(std::move(e));
      continue;
    }
    IntervalAppUsage& m = merged[it->second];
    m.seconds += e.seconds;
    m.sessions += e.sessions;
    if (!m.window_title) m.window_title = std::move(e.window_title);
  }
  return merged;
}

void fold_tail_into_other(std::vector<IntervalAppUsage>& list) {
  if (list.size() <= kMaxElements) return;
  std::vector<IntervalAppUsage> kept(list.begin(), list.begin() + (kMaxElements - 1));
  IntervalAppUsage other{"Other", 0, 0, std::nullopt};
  if (auto it = std::find_if(kept.begin(), kept.end(), [](const auto& e) { return e.app_name == "Other"; });
      it != kept.end()) {
    other.seconds = it->seconds;
    other.sessions = it->sessions;
    kept.erase(it);
  }
  for (std::size_t i = kMaxElements - 1; i < list.size(); ++i) {
    other.seconds += list[i].seconds;
    other.sessions += list[i].sessions;
  }
  kept.push_back(std::move(other));
  list = std::move(kept);
  sort_list(list);
}

void trim_to_cap(std::vector<IntervalAppUsage>& list, std::int64_t cap) {
  for (;;) {
    std::int64_t sum = 0;
    for (const auto& e : list) sum += e.seconds;
    const std::int64_t excess = sum - cap;
    if (excess <= 0 || list.empty()) return;
    // The largest element pays first; among equals the last in order.
    std::size_t largest = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].seconds >= list[largest].seconds) largest = i;
    }
    list[largest].seconds -= std::min(std::max<std::int64_t>(list[largest].seconds - 1, 1), excess);
    std::erase_if(list, [](const IntervalAppUsage& e) { return e.seconds <= 0; });
  }
}

}  // namespace

std::vector<IntervalAppUsage> fit_usage_list(std::vector<IntervalAppUsage> list, std::int64_t interval_seconds) {
  list = merge_equal_names(std::move(list));
  sort_list(list);
  fold_tail_into_other(list);
  trim_to_cap(list, std::clamp<std::int64_t>(interval_seconds, 0, kSlot));
  for (auto& e : list) {
    e.seconds = std::min(e.seconds, kSlot);
    e.sessions = std::clamp<std::int64_t>(e.sessions, 1, kSlot);
  }
  sort_list(list);
  return list;
}

std::optional<std::string> usage_json(const std::vector<IntervalAppUsage>& list) {
  if (list.empty()) return std::nullopt;
  Json array = Json::array();
  for (const auto& e : list) {
    Json j = Json::object();
    j["appName"] = e.app_name;
    j["seconds"] = e.seconds;
    j["sessions"] = e.sessions;
    // Left out, not null, when there is no title.
    if (e.window_title) j["windowTitle"] = *e.window_title;
    array.push_back(std::move(j));
  }
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<IntervalAppUsage>> parse_usage_json(std::string_view json) {
  const Json array = Json::parse(json, nullptr, false);
  if (!array.is_array()) return std::nullopt;
  std::vector<IntervalAppUsage> list;
  for (const Json& j : array) {
    if (!j.is_object()) return std::nullopt;
    const auto name = j.find("appName");
    const auto seconds = j.find("seconds");
    if (name == j.end() || !name->is_string() || seconds == j.end() || !seconds->is_number_integer()) {
      return std::nullopt;
    }
    // A damaged row may hold any 64-bit number; merging and fitting add them up.
    IntervalAppUsage e{name->get<std::string>(), util::bounded_duration(seconds->get<std::int64_t>()), 1,
                       std::nullopt};
    if (const auto s = j.find("sessions"); s != j.end() && s->is_number_integer()) {
      e.sessions = util::bounded_count(s->get<std::int64_t>());
    }
    if (const auto t = j.find("windowTitle"); t != j.end() && t->is_string()) e.window_title = t->get<std::string>();
    list.push_back(std::move(e));
  }
  return list;
}

}  // namespace quorvel::apps
