// The layer's handle table and the objects behind the handles. Internal to src/win.
// Invariant: a handle finds its object only while the object lives; a slot's generation
// changes when it is freed, so a stale handle finds nothing. Each kind is counted.
#pragma once

#include "win/drawing/image.h"
#include "win/geometry/region.h"
#include "win/types.h"
#include "win/win.h"
#include "win/diagnostics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

// LTGRAY_BRUSH's colour: the face of dialogs, message boxes and windows without a picture.
inline constexpr COLORREF kLightGray = RGB(192, 192, 192);

// The stock pens and brushes: made when a backend is installed, dropped by the layer's reset.
void CreateStockObjects();
void ResetStockObjects();

struct Object {
  explicit Object(ObjectKind k) : kind(k) {}
  virtual ~Object() = default;
  ObjectKind kind;
  bool stock = false;  // stock objects are never freed by DeleteObject
};

class HandleTable {
 public:
  Handle Add(std::unique_ptr<Object> object);
  Object* Find(Handle h) const;
  template <class T>
  T* Find(Handle h, ObjectKind kind) const {
    Object* o = Find(h);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
  }
  // Frees the object; false when the handle names nothing.
  bool Free(Handle h);
  // Frees the handle and hands its object over; none when the handle names nothing.
  std::unique_ptr<Object> Take(Handle h);
  int Live(ObjectKind kind) const { return live_[static_cast<int>(kind)]; }
  void Clear();

 private:
  struct Slot {
    std::unique_ptr<Object> object;
    std::uint8_t generation = 1;
  };
  std::vector<Slot> slots_{1};  // slot 0 is never used: handle 0 is no object
  std::vector<std::uint32_t> free_;
  std::array<int, static_cast<int>(ObjectKind::Count)> live_{};
};

HandleTable& Handles();

struct PenObject : Object {
  PenObject() : Object(ObjectKind::Pen) {}
  int style = PS_SOLID;
  COLORREF color = 0;
};

struct BrushObject : Object {
  BrushObject() : Object(ObjectKind::Brush) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct BitmapObject : Object {
  BitmapObject() : Object(ObjectKind::Bitmap) {}
  Image image;
  bool selected = false;
};

struct RegionObject : Object {
  explicit RegionObject(const RECT& rc) : Object(ObjectKind::Region), region(rc) {}
  Region region;
  // A window region rebuilt window by window makes and deletes two regions a window: their
  // memory is kept for the next ones (regions.cpp).
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size);
};

struct IconObject : Object {
  IconObject() : Object(ObjectKind::Icon) {}
  Image image;  // alpha 0 is the mask's transparent pixels; never changed once loaded
  // Prepared once by PrepareIconMask, for drawing into a bitmap without testing each pixel:
  // all ones over each opaque pixel, 0 elsewhere; and the rows that hold any opaque pixel.
  std::vector<std::uint32_t> mask;
  int firstOpaqueRow = 0, endOpaqueRow = 0;
};

void PrepareIconMask(IconObject& icon);

struct CursorObject : Object {
  CursorObject() : Object(ObjectKind::Cursor) {}
};

struct DcObject : Object {
  DcObject() : Object(ObjectKind::DC) {}
  HWND window;        // a window's context; none for a memory context
  bool memory = false;
  HBITMAP bitmap;     // the memory context's bitmap; none until one is selected
  HPEN pen;
  HBRUSH brush;
  POINT position;
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF textColor = 0;
};

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance;
  HICON icon;
  HCURSOR cursor;
  HBRUSH background;
};

struct WindowObject : Object {
  WindowObject() : Object(ObjectKind::Window) {}
  // First what a window region's rebuild asks of every window (visible, where), so that it
  // lies in the object's first cache line.
  bool child = false;
  bool visible = false;
  bool minimized = false;
  bool enabled = true;
  bool desktop = false;  // the desktop window itself
  bool foreign = false;  // another program's window, known through the backend
  RECT normal;           // the restored rectangle in screen coordinates (children: in the parent's client)
  HWND parent;           // owner of a top-level window, parent of a child
  DWORD style = 0;
  WNDPROC proc = nullptr;
  std::string className;
  std::string title;
  int id = 0;            // a child's control id
  POINT minPosition{-1, -1};
  bool minPlaced = false;  // the icon's place is the user's, not a slot
  HBRUSH background;
  HICON icon;
  std::vector<HWND> children;
  void* extra = nullptr; // dialog data owned by the dialog manager
};

WindowObject* FindWindow(HWND hwnd);
// Windows by handle value, for ordered maps (handles have no order of their own).
struct HandleLess {
  bool operator()(HWND a, HWND b) const { return a.value < b.value; }
};

// The windows of the desktop, bottom first. Shared with the backends and the dialog manager.
const std::vector<HWND>& TopLevelWindows();
// The rectangle a window covers on the screen: its icon when minimized.
RECT ScreenRectOf(const WindowObject& w);
// The part of the desktop no visible top-level window covers.
const Region& UncoveredDesktop();
// Changes whenever the uncovered desktop may have; two different ones never share a value.
std::uint64_t UncoveredDesktopGeneration();
// Windows moved, shown or hidden: the uncovered part changes, and the desktop repaints what
// a window left.
void WindowGeometryChanged(const Region& before, bool wasCovering, HWND hwnd);
// All that a window covers on the screen: its rectangle, and its icon's title (a minimized
// window of the program shows its title in a box under its icon, win/icon_layout.h).
Region CoverOf(const WindowObject& w);
void MarkDesktopInvalid(const Region& area);
// Sends what the desktop's drawing since the last send changes (win/drawing/shown_desktop.h):
// before any other desktop operation and before the program waits.
void SendDesktopFills();
// Repaints the desktop's invalid area now (UpdateWindow of the desktop).
void RepaintDesktop();
bool DesktopNeedsRepaint();

}  // namespace win
