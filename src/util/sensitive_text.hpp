#pragma once
// A secret on its way somewhere (a bearer header, a password): formatting it,
// as a log line would, prints a placeholder. Only reveal() gives the text, at
// the one place that sends it.
#include <spdlog/fmt/fmt.h>

#include <string>
#include <utility>

namespace quorvel::util {

class SensitiveText {
 public:
  explicit SensitiveText(std::string text) : text_(std::move(text)) {}
  const std::string& reveal() const { return text_; }

 private:
  std::string text_;
};

inline constexpr const char* kRedacted = "[redacted]";

}  // namespace quorvel::util

template <>
struct fmt::formatter<quorvel::util::SensitiveText> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(const quorvel::util::SensitiveText&, FormatContext& ctx) const {
    return fmt::formatter<fmt::string_view>::format(quorvel::util::kRedacted, ctx);
  }
};
