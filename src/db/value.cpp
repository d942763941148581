#include "db/value.hpp"

#include <cmath>

namespace quorvel::db {

bool Row::null_at(std::size_t col) const {
  return std::holds_alternative<std::monostate>(values.at(col));
}

std::int64_t Row::int64_at(std::size_t col) const { return optional_int64_at(col).value_or(0); }

std::optional<std::int64_t> Row::optional_int64_at(std::size_t col) const {
  const Value& v = values.at(col);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    // Out-of-range reals would be undefined behaviour to convert.
    if (!(std::fabs(*d) < 9.2e18)) return 0;
    return static_cast<std::int64_t>(std::trunc(*d));
  }
  if (std::holds_alternative<std::string>(v)) return 0;
  return std::nullopt;
}

std::optional<std::string> Row::text_at(std::size_t col) const {
  const Value& v = values.at(col);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return std::nullopt;
}

}  // namespace quorvel::db
