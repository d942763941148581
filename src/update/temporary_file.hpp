#pragma once
// A file written piece by piece beside the one it will replace, then put in
// its place whole: the streaming counterpart of util/atomic_file.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace quorvel::update {

class TemporaryFile {
 public:
  // A fresh file in `target`'s folder, named after it with a random part and
  // util::kTemporarySuffix, so a sweep can tell it from a finished file.
  static Result<TemporaryFile, std::string> beside(const std::filesystem::path& target);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  // Closes and removes the file unless it was moved into place.
  ~TemporaryFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Sets `mode`, flushes the file to disk, renames it over `target` and
  // flushes the folder. On failure the temporary file is gone.
  Status<std::string> replace(const std::filesystem::path& target, mode_t mode);

 private:
  TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  void discard();

  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace quorvel::update
