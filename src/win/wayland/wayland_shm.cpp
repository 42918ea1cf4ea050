// Shared memory buffers: an anonymous file, mapped here and handed to the compositor's pool.
#include "win/wayland/wayland_shm.h"

#include <sys/mman.h>
#include <unistd.h>

namespace win::wayland {

namespace {
const wl_buffer_listener kBufferListener = {&ShmBuffer::Released};
}

// `data` is the pointer Make registered. The object lives on the heap, so moving its unique_ptr
// leaves that address good.
void ShmBuffer::Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, int width, int height, std::uint32_t format) {
  if (!shm || width <= 0 || height <= 0) return nullptr;
  std::size_t bytes = std::size_t(width) * height * 4;
  int fd = memfd_create("fennimaw-shm", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // A new memfd is empty, and touching mapped pages beyond its end would raise SIGBUS.
  if (ftruncate(fd, off_t(bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<ShmBuffer> b(new ShmBuffer);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, format);
  // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so neither
  // is needed from here on.
  wl_shm_pool_destroy(pool);
  close(fd);
  b->pixels_ = static_cast<std::uint32_t*>(map);
  b->bytes_ = bytes;
  b->width_ = width;
  b->height_ = height;
  wl_buffer_add_listener(b->buffer_, &kBufferListener, b.get());
  return b;
}

// Both members are tested because a default-made object holds neither. The mapping stays until
// here, so Pixels() is good for the object's whole life.
ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pixels_) munmap(pixels_, bytes_);
}

}  // namespace win::wayland
