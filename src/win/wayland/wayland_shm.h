// A wl_shm buffer of ARGB8888 pixels in memory shared with the compositor, and whether the
// compositor still holds it (from the commit that showed it until its release).
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>

namespace win::wayland {

class ShmBuffer {
 public:
  // Null when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height,
                                         std::uint32_t format = WL_SHM_FORMAT_ARGB8888);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  wl_buffer* Buffer() const { return buffer_; }
  std::uint32_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // In pixels.
  int Stride() const { return width_; }
  bool Busy() const { return busy_; }
  static void Released(void* data, wl_buffer*);
  // Attached and committed: the compositor reads it until it says it has let go.
  void Held() { busy_ = true; }

 private:
  ShmBuffer() = default;


  wl_buffer* buffer_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0, height_ = 0;
  bool busy_ = false;
};

}  // namespace win::wayland
