#pragma once
// One wl_buffer over anonymous shared memory (memfd) for the compositor to
// copy a frame into. The memory never has a name in the file system, and
// goes with this object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.hpp"

struct wl_buffer;
struct wl_shm;

namespace quorvel::capture {

class ShmBuffer {
 public:
  static Result<std::unique_ptr<ShmBuffer>, std::string> create(wl_shm* shm, std::uint32_t format,
                                                                std::uint32_t width, std::uint32_t height,
                                                                std::uint32_t stride);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* buffer() const { return buffer_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  ShmBuffer() = default;
  int fd_ = -1;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  wl_buffer* buffer_ = nullptr;
};

}  // namespace quorvel::capture
