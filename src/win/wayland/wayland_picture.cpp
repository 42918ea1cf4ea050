// The picture's memory straight from the system (anonymous pages read as zero until written),
// and the wallpaper's rows.
#include "win/wayland/wayland_picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace win::wayland {

// Picture owns a single anonymous mapping, released by its destructor and handed on by moves.
// Wallpaper packs its rows into two shared vectors: SetRow appends a row as runs or as plain
// pixels and notes where it starts, and At follows that note back. AllClear tests pixels for zero
// a chunk at a time.
bool AllClear(const std::uint32_t* p, std::size_t n) {
  // memcmp against zeros outruns any loop of ours.
  static const std::uint32_t kZeros[1024] = {};
  for (std::size_t done = 0; done < n;) {
    const std::size_t part = std::min(std::size(kZeros), n - done);
    if (std::memcmp(p + done, kZeros, part * sizeof *p) != 0) return false;
    done += part;
  }
  return true;
}

Picture::Picture(int width, int height) {
  std::size_t bytes = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)) * 4;
  // mmap refuses a length of 0.
  if (!bytes) return;
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The size stays 0 by 0, so Contains is false everywhere.
  if (map == MAP_FAILED) return;
  pixels_ = static_cast<std::uint32_t*>(map);
  bytes_ = bytes;
  width_ = width;
  height_ = height;
}

Picture::~Picture() {
  if (pixels_) munmap(pixels_, bytes_);
}

// The members start out null and 0, so the assignment has nothing to unmap.
Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
  if (this == &other) return *this;
  if (pixels_) munmap(pixels_, bytes_);
  pixels_ = std::exchange(other.pixels_, nullptr);
  bytes_ = std::exchange(other.bytes_, 0);
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  return *this;
}

Wallpaper::Wallpaper(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)), rows_(std::size_t(height_)) {}

void Wallpaper::SetRow(int y, const std::uint32_t* pixels) {
  if (y < 0 || y >= height_ || width_ == 0) return;
  Row& row = rows_[std::size_t(y)];
  std::size_t runs = 1;
  // Each change of colour starts a run: A A A A B B has 2, and as 4 is no more than 6 it is kept
  // as the runs (end 4, A) and (end 6, B).
  for (int x = 1; x < width_; ++x) runs += pixels[x] != pixels[x - 1];
  // A run takes two pixels' room: past half the row in runs, the pixels themselves are smaller.
  if (runs * 2 <= std::size_t(width_)) {
    row = Row{true, runs_.size(), runs};
    for (int x = 0; x < width_; ++x)
      if (x + 1 == width_ || pixels[x + 1] != pixels[x]) runs_.push_back(Run{std::uint32_t(x + 1), pixels[x]});
  } else {
    row = Row{false, pixels_.size(), std::size_t(width_)};
    pixels_.insert(pixels_.end(), pixels, pixels + width_);
  }
}

std::uint32_t Wallpaper::At(int x, int y) const {
  const Row& row = rows_[std::size_t(y)];
  if (!row.runs) return pixels_[row.start + std::size_t(x)];
  // A row never set.
  if (row.count == 0) return 0;
  auto first = runs_.begin() + std::ptrdiff_t(row.start), last = first + std::ptrdiff_t(row.count);
  // Finds the first run ending past x: with ends 4 and 6, x 3 gives the first and x 4 the second.
  // The caller keeps x and y in range.
  auto run = std::upper_bound(first, last, std::uint32_t(x),
                              [](std::uint32_t at, const Run& r) { return at < r.end; });
  return run != last ? run->colour : 0;
}

}  // namespace win::wayland
