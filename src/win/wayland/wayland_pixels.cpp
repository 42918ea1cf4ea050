// The desktop picture: every change also marks its area as damaged.
#include "win/wayland/wayland_pixels.h"

#include "win/rect.h"

#include <algorithm>
#include <cstring>

namespace win::wayland {

void Pixels::Resize(int width, int height) {
  Image next(width, height, 0);
  for (int y = 0; y < std::min(height, picture_.height); ++y)
    for (int x = 0; x < std::min(width, picture_.width); ++x) next.At(x, y) = picture_.At(x, y);
  picture_ = std::move(next);
  damage_ = Region(RECT{0, 0, width, height});
}

void Pixels::FillSpans(const std::vector<raster::Span>& spans, std::uint32_t pixel) {
  for (const raster::Span& s : spans) {
    if (s.y < 0 || s.y >= picture_.height) continue;
    int x0 = std::max(0, s.x0), x1 = std::min(picture_.width, s.x1);
    if (x0 >= x1) continue;
    std::fill(&picture_.At(x0, s.y), &picture_.At(x0, s.y) + (x1 - x0), pixel);
    Damage(RECT{x0, s.y, x1, s.y + 1});
  }
}

void Pixels::PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy,
                      int width, int height) {
  Region area = clip;
  area.Intersect(Region(RECT{x, y, x + width, y + height}));
  area.Intersect(Region(RECT{0, 0, picture_.width, picture_.height}));
  for (const RECT& r : area.Rects()) {
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        int ix = sx + (px - x), iy = sy + (py - y);
        if (image.Contains(ix, iy)) picture_.At(px, py) = image.At(ix, iy) | 0xFF000000u;
      }
    Damage(r);
  }
}

void Pixels::CopyArea(const Region& dst, int dx, int dy) {
  RECT src = dst.Extents();
  OffsetRect(&src, -dx, -dy);
  // Source and destination overlap: the source is kept first. Where nothing of ours is, the
  // source shows the wallpaper, and that is what moves (without a wallpaper read, the
  // transparency moves, and the compositor's wallpaper shows at the destination).
  Image before(std::max(0, int(src.right - src.left)), std::max(0, int(src.bottom - src.top)));
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      int px = src.left + x, py = src.top + y;
      if (!picture_.Contains(px, py)) continue;
      std::uint32_t ours = picture_.At(px, py);
      before.At(x, y) = (ours >> 24) || !wallpaper_.Contains(px, py) ? ours : wallpaper_.At(px, py) | 0xFF000000u;
    }
  for (const RECT& r : dst.Rects()) {
    for (int py = std::max(0, int(r.top)); py < std::min(picture_.height, int(r.bottom)); ++py)
      for (int px = std::max(0, int(r.left)); px < std::min(picture_.width, int(r.right)); ++px)
        if (picture_.Contains(px - dx, py - dy))
          picture_.At(px, py) = before.At(px - dx - src.left, py - dy - src.top);
    Damage(r);
  }
}

void Pixels::Clear(const Region& area) {
  for (const RECT& r : area.Rects()) {
    int x0 = std::max(0, int(r.left)), x1 = std::min(picture_.width, int(r.right));
    if (x0 >= x1) continue;
    for (int py = std::max(0, int(r.top)); py < std::min(picture_.height, int(r.bottom)); ++py)
      std::fill(&picture_.At(x0, py), &picture_.At(x0, py) + (x1 - x0), 0u);
    Damage(r);
  }
}

void Pixels::Read(const RECT& area, Image& out) const {
  out = Image(std::max(0, int(area.right - area.left)), std::max(0, int(area.bottom - area.top)));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int px = area.left + x, py = area.top + y;
      if (!picture_.Contains(px, py)) continue;
      std::uint32_t ours = picture_.At(px, py);
      out.At(x, y) = (ours >> 24)                    ? ours
                     : wallpaper_.Contains(px, py) ? wallpaper_.At(px, py) | 0xFF000000u
                                                    : kPlainDesktop;
    }
}

void Pixels::CopyOut(std::uint32_t* px, int stride, const RECT& r, int ox, int oy) const {
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = px + std::size_t(y) * stride;
    for (int x = r.left; x < r.right; ++x)
      row[x] = picture_.Contains(x + ox, y + oy) ? picture_.At(x + ox, y + oy) : 0u;
  }
}

}  // namespace win::wayland
