#pragma once
// Every request the API and the storage received, in order of arrival, for
// tests to inspect. Authorization values are never kept, only their presence.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "util/json.hpp"

#include "http_exchange.hpp"

namespace quorvel::devserver {

class RequestJournal {
 public:
  void record(const Request& req);
  Json list() const;
  void clear();

 private:
  // Bounded so a long demo session cannot grow the process without end.
  static constexpr std::size_t kMaxEntries = 5000;

  mutable std::mutex mutex_;
  std::int64_t next_seq_ = 1;
  std::deque<Json> entries_;
};

}  // namespace quorvel::devserver
