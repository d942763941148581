#include "update/temporary_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "util/atomic_file.hpp"

namespace quorvel::update {
namespace {

std::string errno_text(std::string_view step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

Result<TemporaryFile, std::string> TemporaryFile::beside(const std::filesystem::path& target) {
  std::string name = target.string() + ".XXXXXX";
  name += util::kTemporarySuffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = ::mkostemps(buffer.data(), static_cast<int>(util::kTemporarySuffix.size()), O_CLOEXEC);
  if (fd < 0) return Err{errno_text("create", name)};
  return TemporaryFile(fd, std::filesystem::path(buffer.data()));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

TemporaryFile::~TemporaryFile() { discard(); }

void TemporaryFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
  fd_ = -1;
  path_.clear();
}

Status<std::string> TemporaryFile::replace(const std::filesystem::path& target, mode_t mode) {
  Status<std::string> done = ok_unit;
  if (fd_ < 0) done = Err{std::string("the temporary file is closed")};
  if (done && ::fchmod(fd_, mode) != 0) done = Err{errno_text("chmod", path_)};
  if (done && ::fsync(fd_) != 0) done = Err{errno_text("fsync", path_)};
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && done) done = Err{errno_text("close", path_)};
    fd_ = -1;
  }
  if (done && ::rename(path_.c_str(), target.c_str()) != 0) done = Err{errno_text("rename", target)};
  if (!done) {
    discard();
    return done;
  }
  path_.clear();
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  return util::sync_folder(dir);
}

}  // namespace quorvel::update
