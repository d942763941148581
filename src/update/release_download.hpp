#pragma once
// The new AppImage fetched straight to disk: it is too large to hold in memory
// the way the API's answers are.
#include <cstdint>
#include <string>

#include "api/http_transport.hpp"
#include "update/temporary_file.hpp"
#include "util/result.hpp"

namespace quorvel::update {

// Far above any AppImage of ours; a bigger answer is cut off.
inline constexpr std::uint64_t kMaxDownloadBytes = 512ull * 1024 * 1024;

// Writes the body of a GET of `url` into `file` and returns its size. Follows
// redirects (to a storage host, say). An unsuccessful status fails with
// "Download request failed with status: {}". `settings` gives the connect
// time-out and the trusted certificates; the transfer itself is given up only
// when it stalls.
Result<std::uint64_t, std::string> download_to(const std::string& url, TemporaryFile& file,
                                               const api::HttpSettings& settings,
                                               std::uint64_t max_bytes = kMaxDownloadBytes);

}  // namespace quorvel::update
