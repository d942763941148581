#include "capture/wayland_shm_buffer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace quorvel::capture {

Result<std::unique_ptr<ShmBuffer>, std::string> ShmBuffer::create(wl_shm* shm, std::uint32_t format,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t stride) {
  const std::uint64_t size = std::uint64_t{stride} * height;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (size == 0 || size > kMax || width > kMax || height > kMax || stride > kMax) {
    return Err{"the compositor asked for a frame buffer of " + std::to_string(width) + "x" + std::to_string(height) +
               " with stride " + std::to_string(stride)};
  }
  std::unique_ptr<ShmBuffer> b(new ShmBuffer());
  b->fd_ = ::memfd_create("quorvel-screencopy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (b->fd_ < 0) return Err{std::string("cannot make shared memory for a frame: ") + std::strerror(errno)};
  if (::ftruncate(b->fd_, static_cast<off_t>(size)) != 0) {
    return Err{std::string("cannot size shared memory for a frame: ") + std::strerror(errno)};
  }
  // The compositor cannot shrink it under us once it holds the descriptor.
  ::fcntl(b->fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, b->fd_, 0);
  if (mapped == MAP_FAILED) return Err{std::string("cannot map shared memory for a frame: ") + std::strerror(errno)};
  b->data_ = static_cast<std::uint8_t*>(mapped);
  b->size_ = static_cast<std::size_t>(size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, b->fd_, static_cast<std::int32_t>(size));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                         static_cast<std::int32_t>(stride), format);
  // The buffer keeps the pool's memory alive on both sides.
  wl_shm_pool_destroy(pool);
  return b;
}

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel::capture
