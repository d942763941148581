#include "update/release_download.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "util/log.hpp"
#include "util/version.hpp"

namespace quorvel::update {
namespace {

struct FileSink {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
  bool over = false;
  int write_errno = 0;
};

// Taking less than offered ends the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t n = size * count;
  if (n > sink->limit - sink->written) {
    sink->over = true;
    return 0;
  }
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      sink->write_errno = errno;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  sink->written += n;
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

std::string too_large(std::uint64_t limit) {
  return "the update is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

Result<std::uint64_t, std::string> download_to(const std::string& url, TemporaryFile& file,
                                               const api::HttpSettings& settings, std::uint64_t max_bytes) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return Err{std::string("could not create an HTTP handle")};
  CURL* c = curl.get();

  FileSink sink{.fd = file.fd(), .limit = max_bytes};
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
  // A large file on a slow line may take long; one that stops coming is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (settings.extra_ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, settings.extra_ca_file->c_str());

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t announced = -1;
  curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (status != 0 && (status < 200 || status > 299)) {
    return Err{"Download request failed with status: " + std::to_string(status)};
  }
  if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) return Err{too_large(max_bytes)};
  if (sink.write_errno != 0) {
    return Err{"write " + file.path().string() + ": " + std::strerror(sink.write_errno)};
  }
  if (rc != CURLE_OK) return Err{std::string(error[0] ? error : curl_easy_strerror(rc))};
  log::info(log::shell(), "downloaded the update: {} bytes (Content-Length {})", sink.written,
            announced >= 0 ? std::to_string(announced) : std::string("not given"));
  return sink.written;
}

}  // namespace quorvel::update
