// The desktop picture: every change also marks its area as damaged.
#include "win/wayland/wayland_pixels.h"

#include "win/geometry/rect.h"

#include <algorithm>
#include <cstring>

namespace win::wayland {

namespace {

// What a fill or a wipe changed, as a box per band of 16 rows: a line's thousand runs as a
// thousand rectangles would cost more to track and to send than the few pixels more the boxes
// send, and one box for a long slanted line would send most of the screen.
class BandBoxes {
 public:
  void Add(int y, int x0, int x1) {
    const std::size_t band = std::size_t(y / kBand);
    if (boxes_.size() <= band) boxes_.resize(band + 1);
    RECT& box = boxes_[band];
    if (box.right == 0) {  // a box holds at least a pixel, so its right is never 0
      box = RECT{x0, y, x1, y + 1};
      return;
    }
    box.left = std::min<LONG>(box.left, x0), box.right = std::max<LONG>(box.right, x1);
    box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y + 1);
  }
  template <typename Damage>
  void Each(Damage damage) const {
    for (const RECT& box : boxes_)
      if (box.right != 0) damage(box);
  }

 private:
  static constexpr int kBand = 16;
  std::vector<RECT> boxes_;
};

}  // namespace

// Boxes since the last frame; past a few hundred, the bounding box of each band of 64 rows:
// sending a few more pixels beats tracking (and having the compositor track) a very long
// list, and one box for all would send most of the screen for a few long slanted lines.
void Pixels::Damage(const RECT& r) {
  damage_.Union(Region(r));
  if (++damageBoxes <= 256) return;
  constexpr int kBand = 64;
  const RECT all = damage_.Extents();
  Region coarse;
  for (int top = all.top; top < all.bottom; top += kBand) {
    Region band(RECT{all.left, top, all.right, std::min<LONG>(top + kBand, all.bottom)});
    band.Intersect(damage_);
    if (!band.Empty()) coarse.Union(Region(band.Extents()));
  }
  damage_ = std::move(coarse);
  damageBoxes = 0;
}

void Pixels::Resize(int width, int height) {
  Picture next(width, height);
  // Only our own pixels move over: the new picture's other pages stay untouched.
  for (int y = 0; y < std::min(height, picture_.Height()); ++y)
    for (int x = 0; x < std::min(width, picture_.Width()); ++x)
      if (std::uint32_t p = picture_.At(x, y)) next.At(x, y) = p;
  picture_ = std::move(next);
  // No damage: the surfaces shown from the picture are made anew with it, and a new surface
  // takes the whole of it; whole-desktop damage would write every page of their buffers again.
  damage_ = Region();
  damageBoxes = 0;
}

void Pixels::FillSpans(const std::vector<raster::Span>& spans, std::uint32_t pixel) {
  BandBoxes changed;
  for (const raster::Span& s : spans) {
    if (s.y < 0 || s.y >= picture_.Height()) continue;
    int x0 = std::max(0, s.x0), x1 = std::min(picture_.Width(), s.x1);
    if (x0 >= x1) continue;
    // A span drawn again as it was (Quix draws its whole trail each Step) changes nothing.
    std::uint32_t* row = &picture_.At(x0, s.y);
    if (std::all_of(row, row + (x1 - x0), [pixel](std::uint32_t p) { return p == pixel; })) continue;
    std::fill(row, row + (x1 - x0), pixel);
    changed.Add(s.y, x0, x1);
  }
  changed.Each([this](const RECT& box) { Damage(box); });
}

void Pixels::PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy,
                      int width, int height) {
  Region area = clip;
  area.Intersect(Region(RECT{x, y, x + width, y + height}));
  area.Intersect(Region(RECT{0, 0, picture_.Width(), picture_.Height()}));
  for (const RECT& r : area.Rects()) {
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        int ix = sx + (px - x), iy = sy + (py - y);
        if (image.Contains(ix, iy)) picture_.At(px, py) = image.At(ix, iy) | 0xFF000000u;
      }
  }
  if (!area.Empty()) Damage(area.Extents());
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
    for (int py = std::max(0, int(r.top)); py < std::min(picture_.Height(), int(r.bottom)); ++py)
      for (int px = std::max(0, int(r.left)); px < std::min(picture_.Width(), int(r.right)); ++px)
        if (picture_.Contains(px - dx, py - dy))
          picture_.At(px, py) = before.At(px - dx - src.left, py - dy - src.top);
  }
  if (!dst.Empty()) Damage(dst.Extents());
}

void Pixels::Clear(const Region& area) {
  // Only what was ours changes, and only that is damaged: repainting a desktop that is
  // already clear (the whole of it, whenever a pattern starts) sends nothing and writes nothing.
  constexpr int kBlock = 64;
  BandBoxes changed;
  for (const RECT& r : area.Rects()) {
    int x0 = std::max(0, int(r.left)), x1 = std::min(picture_.Width(), int(r.right));
    if (x0 >= x1) continue;
    for (int py = std::max(0, int(r.top)); py < std::min(picture_.Height(), int(r.bottom)); ++py) {
      int first = x1, last = x0;
      // Most of a wiped area is clear already: skipped a block at a time.
      for (int px = x0; px < x1; px += kBlock) {
        const int n = std::min(kBlock, x1 - px);
        std::uint32_t* p = &picture_.At(px, py);
        if (AllClear(p, std::size_t(n))) continue;
        for (int i = 0; i < n; ++i)
          if (p[i]) {
            p[i] = 0;
            first = std::min(first, px + i), last = px + i + 1;
          }
      }
      if (first < last) changed.Add(py, first, last);
    }
  }
  changed.Each([this](const RECT& box) { Damage(box); });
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

void Pixels::CopyOut(std::uint32_t* px, int stride, const RECT& r, int ox, int oy, bool zeroed) const {
  // Rows of the picture where it has them; transparent beyond its edge.
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = px + std::size_t(y) * stride;
    int py = y + oy;
    int x0 = std::max<int>(r.left, -ox), x1 = std::min<int>(r.right, picture_.Width() - ox);
    if (py < 0 || py >= picture_.Height() || x0 >= x1) {
      if (!zeroed) std::fill(row + r.left, row + r.right, 0u);
      continue;
    }
    const std::uint32_t* from = picture_.Row(py) + (x0 + ox);
    if (zeroed) {
      for (int x = x0; x < x1; ++x)
        if (std::uint32_t p = from[x - x0]) row[x] = p;
      continue;
    }
    std::fill(row + r.left, row + x0, 0u);
    std::copy(from, from + (x1 - x0), row + x0);
    std::fill(row + x1, row + r.right, 0u);
  }
}

}  // namespace win::wayland
