#include "db/interval_sites.hpp"

#include <string>

namespace quorvel::db {

StoreResult<int> delete_interval_sites(Connection& conn, std::string_view condition,
                                       const std::optional<Value>& param) {
  std::string sql =
      "DELETE FROM local_interval_sites WHERE interval_id IN (SELECT interval_id FROM "
      "local_intervals WHERE ";
  sql += condition;
  sql += ")";
  if (param) return conn.execute(sql, *param);
  return conn.execute(sql);
}

}  // namespace quorvel::db
