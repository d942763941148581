#pragma once
// Site rows have no foreign key to their interval, so whoever deletes
// intervals deletes their site rows explicitly, with the same condition.
#include <optional>
#include <string_view>

#include "db/connection.hpp"

namespace quorvel::db {

// Deletes the site rows of the intervals matching `condition` (SQL over
// local_intervals, with at most the one parameter ?1); yields rows deleted.
StoreResult<int> delete_interval_sites(Connection& conn, std::string_view condition,
                                       const std::optional<Value>& param = {});

}  // namespace quorvel::db
