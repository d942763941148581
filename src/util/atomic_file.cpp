#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvel::util {
namespace {

constexpr std::string_view kRandomPart = ".XXXXXX";

std::string errno_text(std::string_view step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

Status<std::string> write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{errno_text("write", path)};
    }
    done += static_cast<std::size_t>(n);
  }
  return ok_unit;
}

Status<std::string> fill_and_close(int fd, std::span<const std::uint8_t> bytes, mode_t mode,
                                   const std::filesystem::path& temporary) {
  Status<std::string> done = ok_unit;
  // mkstemp makes the file 0600; the caller's mode is set before any byte lands.
  if (::fchmod(fd, mode) != 0) done = Err{errno_text("chmod", temporary)};
  if (done) done = write_all(fd, bytes, temporary);
  if (done && ::fsync(fd) != 0) done = Err{errno_text("fsync", temporary)};
  if (::close(fd) != 0 && done) done = Err{errno_text("close", temporary)};
  return done;
}

}  // namespace

Status<std::string> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                          mode_t mode) {
  std::string name = target.string();
  name += kRandomPart;
  name += kTemporarySuffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // O_EXCL is implied: a fresh name every time, never someone else's file.
  const int fd = ::mkostemps(buffer.data(), static_cast<int>(kTemporarySuffix.size()), O_CLOEXEC);
  if (fd < 0) return Err{errno_text("create", name)};
  const std::filesystem::path temporary(buffer.data());

  Status<std::string> done = fill_and_close(fd, bytes, mode, temporary);
  if (done && ::rename(temporary.c_str(), target.c_str()) != 0) done = Err{errno_text("rename", target)};
  if (!done) {
    ::unlink(temporary.c_str());
    return done;
  }
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  return sync_folder(dir);
}

Status<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view text, mode_t mode) {
  return write_file_atomically(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

Status<std::string> sync_folder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Err{errno_text("open", dir)};
  const bool synced = ::fsync(fd) == 0;
  const std::string text = synced ? std::string() : errno_text("fsync", dir);
  ::close(fd);
  if (!synced) return Err{text};
  return ok_unit;
}

}  // namespace quorvel::util
