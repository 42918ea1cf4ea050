// The stores of the desktop's pixels on Wayland, kept in the program's memory as the X server
// keeps them in its own. Picture: the pixels we draw, in memory the system hands out untouched,
// so that what no pattern ever draws on (most of a large desktop, for the parade) costs no
// memory. Wallpaper: the screen as it was before we drew, each row kept as its runs of one
// colour where they are few (a plain desktop has one a row, and a plain window adds two), the
// others pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win::wayland {

// Whether the n pixels at p are all 0 (transparent): fast over long runs of them, as most of
// a desktop of ours is.
bool AllClear(const std::uint32_t* p, std::size_t n);

class Picture {
 public:
  Picture() = default;
  Picture(int width, int height);  // transparent throughout
  ~Picture();
  Picture(Picture&& other) noexcept;
  Picture& operator=(Picture&& other) noexcept;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint32_t& At(int x, int y) { return pixels_[std::size_t(y) * width_ + x]; }
  std::uint32_t At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
  const std::uint32_t* Row(int y) const { return pixels_ + std::size_t(y) * width_; }

 private:
  std::uint32_t* pixels_ = nullptr;
  std::size_t bytes_ = 0;
  int width_ = 0, height_ = 0;
};

class Wallpaper {
 public:
  Wallpaper() = default;
  Wallpaper(int width, int height);
  // Row `y` from `width` pixels; each row is set once, in any order; a row never set reads 0.
  void SetRow(int y, const std::uint32_t* pixels);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  std::uint32_t At(int x, int y) const;
  // The pixels kept one by one, in rows of too many runs: none on a plain desktop.
  std::size_t PixelsKept() const { return pixels_.size(); }

 private:
  struct Run {
    std::uint32_t end;  // the first x past it
    std::uint32_t colour;
  };
  struct Row {
    bool runs = true;
    std::size_t start = 0, count = 0;  // in runs_ or pixels_
  };
  int width_ = 0, height_ = 0;
  std::vector<Row> rows_;
  std::vector<Run> runs_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace win::wayland
