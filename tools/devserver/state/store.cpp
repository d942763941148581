#include "state/store.hpp"

#include <system_error>

#include "state/schema.hpp"

namespace quorvel::devserver {

db::StoreResult<std::unique_ptr<Store>> Store::open(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return Err{db::StoreError{"cannot create " + data_dir.string() + ": " + ec.message()}};
  auto conn = db::Connection::open(data_dir / "devserver.sqlite3");
  if (!conn) return Err{std::move(conn).error()};
  auto schema = apply_schema(*conn);
  if (!schema) return Err{std::move(schema).error()};
  return std::unique_ptr<Store>(new Store(data_dir, std::move(conn).value()));
}

}  // namespace quorvel::devserver
