// The desktop's pixels as the compositor is to show them over its own background: one
// picture in desktop coordinates (0xAARRGGBB, alpha 0 where nothing of ours is and the
// wallpaper shows through), changed by exactly the runs, images and copies the shared code
// hands down, with the changed area kept for the surfaces to send.
#pragma once

#include "win/drawing/image.h"
#include "win/wayland/wayland_picture.h"
#include "win/geometry/raster.h"
#include "win/geometry/region.h"

#include <cstdint>
#include <vector>

namespace win::wayland {

class Pixels {
 public:
  // Keeps what lies inside the new size; damages nothing (the desktop's surfaces are made
  // anew with a new size, and take all of the picture).
  void Resize(int width, int height);
  int Width() const { return picture_.Width(); }
  int Height() const { return picture_.Height(); }

  void FillSpans(const std::vector<raster::Span>& spans, std::uint32_t pixel);
  void PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy, int width, int height);
  void CopyArea(const Region& dst, int dx, int dy);
  // Transparent again: the compositor's wallpaper shows.
  void Clear(const Region& area);
  // What the screen shows at `area` where no window covers: ours, else the wallpaper.
  void Read(const RECT& area, Image& out) const;
  // The wallpaper's pixels (a capture of the screen as it was before we drew), or, without
  // one, a plain colour.
  void SetWallpaper(Wallpaper wallpaper) { wallpaper_ = std::move(wallpaper); }
  bool HasWallpaper() const { return wallpaper_.Width() > 0; }

  // Desktop pixels of `r` into a buffer whose (0, 0) is the desktop's (ox, oy). With
  // `zeroed`, the buffer holds 0 (transparent) throughout `r`, and only our own pixels are
  // written: a fresh buffer's pages that nothing of ours covers stay untouched.
  void CopyOut(std::uint32_t* px, int stride, const RECT& r, int ox, int oy, bool zeroed) const;
  // Changed since the last TakeDamage.
  Region TakeDamage() {
    Region d = std::move(damage_);
    damage_ = Region();
    damageBoxes = 0;
    return d;
  }

 private:
  void Damage(const RECT& r);

  Picture picture_;
  Wallpaper wallpaper_;
  Region damage_;
  int damageBoxes = 0;  // added to damage_ since it was last one box
};

// The colour the desktop is taken to be where no wallpaper could be read.
inline constexpr std::uint32_t kPlainDesktop = 0xFF3A6EA5u;

}  // namespace win::wayland
