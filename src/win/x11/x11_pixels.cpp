// Pixels to and from the surface: runs of the layer's colours as rectangles, images put and
// read back in the screen's visual, areas copied in an order that never reads what it wrote,
// and the surface's background repainted.
#include "win/drawing/pixel_rows.h"
#include "win/x11/x11_desktop_state.h"

#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace win::x11 {

namespace {

// A colour of the layer as a pixel of the screen's TrueColor visual: the mask's lowest run of
// ones gives the part's place and width.
std::uint32_t ScalePart(std::uint32_t value8, std::uint32_t mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t width = std::uint32_t(std::countr_one(mask >> shift));
  std::uint32_t v = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
  return (v << shift) & mask;
}

}  // namespace

std::uint32_t PixelFromRgb(const PixelFormat& format, int r, int g, int b) {
  return ScalePart(r, format.redMask) | ScalePart(g, format.greenMask) |
         ScalePart(b, format.blueMask);
}

namespace {

std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
  int dr = int(a >> 16) - int(b >> 16), dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF),
      db = int(a & 0xFF) - int(b & 0xFF);
  return std::uint32_t(dr * dr + dg * dg + db * db);
}

// The colour of every cell of the default colormap, 0xRRGGBB by pixel (one round trip).
std::vector<std::uint32_t> ReadCells(const Connection& x) {
  std::vector<std::uint32_t> pixels(std::size_t(std::max(0, x.format.colormapEntries)));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i);
  std::vector<std::uint32_t> cells(pixels.size());
  Reply<xcb_query_colors_reply_t> r(
      Await(x, xcb_query_colors_reply,
            xcb_query_colors(x.c, x.screen->default_colormap, pixels.size(), pixels.data())));
  if (!r) return cells;
  const xcb_rgb_t* rgb = xcb_query_colors_colors(r.get());
  for (int i = 0; i < xcb_query_colors_colors_length(r.get()) && i < int(cells.size()); ++i)
    cells[i] = std::uint32_t(rgb[i].red >> 8) << 16 | std::uint32_t(rgb[i].green >> 8) << 8 |
               std::uint32_t(rgb[i].blue >> 8);
  return cells;
}

// Calls `put` with each pixel's colour of a picture read on a visual that is not TrueColor,
// through the colormap's cells as they are now.
template <class Put>
void ReadCellsOf(const Connection& x, const xcb_get_image_reply_t& img, int w, int h, Put put) {
  const int bpp = x.format.bitsPerPixel, pad = std::max(8, x.format.scanlinePad);
  const std::size_t perLine = std::size_t((w * bpp + pad - 1) / pad) * (pad / 8);
  const auto* data = xcb_get_image_data(&img);
  if (bpp % 8 || std::size_t(xcb_get_image_data_length(&img)) < perLine * h) return;
  const std::vector<std::uint32_t> cells = ReadCells(x);
  for (int y = 0; y < h; ++y)
    for (int col = 0; col < w; ++col) {
      const std::uint8_t* p = data + std::size_t(y) * perLine + std::size_t(col) * (bpp / 8);
      std::uint32_t v = 0;
      for (int b = 0; b < bpp / 8; ++b)
        v |= std::uint32_t(p[b]) << (8 * (x.format.msbFirst ? bpp / 8 - 1 - b : b));
      put(col, y, v < cells.size() ? cells[v] : 0);
    }
}

}  // namespace

// A new colour costs a round trip once; where no cell is left for it, the nearest cell stands in.
std::uint32_t ScreenPixel(Palette& palette, const Connection& x, std::uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (x.format.trueColor) return PixelFromRgb(x.format, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  if (auto it = palette.pixels.find(rgb); it != palette.pixels.end()) return it->second;
  std::uint32_t pixel = 0;
  Reply<xcb_alloc_color_reply_t> got;
  if (palette.cells.empty())
    got.reset(
        Await(x, xcb_alloc_color_reply,
              xcb_alloc_color(x.c, x.screen->default_colormap, std::uint16_t((rgb >> 16) * 257),
                              std::uint16_t(((rgb >> 8) & 0xFF) * 257),
                              std::uint16_t((rgb & 0xFF) * 257))));
  if (got) {
    pixel = got->pixel;
  } else {
    if (palette.cells.empty()) palette.cells = ReadCells(x);
    std::uint32_t best = ~0u;
    for (std::size_t i = 0; i < palette.cells.size(); ++i)
      if (std::uint32_t d = Distance(palette.cells[i], rgb); d < best)
        best = d, pixel = std::uint32_t(i);
  }
  palette.pixels[rgb] = pixel;
  return pixel;
}

namespace {

int PartOf(std::uint32_t pixel, std::uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  std::uint32_t width = 0;
  while ((mask >> (shift + width)) & 1) ++width;
  std::uint32_t v = (pixel & mask) >> shift;
  return width >= 8 ? int(v >> (width - 8)) : int(v << (8 - width));
}

std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The surface's GC, depth and opaque alpha: the screen's, else the 32-bit overlay's.
xcb_gcontext_t SurfaceGc(const SurfaceState& s) { return s.overlay.argb ? s.overlay.gc : s.gc; }
std::uint8_t SurfaceDepth(const SurfaceState& s, const Connection& x) {
  return s.overlay.argb ? 32 : x.screen->root_depth;
}
std::uint32_t SurfaceAlpha(const SurfaceState& s) { return s.overlay.argb ? 0xFF000000u : 0; }

// The pen remembers the GC it was set on: a new overlay's GC starts from its own foreground.
void SetForeground(SurfaceState& s, const Connection& x, std::uint32_t pixel) {
  const xcb_gcontext_t gc = SurfaceGc(s);
  if (s.pen.gc == gc && s.pen.pixel == pixel) return;
  xcb_change_gc(x.c, gc, XCB_GC_FOREGROUND, &pixel);
  s.pen = Pen{gc, pixel};
}

}  // namespace

void Desktop::FillSpans(const std::vector<raster::Span>& spans, COLORREF color) {
  if (spans.empty()) return;
  SurfaceState& s = s_->surface;
  s.lastPut.valid = false;
  const Connection& x = s_->x;
  SetForeground(s, x, ScreenPixel(s.palette, x, win::PixelOf(color)) | SurfaceAlpha(s));
  // Runs of equal extent on consecutive rows go as one rectangle; a rectangle of one pixel
  // goes as a point, which the server sets for a fraction of a rectangle's cost (a steep line
  // is all single pixels). The buffers are kept: a Step allocates nothing.
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::vector<xcb_rectangle_t>& rects = *new std::vector<xcb_rectangle_t>;
  static std::vector<xcb_point_t>& points = *new std::vector<xcb_point_t>;
  rects.clear();
  points.clear();
  for (const raster::Span& sp : spans) {
    if (sp.x1 <= sp.x0) continue;
    if (!rects.empty()) {
      xcb_rectangle_t& last = rects.back();
      if (last.x == sp.x0 && last.x + last.width == sp.x1 && last.y + last.height == sp.y &&
          last.height < 0x7FFF) {
        ++last.height;
        continue;
      }
      if (last.width == 1 && last.height == 1) {
        points.push_back(xcb_point_t{last.x, last.y});
        rects.pop_back();
      }
    }
    rects.push_back(
        xcb_rectangle_t{std::int16_t(sp.x0), std::int16_t(sp.y), std::uint16_t(sp.x1 - sp.x0), 1});
  }
  if (!rects.empty() && rects.back().width == 1 && rects.back().height == 1) {
    points.push_back(xcb_point_t{rects.back().x, rects.back().y});
    rects.pop_back();
  }
  if (s.overlay.argb) {
    RECT drawn{spans.front().x0, spans.front().y, spans.front().x1, spans.front().y + 1};
    for (const raster::Span& sp : spans)
      if (sp.x1 > sp.x0)
        drawn = RECT{std::min<LONG>(drawn.left, sp.x0), std::min<LONG>(drawn.top, sp.y),
                     std::max<LONG>(drawn.right, sp.x1), std::max<LONG>(drawn.bottom, sp.y + 1)};
    NoteOverlayDrawn(s.frames, drawn);
  }
  // One colour's pixels are the same in whatever order they are set.
  const std::size_t room = std::max<std::size_t>(64, x.maxRequestBytes) - 64;
  const std::size_t rectsPerRequest = std::max<std::size_t>(1, room / 8);
  for (std::size_t i = 0; i < rects.size(); i += rectsPerRequest)
    xcb_poly_fill_rectangle(x.c, s.surface, SurfaceGc(s),
                            std::min(rectsPerRequest, rects.size() - i), &rects[i]);
  const std::size_t pointsPerRequest = std::max<std::size_t>(1, room / 4);
  for (std::size_t i = 0; i < points.size(); i += pointsPerRequest)
    xcb_poly_point(x.c, XCB_COORD_MODE_ORIGIN, s.surface, SurfaceGc(s),
                   std::min(pointsPerRequest, points.size() - i), &points[i]);
}

void OpenSharedImage(SurfaceState& s, const Connection& x, int width, int height) {
  SharedImage& shared = s.shared;
  if (!x.hasShm || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return;
  const int id = shmget(IPC_PRIVATE, std::size_t(width) * height * 4, IPC_CREAT | 0600);
  if (id < 0) return;
  void* at = shmat(id, nullptr, 0);
  if (at != reinterpret_cast<void*>(-1)) {
    shared.segment = xcb_generate_id(x.c);
    shared.attached = xcb_shm_attach_checked(x.c, shared.segment, std::uint32_t(id), 0);
    shared.checked = false;
    shared.pixels = static_cast<std::uint32_t*>(at);
    shared.width = width;
    shared.height = height;
    shared.surface = XCB_NONE;
  }
  // Linux lets the server attach a segment already marked for removal: marked now, it goes
  // with the last process that holds it, whenever and however this one ends.
  shmctl(id, IPC_RMID, nullptr);
}

void DropSharedImage(SurfaceState& s, const Connection& x) {
  SharedImage& shared = s.shared;
  if (!shared.segment) return;
  xcb_generic_error_t* error = shared.checked ? nullptr : xcb_request_check(x.c, shared.attached);
  if (!error) xcb_shm_detach(x.c, shared.segment);
  std::free(error);
  shmdt(shared.pixels);
  shared = SharedImage{};
  s.lastPut.segment = 0;  // what the last put left in it is gone, whatever id a new one gets
}

namespace {

// The shared segment a put on the surface goes through; null where puts go through the
// socket: MIT-SHM missing or turned off, or the server could not attach our memory (another
// machine's, or another container's).
SharedImage* SharedFor(SurfaceState& s, const Connection& x, const RECT& screen) {
  SharedImage& shared = s.shared;
  if (!shared.segment) return nullptr;
  if (!shared.checked) {
    ++x.counts.replies;
    if (xcb_generic_error_t* error = xcb_request_check(x.c, shared.attached)) {
      std::free(error);
      shmdt(shared.pixels);
      shared = SharedImage{};
      return nullptr;
    }
    shared.checked = true;
  }
  if (screen.right > shared.width || screen.bottom > shared.height) {
    // The screen grew past it: one of the new size, or the socket from now on.
    DropSharedImage(s, x);
    OpenSharedImage(s, x, screen.right, screen.bottom);
    return SharedFor(s, x, screen);
  }
  if (shared.surface != s.surface) {
    if (shared.surface != XCB_NONE)
      std::free(Await(x, xcb_get_input_focus_reply, xcb_get_input_focus(x.c)));
    shared.surface = s.surface;
  }
  return &shared;
}

// How the layer's pixels become the screen's: as they are where the visual is the layer's own
// 0x00RRGGBB (scaling each channel of each pixel would cost more than the rest of a Nyoro
// Step), else channel by channel.
struct Conversion {
  const PixelFormat& format;
  std::uint32_t alpha;
  bool plain;

  void Row(const std::uint32_t* from, int count, std::uint32_t* to) const {
    if (plain) return SetAlphaOfRow(from, count, alpha, to);
    for (int col = 0; col < count; ++col) {
      std::uint32_t px = from[col];
      std::uint32_t v =
          PixelFromRgb(format, (px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF) | alpha;
      to[col] = format.msbFirst ? Swap32(v) : v;
    }
  }
};

// The layer's pixels of one box of the surface, `source` giving the pixel at the box's top left
// and `stride` the image's width, converted into the shared segment.
void ConvertIntoShared(const Conversion& convert, const RECT& r, const std::uint32_t* source,
                       int stride, SharedImage& shared) {
  for (int row = 0; row < r.bottom - r.top; ++row)
    convert.Row(source + std::size_t(row) * stride, r.right - r.left,
                shared.pixels + std::size_t(r.top + row) * shared.width + r.left);
}

// The box of the shared segment put on the surface.
void PutShared(const SurfaceState& s, const Connection& xc, const SharedImage& shared,
               const RECT& r) {
  xcb_shm_put_image(xc.c, s.surface, SurfaceGc(s), shared.width, shared.height, r.left, r.top,
                    r.right - r.left, r.bottom - r.top, r.left, r.top, SurfaceDepth(s, xc),
                    XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared.segment, 0);
}

// The same box converted into requests the server takes: into the shared segment and one
// request naming the box, else with the pixels in the requests.
void SendBox(const SurfaceState& s, const Connection& xc, const Conversion& convert, const RECT& r,
             const std::uint32_t* source, int stride, SharedImage* shared) {
  const int w = r.right - r.left;
  if (shared) {
    ConvertIntoShared(convert, r, source, stride, *shared);
    PutShared(s, xc, *shared, r);
    return;
  }
  const int rowsPerRequest = std::max(1, int((xc.maxRequestBytes - 64) / (std::size_t(w) * 4)));
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::vector<std::uint32_t>& rows = *new std::vector<std::uint32_t>;
  for (int top = r.top; top < r.bottom; top += rowsPerRequest) {
    const int count = std::min<int>(rowsPerRequest, r.bottom - top);
    rows.resize(std::size_t(w) * count);
    for (int row = 0; row < count; ++row)
      convert.Row(source + std::size_t(top - r.top + row) * stride, w, &rows[std::size_t(row) * w]);
    xcb_put_image(xc.c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.surface, SurfaceGc(s), w, count, r.left, top,
                  0, SurfaceDepth(s, xc), std::uint32_t(std::size_t(w) * count * 4),
                  reinterpret_cast<const std::uint8_t*>(rows.data()));
  }
}

// A block's changed pixels go as the box around them: a run a row would be thousands of
// requests, and the whole area four times the bytes.
constexpr int kPutBlockWidth = 64, kPutBlockHeight = 32;

// The image's pixels `now` (the pixel at `r`'s top left, `stride` wide) against those the last
// put sent (`before`, the same for the area's copy, `keptStride` wide): only the boxes that
// differ are converted and sent, and then kept in place of the old. Through the shared segment,
// which holds what the last put sent at every pixel of `r` (so unchanged pixels in a box are
// right already), no bytes cross the socket: a changed row is taken across its whole block
// (finding its ends cost more than converting them), and the boxes of a run of changed blocks
// go as one request for the box round them (a request costs the server more than the pixels
// of a block).
void SendChangedBlocks(const SurfaceState& s, const Connection& xc, const Conversion& convert,
                       const RECT& r, const std::uint32_t* now, int stride, std::uint32_t* before,
                       int keptStride, SharedImage* shared) {
  RECT run{};  // through the segment, the changed boxes not yet put; empty: right <= left
  auto putRun = [&] {
    if (run.right > run.left) PutShared(s, xc, *shared, run);
    run = RECT{};
  };
  for (int top = r.top; top < r.bottom; top += kPutBlockHeight) {
    for (int left = r.left; left < r.right; left += kPutBlockWidth) {
      const RECT block{left, top, std::min<LONG>(r.right, left + kPutBlockWidth),
                       std::min<LONG>(r.bottom, top + kPutBlockHeight)};
      RECT changed{block.right, block.bottom, block.left, block.top};
      const int w = block.right - block.left;
      for (int y = block.top; y < block.bottom; ++y) {
        const std::uint32_t* is = now + std::size_t(y - r.top) * stride + (block.left - r.left);
        const std::uint32_t* was =
            before + std::size_t(y - r.top) * keptStride + (block.left - r.left);
        if (std::equal(is, is + w, was)) continue;  // the C library's compare, a vector a step
        const int first = shared ? 0 : FirstDifference(is, was, w);
        const int last = shared ? w - 1 : LastDifference(is, was, w);
        changed.left = std::min<LONG>(changed.left, block.left + first);
        changed.right = std::max<LONG>(changed.right, block.left + last + 1);
        changed.top = std::min<LONG>(changed.top, y);
        changed.bottom = y + 1;
      }
      if (changed.left >= changed.right) {
        putRun();
        continue;
      }
      const std::size_t at = std::size_t(changed.top - r.top) * stride + (changed.left - r.left);
      const std::size_t keptAt =
          std::size_t(changed.top - r.top) * keptStride + (changed.left - r.left);
      if (shared) {
        ConvertIntoShared(convert, changed, now + at, stride, *shared);
        run = run.right > run.left
                  ? RECT{std::min(run.left, changed.left), std::min(run.top, changed.top),
                         std::max(run.right, changed.right), std::max(run.bottom, changed.bottom)}
                  : changed;
      } else {
        SendBox(s, xc, convert, changed, now + at, stride, shared);
      }
      for (int y = 0; y < changed.bottom - changed.top; ++y)
        std::copy_n(now + at + std::size_t(y) * stride, changed.right - changed.left,
                    before + keptAt + std::size_t(y) * keptStride);
    }
    putRun();
  }
}

}  // namespace

void Desktop::PutImage(const Region& clip, int x, int y, const Image& image, int sx, int sy,
                       int width, int height) {
  SurfaceState& s = s_->surface;
  const Connection& xc = s_->x;
  RECT screen = ScreenRect();
  const std::uint32_t alpha = SurfaceAlpha(s);
  // Only what the image holds and the screen shows.
  const RECT area{std::max({LONG(x), LONG(x - sx), screen.left}),
                  std::max({LONG(y), LONG(y - sy), screen.top}),
                  std::min({LONG(x + width), LONG(x - sx + image.width), screen.right}),
                  std::min({LONG(y + height), LONG(y - sy + image.height), screen.bottom})};
  LastPut& last = s.lastPut;
  const bool wasValid = last.valid;
  last.valid = false;
  if (area.right <= area.left || area.bottom <= area.top) return;
  std::vector<RECT> rects;
  for (RECT r : clip.Rects()) {
    r.left = std::max(r.left, area.left);
    r.top = std::max(r.top, area.top);
    r.right = std::min(r.right, area.right);
    r.bottom = std::min(r.bottom, area.bottom);
    if (r.right > r.left && r.bottom > r.top) rects.push_back(r);
  }
  for (const RECT& r : rects) NoteOverlayDrawn(s.frames, r);
  if (rects.empty()) return;
  if (xc.format.bitsPerPixel != 32 || !xc.format.trueColor) {
    // An unusual visual: the image goes as runs of equal colour.
    for (const RECT& r : rects)
      for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right;) {
          std::uint32_t v = image.At(sx + px - x, sy + py - y) & 0xFFFFFF;
          int end = px + 1;
          while (end < r.right && (image.At(sx + end - x, sy + py - y) & 0xFFFFFF) == v) ++end;
          FillSpans({raster::Span{py, px, end}}, ColorOf(v));
          px = end;
        }
    return;
  }
  const Conversion convert{xc.format, alpha,
                           xc.format.redMask == 0xFF0000 && xc.format.greenMask == 0xFF00 &&
                               xc.format.blueMask == 0xFF && !xc.format.msbFirst};
  // The layer's pixels are compared before they are converted: a pixel the same as last time
  // converts to the same as last time.
  const int keptStride = area.right - area.left;
  SharedImage* shared = SharedFor(s, xc, screen);
  const xcb_shm_seg_t segment = shared ? shared->segment : 0;
  const bool again = wasValid && last.surface == s.surface && last.alpha == alpha &&
                     last.segment == segment && last.area == area && last.clip == rects;
  if (!again) last.pixels.resize(std::size_t(keptStride) * (area.bottom - area.top));
  for (const RECT& r : rects) {
    const std::uint32_t* from =
        image.pixels.data() + std::size_t(sy + r.top - y) * image.width + (sx + r.left - x);
    std::uint32_t* kept =
        last.pixels.data() + std::size_t(r.top - area.top) * keptStride + (r.left - area.left);
    if (again) {
      SendChangedBlocks(s, xc, convert, r, from, image.width, kept, keptStride, shared);
      continue;
    }
    SendBox(s, xc, convert, r, from, image.width, shared);
    for (int row = 0; row < r.bottom - r.top; ++row)
      std::copy_n(from + std::size_t(row) * image.width, r.right - r.left,
                  kept + std::size_t(row) * keptStride);
  }
  last.surface = s.surface;
  last.alpha = alpha;
  last.segment = segment;
  last.area = area;
  last.clip = std::move(rects);
  last.valid = true;
}

bool Desktop::ColoursThroughColormap() const { return !s_->x.format.trueColor; }

void Desktop::PaintOwnWindow(std::uint32_t id, const Image& picture) {
  SurfaceState& s = s_->surface;
  const Connection& x = s_->x;
  // Runs of one colour along each row, gathered by colour: a change of pen and one request
  // each.
  std::map<std::uint32_t, std::vector<xcb_rectangle_t>> runs;
  for (int y = 0; y < picture.height; ++y)
    for (int px = 0; px < picture.width;) {
      const std::uint32_t v = picture.At(px, y);
      int end = px + 1;
      while (end < picture.width && picture.At(end, y) == v) ++end;
      if (v >> 24 >= 0x80)
        runs[ScreenPixel(s.palette, x, v)].push_back(
            xcb_rectangle_t{std::int16_t(px), std::int16_t(y), std::uint16_t(end - px), 1});
      px = end;
    }
  for (const auto& [pixel, rects] : runs) {
    xcb_change_gc(x.c, s.gc, XCB_GC_FOREGROUND, &pixel);
    xcb_poly_fill_rectangle(x.c, id, s.gc, rects.size(), rects.data());
  }
  s.pen = Pen{};  // the surface's GC has another foreground now
  xcb_flush(x.c);
}

void Desktop::CopyArea(const Region& dst, int dx, int dy) {
  SurfaceState& s = s_->surface;
  s.lastPut.valid = false;
  const Connection& x = s_->x;
  // The region's rectangles come in bands top to bottom, left to right within a band. Each
  // copy must read pixels no earlier copy has written, so the order follows the direction of
  // the move: bands from the far side first, and within a band against dx.
  for (const RECT& r : dst.EachRect())
    FlattenOverlay(s, x, RECT{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy});
  for (const RECT& r : dst.EachRect()) NoteOverlayDrawn(s.frames, r);
  // Kept from call to call (Drain copies every Step); the layer has one thread.
  static std::vector<RECT>& rects = *new std::vector<RECT>;
  rects.clear();
  for (const RECT& r : dst.EachRect()) rects.push_back(r);
  auto copyBand = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = 0; k < to - from; ++k) {
      const RECT& r = rects[dx > 0 ? to - 1 - k : from + k];
      xcb_copy_area(x.c, s.surface, s.surface, SurfaceGc(s), r.left - dx, r.top - dy, r.left, r.top,
                    r.right - r.left, r.bottom - r.top);
    }
  };
  const std::size_t n = rects.size();
  if (dy > 0) {
    for (std::size_t end = n; end > 0;) {
      std::size_t from = end - 1;
      while (from > 0 && rects[from - 1].top == rects[end - 1].top) --from;
      copyBand(from, end);
      end = from;
    }
  } else {
    for (std::size_t from = 0; from < n;) {
      std::size_t end = from + 1;
      while (end < n && rects[end].top == rects[from].top) ++end;
      copyBand(from, end);
      from = end;
    }
  }
}

void Desktop::RepaintBackground(const Region& area) {
  SurfaceState& s = s_->surface;
  s.lastPut.valid = false;
  const Connection& x = s_->x;
  for (const RECT& r : area.EachRect()) {
    if (r.right <= r.left || r.bottom <= r.top) continue;
    NoteOverlayDrawn(s.frames, r);
    xcb_clear_area(x.c, 0, s.surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
}

void Desktop::ReadArea(const RECT& area, Image& out) {
  SurfaceState& s = s_->surface;
  const Connection& xc = s_->x;
  out = Image(std::max(0, int(area.right - area.left)), std::max(0, int(area.bottom - area.top)));
  RECT screen = ScreenRect();
  RECT r{std::max(area.left, screen.left), std::max(area.top, screen.top),
         std::min(area.right, screen.right), std::min(area.bottom, screen.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return;
  auto read = [&](xcb_drawable_t from) {
    return Reply<xcb_get_image_reply_t>(
        Await(xc, xcb_get_image_reply,
              xcb_get_image(xc.c, XCB_IMAGE_FORMAT_Z_PIXMAP, from, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, 0xFFFFFFFFu)));
  };
  Reply<xcb_get_image_reply_t> img = read(s.surface);
  if (!img) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (!xc.format.trueColor) {
    ReadCellsOf(xc, *img, w, h, [&](int x, int y, std::uint32_t rgb) {
      out.At(r.left - area.left + x, r.top - area.top + y) = 0xFF000000u | rgb;
    });
    return;
  }
  if (xc.format.bitsPerPixel != 32) return;
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img.get()));
  if (xcb_get_image_data_length(img.get()) < w * h * 4) return;
  // A transparent pixel of the 32-bit overlay shows the desktop under it, as it was read.
  Reply<xcb_get_image_reply_t> under;
  const std::uint32_t* below = nullptr;
  if (s.overlay.argb && s.overlay.picture != XCB_NONE) {
    for (int i = 0; i < w * h && !below; ++i)
      if (!((xc.format.msbFirst ? Swap32(data[i]) : data[i]) & 0xFF000000u)) {
        under = read(s.overlay.picture);
        if (under && xcb_get_image_data_length(under.get()) >= w * h * 4)
          below = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(under.get()));
        else break;
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = data[std::size_t(y) * w + x];
      if (xc.format.msbFirst) v = Swap32(v);
      if (below && !(v & 0xFF000000u)) {
        v = below[std::size_t(y) * w + x];
        if (xc.format.msbFirst) v = Swap32(v);
      }
      out.At(r.left - area.left + x, r.top - area.top + y) =
          0xFF000000u | (std::uint32_t(PartOf(v, xc.format.redMask)) << 16) |
          (std::uint32_t(PartOf(v, xc.format.greenMask)) << 8) |
          std::uint32_t(PartOf(v, xc.format.blueMask));
    }
}

}  // namespace win::x11
