// Device contexts, pens, brushes, bitmaps and the drawing calls. Pens and brushes become
// runs of pixels here, once: a desktop context sends them, clipped to the uncovered desktop,
// to the backend; a memory context writes them into its bitmap.
#include "win/backend.h"
#include "win/drawing/icon_image.h"
#include "win/drawing/objects.h"
#include "win/drawing/pixel_rows.h"
#include "win/drawing/shown_desktop.h"
#include "win/geometry/raster.h"
#include "win/windows/window_internal.h"

#include <algorithm>
#include <unordered_map>

namespace win {

namespace {

struct StockObjects {
  HGDIOBJ objects[9];
  HBITMAP defaultBitmap;  // the 1 x 1 bitmap a new memory context holds
};

StockObjects& Stock() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static StockObjects& stock = *new StockObjects;
  return stock;
}

DcObject* FindDc(HDC hdc) { return Handles().Find<DcObject>(hdc, ObjectKind::DC); }
PenObject* FindPen(HGDIOBJ h) { return Handles().Find<PenObject>(h, ObjectKind::Pen); }
BrushObject* FindBrush(HGDIOBJ h) { return Handles().Find<BrushObject>(h, ObjectKind::Brush); }
BitmapObject* FindBitmap(HGDIOBJ h) { return Handles().Find<BitmapObject>(h, ObjectKind::Bitmap); }

template <class T>
HGDIOBJ AddObject(std::unique_ptr<T> object, bool stock) {
  object->stock = stock;
  return HGDIOBJ{Handles().Add(std::move(object))};
}

HGDIOBJ MakePen(int style, COLORREF color, bool stock) {
  auto pen = std::make_unique<PenObject>();
  pen->style = style;
  pen->color = color;
  return AddObject(std::move(pen), stock);
}

HGDIOBJ MakeBrush(bool hollow, COLORREF color, bool stock) {
  auto brush = std::make_unique<BrushObject>();
  brush->hollow = hollow;
  brush->color = color;
  return AddObject(std::move(brush), stock);
}

// A window's context given back, kept for the next GetDC: a Step takes one and gives it back.
std::unique_ptr<DcObject>& SpareDc() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::unique_ptr<DcObject>& spare = *new std::unique_ptr<DcObject>;
  return spare;
}

// The runs a drawing call makes; kept between calls so that a Step allocates nothing.
std::vector<raster::Span>& Scratch() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::vector<raster::Span>& spans = *new std::vector<raster::Span>;
  spans.clear();
  return spans;
}

// The runs of a desktop context, clipped to the uncovered desktop.
std::vector<raster::Span>& Clipped() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static std::vector<raster::Span>& spans = *new std::vector<raster::Span>;
  spans.clear();
  return spans;
}

// Where a context's pixels go, with the clip that applies.
void Emit(DcObject& dc, std::vector<raster::Span>& spans, COLORREF color) {
  if (spans.empty()) return;
  if (dc.memory) {
    BitmapObject* bmp = FindBitmap(dc.bitmap);
    if (!bmp) return;
    Image& img = bmp->image;
    raster::Clip(spans, RECT{0, 0, img.width, img.height});
    std::uint32_t px = PixelOf(color);
    for (const raster::Span& s : spans) FillRow(&img.At(s.x0, s.y), s.x1 - s.x0, px);
    return;
  }
  WindowObject* w = FindWindow(dc.window);
  if (!w || !w->desktop) return;  // drawing on the program's own windows is the backend's
  // Wanted only: the desktop's drawing reaches the backend at the next send, as what it changes.
  std::vector<raster::Span>& clipped = Clipped();
  raster::ClipToRegion(spans, UncoveredDesktop(), clipped);
  WantFilled(clipped, color);
}

// A desktop line drawn again through the same uncovered desktop costs no rasterising: Quix
// draws its whole trail each Step, all but its newest lines as the Step before. The clipped
// runs are kept by endpoints, in two maps: the lines of this while and of the last one.
struct LineKey {
  int x0, y0, x1, y1;
  bool operator==(const LineKey&) const = default;
};
struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const {
    std::uint64_t h = std::uint32_t(k.x0) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::uint32_t(k.y0)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::uint32_t(k.x1)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::uint32_t(k.y1)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 32));
  }
};
struct KeptLine {
  std::uint64_t clip = 0;  // the uncovered desktop's generation the runs were clipped to
  ShownLine shown;
};
struct KeptLines {
  std::unordered_map<LineKey, KeptLine, LineKeyHash> now, before;
};
// A trail of a few dozen lines stays kept; a line unused for a while is dropped.
constexpr std::size_t kKeptLinesMost = 64;

KeptLines& Kept() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static KeptLines& kept = *new KeptLines;
  return kept;
}

// The line's runs on the uncovered desktop, rasterised only when not kept for this clip.
ShownLine& DesktopLine(int x0, int y0, int x1, int y1) {
  KeptLines& kept = Kept();
  const LineKey key{x0, y0, x1, y1};
  const std::uint64_t clip = UncoveredDesktopGeneration();
  auto it = kept.now.find(key);
  if (it == kept.now.end()) {
    if (kept.now.size() >= kKeptLinesMost) {
      kept.before = std::move(kept.now);
      kept.now.clear();
    }
    auto old = kept.before.find(key);
    if (old != kept.before.end()) {
      it = kept.now.emplace(key, std::move(old->second)).first;
      kept.before.erase(old);
    } else {
      it = kept.now.emplace(key, KeptLine{}).first;
    }
  }
  KeptLine& line = it->second;
  if (line.clip != clip || clip == 0) {
    std::vector<raster::Span>& spans = Scratch();
    raster::Line(x0, y0, x1, y1, spans);
    std::vector<raster::Span> clipped;
    clipped.reserve(spans.size());  // mostly as many: one allocation
    raster::ClipToRegion(spans, UncoveredDesktop(), clipped);
    line.shown = MakeShownLine(std::move(clipped));
    line.clip = clip;
  }
  return line.shown;
}

void StrokeAndFill(HDC hdc, const RECT& box, bool ellipse) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return;
  std::vector<raster::Span>& spans = Scratch();
  if (BrushObject* brush = FindBrush(dc->brush); brush && !brush->hollow) {
    if (ellipse) raster::EllipseInterior(box, spans);
    else raster::RectangleInterior(box, spans);
    Emit(*dc, spans, brush->color);
  }
  spans.clear();
  if (PenObject* pen = FindPen(dc->pen); pen && pen->style != PS_NULL) {
    if (ellipse) raster::EllipseOutline(box, spans);
    else raster::RectangleOutline(box, spans);
    Emit(*dc, spans, pen->color);
  }
}

}  // namespace

void CreateStockObjects() {
  StockObjects& s = Stock();
  s.objects[WHITE_BRUSH] = MakeBrush(false, RGB(255, 255, 255), true);
  s.objects[LTGRAY_BRUSH] = MakeBrush(false, kLightGray, true);
  s.objects[GRAY_BRUSH] = MakeBrush(false, RGB(128, 128, 128), true);
  s.objects[DKGRAY_BRUSH] = MakeBrush(false, RGB(64, 64, 64), true);
  s.objects[BLACK_BRUSH] = MakeBrush(false, RGB(0, 0, 0), true);
  s.objects[NULL_BRUSH] = MakeBrush(true, 0, true);
  s.objects[WHITE_PEN] = MakePen(PS_SOLID, RGB(255, 255, 255), true);
  s.objects[BLACK_PEN] = MakePen(PS_SOLID, RGB(0, 0, 0), true);
  s.objects[NULL_PEN] = MakePen(PS_NULL, 0, true);
  auto bmp = std::make_unique<BitmapObject>();
  bmp->image = Image(1, 1, 0xFF000000u);
  s.defaultBitmap = HBITMAP{AddObject(std::move(bmp), true)};
}

void ResetStockObjects() {
  Stock() = StockObjects{};
  Kept() = KeptLines{};
  ResetShownDesktop();
}

void SendDesktopFills() { SendWanted(); }

// The pixels a desktop context would show: for BitBlt from the desktop and for tests.
void PutOnDesktop(const Image& image, int x, int y, int sx, int sy, int width, int height) {
  SendDesktopFills();
  Region clip{RECT{x, y, x + width, y + height}};
  clip.Intersect(UncoveredDesktop());
  if (clip.Empty()) return;
  CurrentBackend().PutImage(clip, x, y, image, sx, sy, width, height);
  ForgetShown(clip);
}

}  // namespace win

using namespace win;

HDC GetDC(HWND hwnd) {
  HWND target = hwnd ? hwnd : GetDesktopWindow();
  if (!FindWindow(target)) return HDC();
  std::unique_ptr<DcObject> dc = std::move(SpareDc());
  if (dc) *dc = DcObject{};
  else dc = std::make_unique<DcObject>();
  dc->window = target;
  dc->pen = HPEN(Stock().objects[BLACK_PEN]);
  dc->brush = HBRUSH(Stock().objects[WHITE_BRUSH]);
  return HDC{Handles().Add(std::move(dc))};
}

int ReleaseDC(HWND, HDC hdc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || dc->memory) return 0;
  SpareDc().reset(static_cast<DcObject*>(Handles().Take(hdc).release()));
  // Sent now; the backend flushes before the program sleeps, once for all of a Step's contexts.
  if (HasBackend()) SendDesktopFills();
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DcObject>();
  dc->memory = true;
  dc->bitmap = Stock().defaultBitmap;
  dc->pen = HPEN(Stock().objects[BLACK_PEN]);
  dc->brush = HBRUSH(Stock().objects[WHITE_BRUSH]);
  return HDC{Handles().Add(std::move(dc))};
}

BOOL DeleteDC(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !dc->memory) return FALSE;
  if (BitmapObject* bmp = FindBitmap(dc->bitmap)) bmp->selected = false;
  return Handles().Free(hdc) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int which) {
  if (which < 0 || which > NULL_PEN) return HGDIOBJ();
  return Stock().objects[which];
}

HPEN SelectObject(HDC hdc, HPEN pen) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !FindPen(pen)) return HPEN();
  HPEN old = dc->pen;
  dc->pen = pen;
  return old;
}

HBRUSH SelectObject(HDC hdc, HBRUSH brush) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !FindBrush(brush)) return HBRUSH();
  HBRUSH old = dc->brush;
  dc->brush = brush;
  return old;
}

HBITMAP SelectObject(HDC hdc, HBITMAP bitmap) {
  DcObject* dc = FindDc(hdc);
  BitmapObject* bmp = FindBitmap(bitmap);
  if (!dc || !dc->memory || !bmp || (bmp->selected && dc->bitmap != bitmap)) return HBITMAP();
  HBITMAP old = dc->bitmap;
  if (BitmapObject* prev = FindBitmap(old)) prev->selected = false;
  dc->bitmap = bitmap;
  if (!bmp->stock) bmp->selected = true;
  return old;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return HBRUSH(MakeBrush(false, color & 0xFFFFFF, false));
}

HPEN CreatePen(int style, int, COLORREF color) {
  return HPEN(MakePen(style == PS_NULL ? PS_NULL : PS_SOLID, color & 0xFFFFFF, false));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!FindDc(hdc) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return HBITMAP();
  auto bmp = std::make_unique<BitmapObject>();
  bmp->image = Image(width, height, 0xFF000000u);
  return HBITMAP{Handles().Add(std::move(bmp))};
}

BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Handles().Find(object);
  if (!o || o->stock) return FALSE;
  switch (o->kind) {
    case ObjectKind::Pen:
    case ObjectKind::Brush:
    case ObjectKind::Region:
      break;
    case ObjectKind::Bitmap:
      if (static_cast<BitmapObject*>(o)->selected) return FALSE;  // as Windows refuses
      break;
    default:
      return FALSE;
  }
  return Handles().Free(object) ? TRUE : FALSE;
}

DWORD MoveTo(HDC hdc, int x, int y) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  POINT old = dc->position;
  dc->position = POINT{x, y};
  return (static_cast<DWORD>(old.y & 0xFFFF) << 16) | static_cast<DWORD>(old.x & 0xFFFF);
}

BOOL LineTo(HDC hdc, int x, int y) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  PenObject* pen = FindPen(dc->pen);
  if (pen && pen->style != PS_NULL) {
    WindowObject* w = dc->memory ? nullptr : FindWindow(dc->window);
    if (w && w->desktop) {
      WantLine(DesktopLine(dc->position.x, dc->position.y, x, y), pen->color);
    } else {
      std::vector<raster::Span>& spans = Scratch();
      raster::Line(dc->position.x, dc->position.y, x, y, spans);
      Emit(*dc, spans, pen->color);
    }
  }
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  if (!FindDc(hdc)) return FALSE;
  StrokeAndFill(hdc, RECT{left, top, right, bottom}, false);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (!FindDc(hdc)) return FALSE;
  StrokeAndFill(hdc, RECT{left, top, right, bottom}, true);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  DcObject* dc = FindDc(hdc);
  BrushObject* b = FindBrush(brush);
  if (!dc || !rc || !b) return 0;
  if (b->hollow) return 1;
  std::vector<raster::Span>& spans = Scratch();
  raster::Fill(*rc, spans);
  Emit(*dc, spans, b->color);
  return 1;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  DcObject* dc = FindDc(hdc);
  IconObject* ico = Handles().Find<IconObject>(icon, ObjectKind::Icon);
  if (!dc || !ico) return FALSE;
  const Image& img = ico->image;
  if (dc->memory) {
    // Into a bitmap the opaque pixels go straight, as the runs below would put them, through
    // the mask made when the icon was loaded.
    BitmapObject* bmp = FindBitmap(dc->bitmap);
    if (!bmp) return TRUE;
    Image& to = bmp->image;
    const int row0 = int(std::clamp<long long>(-(long long)y, 0, img.height));
    const int row1 = int(std::clamp<long long>((long long)to.height - y, row0, img.height));
    const int col0 = int(std::clamp<long long>(-(long long)x, 0, img.width));
    const int col1 = int(std::clamp<long long>((long long)to.width - x, col0, img.width));
    if (col1 <= col0) return TRUE;
    // An opaque icon pixel is 0xFF...... already, as PixelOf(ColorOf(px)) would make it.
    const int first = std::max(row0, ico->firstOpaqueRow), end = std::min(row1, ico->endOpaqueRow);
    for (int row = first; row < end; ++row) {
      const std::size_t at = std::size_t(row) * img.width + col0;
      CopyRowThroughMask(img.pixels.data() + at, ico->mask.data() + at, col1 - col0,
                         &to.At(x + col0, y + row));
    }
    return TRUE;
  }
  // One run per stretch of opaque pixels of one colour: transparent pixels stay untouched.
  std::vector<raster::Span>& spans = Scratch();
  for (int row = 0; row < img.height; ++row) {
    int col = 0;
    while (col < img.width) {
      std::uint32_t px = img.At(col, row);
      if ((px >> 24) == 0) { ++col; continue; }
      int end = col + 1;
      while (end < img.width && img.At(end, row) == px) ++end;
      spans.clear();
      spans.push_back(raster::Span{y + row, x + col, x + end});
      Emit(*dc, spans, ColorOf(px));
      col = end;
    }
  }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  DcObject* d = FindDc(dst);
  DcObject* s = FindDc(src);
  if (!d || !s || rop != SRCCOPY || width <= 0 || height <= 0) return FALSE;
  // A memory source is read in place; only a copy within one bitmap needs the old pixels
  // kept apart, so a band blitted from a screen-sized image does not copy the whole image.
  Image copy;
  const Image* sourcePtr = &copy;
  if (s->memory) {
    BitmapObject* bmp = FindBitmap(s->bitmap);
    if (!bmp) return FALSE;
    sourcePtr = &bmp->image;
    if (d->memory && d->bitmap == s->bitmap) {
      copy = bmp->image;
      sourcePtr = &copy;
    }
  } else {
    SendDesktopFills();
    CurrentBackend().ReadArea(RECT{sx, sy, sx + width, sy + height}, copy);
    sx = 0;
    sy = 0;
  }
  const Image& source = *sourcePtr;
  // Only the part of the source that exists is copied.
  int x0 = std::max(0, -sx), y0 = std::max(0, -sy);
  int x1 = std::min(width, source.width - sx), y1 = std::min(height, source.height - sy);
  if (x1 <= x0 || y1 <= y0) return TRUE;
  if (d->memory) {
    BitmapObject* bmp = FindBitmap(d->bitmap);
    if (!bmp) return FALSE;
    for (int row = y0; row < y1; ++row)
      for (int col = x0; col < x1; ++col)
        if (bmp->image.Contains(x + col, y + row))
          bmp->image.At(x + col, y + row) = source.At(sx + col, sy + row) | 0xFF000000u;
    return TRUE;
  }
  WindowObject* w = FindWindow(d->window);
  if (!w || !w->desktop) return TRUE;
  PutOnDesktop(source, x + x0, y + y0, sx + x0, sy + y0, x1 - x0, y1 - y0);
  return TRUE;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  COLORREF old = dc->bkColor;
  dc->bkColor = color;
  return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  COLORREF old = dc->textColor;
  dc->textColor = color;
  return old;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (!w->desktop) {
    if (HasBackend()) CurrentBackend().WindowChanged(hwnd);
    return TRUE;
  }
  MarkDesktopInvalid(rc ? Region(*rc) : Region(CurrentBackend().ScreenRect()));
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WindowObject* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (w->desktop) RepaintDesktop();
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                   RECT* updateRect, UINT) {
  WindowObject* w = FindWindow(hwnd);
  if (!w || !w->desktop) return ERROR;
  if (updateRect) *updateRect = RECT{};
  RECT area = scroll ? *scroll : CurrentBackend().ScreenRect();
  Region source{area};
  source.Intersect(Region(CurrentBackend().ScreenRect()));
  if (clip) source.Intersect(Region(*clip));
  if (dx == 0 && dy == 0) return NULLREGION;
  // A pixel moves only when both where it comes from and where it lands are uncovered
  // desktop inside the scroll rectangle; what it leaves behind keeps its old value. Where no
  // window lies over the source or where it goes (Drain's square, mostly), the uncovered
  // desktop takes nothing away, and is not intersected.
  RECT before = source.Extents(), after = before, reach;
  OffsetRect(&after, dx, dy);
  UnionRect(&reach, &before, &after);
  const bool open = UncoveredDesktop().Holds(reach);
  if (!open) source.Intersect(UncoveredDesktop());
  Region dst = source;
  dst.Translate(dx, dy);
  dst.Intersect(Region(area));
  if (clip) dst.Intersect(Region(*clip));
  if (!open) dst.Intersect(UncoveredDesktop());
  SendDesktopFills();
  if (!dst.Empty()) {
    CurrentBackend().CopyArea(dst, dx, dy);
    // A backend may make the source's background its own pixels before copying (X's
    // transparent overlay).
    Region from = dst;
    from.Translate(-dx, -dy);
    from.Union(dst);
    ForgetShown(from);
  }
  return SIMPLEREGION;
}
