#include "capture/portal_file.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "capture/image_file.hpp"

namespace quorvel::capture {
namespace {

// Appended piece by piece: GCC 12 misreads chained operator+ here (-Warray-bounds).
std::string refusal(std::string_view what, std::string_view detail) {
  std::string text = "the screenshot portal answered with ";
  text.append(what).append(": ").append(detail);
  return text;
}

std::string unreadable(const std::filesystem::path& path, std::string_view why) {
  std::string text = "cannot read ";
  text.append(path.string()).append(": ").append(why);
  return text;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<std::filesystem::path, std::string> local_path(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  const bool is_file = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0;
  g_free(scheme);
  if (!is_file) return Err{refusal("a location that is not a local file", uri)};
  // Decodes the percent escapes. A file on another host is not ours to read.
  gchar* host = nullptr;
  gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const bool other_host = host != nullptr && g_ascii_strcasecmp(host, "localhost") != 0;
  g_free(host);
  if (!file || other_host) {
    g_free(file);
    return Err{refusal("an unreadable location", uri)};
  }
  std::filesystem::path path(file);
  g_free(file);
  if (!path.is_absolute() || !path.has_filename()) {
    return Err{refusal("an unreadable location", uri)};
  }
  return path;
}

}  // namespace

Result<RgbaImage, std::string> take_portal_image(const std::string& uri) {
  auto path = local_path(uri);
  if (!path) return Err{std::move(path).error()};
  const Fd dir(::open(path->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Err{unreadable(*path, std::strerror(errno))};
  const std::string name = path->filename().string();
  // Opened without following a link, and checked on the open file, so what
  // is read is what was checked.
  const Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const bool missing = file.get() < 0 && errno == ENOENT;
    if (missing) return Err{unreadable(*path, std::strerror(ENOENT))};
    return Err{refusal("something that is not a regular file", path->string())};
  }
  auto image = load_image_file("/proc/self/fd/" + std::to_string(file.get()));
  if (!image) return Err{unreadable(*path, image.error())};
  // A full-resolution copy of the screen that we asked for: once read it
  // must not linger on disk. Only the very file that was read goes, and only
  // when it was an image: anything else is not the screenshot we asked for.
  struct stat named {};
  if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlinkat(dir.get(), name.c_str(), 0);
  }
  return image;
}

}  // namespace quorvel::capture
