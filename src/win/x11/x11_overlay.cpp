// The overlay of our own: made full screen, click-through and out of every list, given what
// the user's desktop shows as its background, and kept at the bottom of the stack.
#include "win/x11/x11_surface.h"

#include "win/geometry/rect.h"
#include "win/x11/x11_own_windows.h"
#include "win/x11/x11_traits.h"
#include "win/x11/x11_window_list.h"

#include <xcb/render.h>
#include <xcb/shape.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace win::x11 {

namespace {

// A desktop shell's window shows a picture of its own: the overlay takes it, read once before
// the overlay maps. What other windows hide of it then takes the colour of a point they
// leave free.
xcb_pixmap_t ReadShellPicture(const SurfaceState& surface, const Connection& x,
                              const WindowList& list, const OwnWindows& own,
                              const TopWindow& shell) {
  const int width = surface.screenWidth, height = surface.screenHeight;
  int originX = shell.x + shell.border,
      originY = shell.y + shell.border;  // its inside, on the screen
  POINT sample{width / 2, height / 2};
  const POINT candidates[] = {
      {width / 2, height / 2}, {4, 4}, {width - 5, 4}, {4, height - 5}, {width - 5, height - 5}};
  for (const POINT& p : candidates) {
    bool covered = false;
    for (const TopWindow& w : list.windows)
      if (WindowFacts facts = FactsOf(w, own, surface); IsWall(facts)) {
        RECT r = WallOf(facts);
        covered |= p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
      }
    if (!covered) {
      sample = p;
      break;
    }
  }
  Reply<xcb_get_image_reply_t> px(
      Await(x, xcb_get_image_reply,
            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, shell.id, sample.x - originX,
                          sample.y - originY, 1, 1, 0xFFFFFFFFu)));
  std::uint32_t fill = 0;
  if (px && xcb_get_image_data_length(px.get()) >= 4)
    std::memcpy(&fill, xcb_get_image_data(px.get()), 4);
  xcb_pixmap_t picture = xcb_generate_id(x.c);
  xcb_create_pixmap(x.c, x.screen->root_depth, picture, x.root, width, height);
  xcb_gcontext_t gc = xcb_generate_id(x.c);
  std::uint32_t values[] = {fill, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(x.c, gc, picture,
                XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_rectangle_t all{0, 0, std::uint16_t(width), std::uint16_t(height)};
  xcb_poly_fill_rectangle(x.c, picture, gc, 1, &all);
  xcb_copy_area(x.c, shell.id, picture, gc, -originX, -originY, 0, 0, width, height);
  xcb_free_gc(x.c, gc);
  return picture;
}

// The screen as the compositor shows it now, windows and all, read before the overlay maps.
xcb_pixmap_t ReadScreenPicture(const SurfaceState& surface, const Connection& x) {
  xcb_pixmap_t picture = xcb_generate_id(x.c);
  xcb_create_pixmap(x.c, x.screen->root_depth, picture, x.root, surface.screenWidth,
                    surface.screenHeight);
  xcb_gcontext_t gc = xcb_generate_id(x.c);
  std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(x.c, gc, picture, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_copy_area(x.c, x.root, picture, gc, 0, 0, 0, 0, surface.screenWidth, surface.screenHeight);
  xcb_free_gc(x.c, gc);
  return picture;
}

// A point of the screen that no window of the list covers, if there is one.
bool UncoveredPoint(const SurfaceState& surface, const WindowList& list, POINT& found) {
  const int width = surface.screenWidth, height = surface.screenHeight;
  const POINT candidates[] = {{width / 2, height / 2}, {4, 4}, {width - 5, 4},
                              {4, height - 5}, {width - 5, height - 5}, {width / 2, 4}};
  for (const POINT& p : candidates) {
    bool covered = false;
    for (const TopWindow& w : list.windows) {
      const RECT box = OuterBox(w);
      covered |= w.mapped && PtInRect(&box, p);
    }
    if (!covered) {
      found = p;
      return true;
    }
  }
  return false;
}

}  // namespace

void ReadRootPixel(SurfaceState& surface, const Connection& x, const WindowList& list) {
  POINT sample{};
  if (list.listRoot != x.root || !UncoveredPoint(surface, list, sample)) return;
  Reply<xcb_get_image_reply_t> px(
      Await(x, xcb_get_image_reply,
            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, sample.x, sample.y, 1, 1,
                          0xFFFFFFFFu)));
  if (!px || xcb_get_image_data_length(px.get()) < 4) return;
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, xcb_get_image_data(px.get()), 4);
  if (x.screen->root_depth < 32) pixel &= (1u << x.screen->root_depth) - 1;  // the row's padding
  surface.rootPixel = pixel;
}

namespace {

// A compositor does not paint a ParentRelative background on the overlay it redirects: an
// erasure there left what was drawn (Quix's trail grew without end) and showed what the
// root's pixels held. There the overlay takes a picture of the root's colour of its own.
xcb_pixmap_t RootColourPicture(const SurfaceState& surface, const Connection& x) {
  const int width = surface.screenWidth, height = surface.screenHeight;
  xcb_pixmap_t picture = xcb_generate_id(x.c);
  xcb_create_pixmap(x.c, x.screen->root_depth, picture, x.root, width, height);
  xcb_gcontext_t gc = xcb_generate_id(x.c);
  std::uint32_t values[] = {*surface.rootPixel, 0};
  xcb_create_gc(x.c, gc, picture, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_rectangle_t all{0, 0, std::uint16_t(width), std::uint16_t(height)};
  xcb_poly_fill_rectangle(x.c, picture, gc, 1, &all);
  xcb_free_gc(x.c, gc);
  return picture;
}

}  // namespace

// The overlay's background is what the desktop shows: a desktop shell's window's own picture
// where one covers the root (the wallpaper it publishes may not be what it shows: xfdesktop
// 4.18 published a black one here); else the root pixmap a desktop setter published, when its
// depth fits; else the root's own background, whatever it is (a plain colour set with
// xsetroot, the server's default): through a parent-relative background, or under a
// compositor a picture of its colour.
void SetOverlayBackground(SurfaceState& surface, const Connection& x, const WindowList& list,
                          const OwnWindows& own) {
  Overlay& o = surface.overlay;
  if (o.argb) {
    // Transparent: the compositor shows its own desktop through it. What it showed is read
    // once, while the overlay was not yet on the screen.
    if (o.picture == XCB_NONE) {
      o.picture = ReadScreenPicture(surface, x);
      o.pictureRender = xcb_generate_id(x.c);
      xcb_render_create_picture(x.c, o.pictureRender, o.picture, o.pictureFormat, 0, nullptr);
    }
    o.pixmap = o.picture;
    std::uint32_t transparent = 0;
    xcb_change_window_attributes(x.c, surface.surface, XCB_CW_BACK_PIXEL, &transparent);
    xcb_clear_area(x.c, 0, surface.surface, 0, 0, 0, 0);
    NoteOverlayDrawn(surface.frames, RECT{0, 0, surface.screenWidth, surface.screenHeight});
    ShowGrounds(own, x, surface);
    return;
  }
  std::uint32_t background = XCB_BACK_PIXMAP_PARENT_RELATIVE;
  xcb_pixmap_t picture = XCB_NONE;
  if (const TopWindow* shell = CoveringShell(list, own, surface)) {
    background = picture = ReadShellPicture(surface, x, list, own, *shell);
  } else {
    xcb_pixmap_t pixmap = WindowProperty(x, x.root, x.atoms[XRootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap == XCB_NONE)
      pixmap = WindowProperty(x, x.root, x.atoms[EsetrootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap != XCB_NONE) {
      Reply<xcb_get_geometry_reply_t> g(
          Await(x, xcb_get_geometry_reply, xcb_get_geometry(x.c, pixmap)));
      if (g && g->depth == x.screen->root_depth) background = pixmap;
    } else if (surface.composited && surface.rootPixel && list.listRoot == x.root) {
      background = picture = RootColourPicture(surface, x);
    }
  }
  xcb_change_window_attributes(x.c, surface.surface, XCB_CW_BACK_PIXMAP, &background);
  // Our windows over the overlay cut their grounds from its picture, so a shell's picture
  // read here is kept until the next one.
  if (o.picture != XCB_NONE) xcb_free_pixmap(x.c, o.picture);
  o.picture = picture;
  o.pixmap = background == XCB_BACK_PIXMAP_PARENT_RELATIVE ? XCB_NONE : background;
  xcb_clear_area(x.c, 0, surface.surface, 0, 0, 0, 0);
  ShowGrounds(own, x, surface);
}

namespace {

// Its window manager keeps the overlay in the desktop's layer, but may raise a shell's window
// there above it (marco does as caja's desktop is clicked): the shell's window is asked to go
// below, as a pager asks (marco lets a raise of ours, from no user's click, go by). Asked once
// each time the overlay is found below; a manager that refuses is not asked on.
void KeepShellBelow(SurfaceState& surface, const Connection& x, const WindowList& list, const OwnWindows& own) {
  const TopWindow* shell = CoveringShell(list, own, surface);
  int ours = -1, theirs = -1;
  for (int i = 0; i < int(list.windows.size()); ++i) {
    const TopWindow& w = list.windows[std::size_t(i)];
    auto client = list.frameClient.find(w.id);
    if (w.id == surface.surface || (client != list.frameClient.end() && client->second == surface.surface)) ours = i;
    if (shell && w.id == shell->id) theirs = i;
  }
  const bool below = ours >= 0 && theirs > ours;
  if (below && !surface.overlay.lowerAsked) {
    auto client = list.frameClient.find(shell->id);
    std::uint32_t lower = XCB_STACK_MODE_BELOW;
    xcb_configure_window(x.c, client != list.frameClient.end() ? client->second : shell->id,
                         XCB_CONFIG_WINDOW_STACK_MODE, &lower);
  }
  surface.overlay.lowerAsked = below;
}

}  // namespace

// The overlay lies just above the desktop shell's window, else at the bottom: below every
// other program's window. Restacked when something (a window manager lowering a frame, a
// shell raising itself) has put it elsewhere, or when `now`.
void KeepOverlayDown(SurfaceState& surface, const Connection& x, WindowList& list,
                     const OwnWindows& own, bool now) {
  if (surface.overlay.managed) {
    KeepShellBelow(surface, x, list, own);
    return;
  }
  const TopWindow* shell = CoveringShell(list, own, surface);
  bool wrong = now;
  bool seen = false;
  for (const TopWindow& w : list.windows) {
    if (w.id == surface.surface) {
      seen = true;
      continue;
    }
    if (!seen && (IsWall(FactsOf(w, own, surface)) || own.aboveSurface.count(w.id))) wrong = true;
    if (seen && shell && w.id == shell->id) wrong = true;
  }
  if (!seen) wrong = true;
  if (!wrong) return;
  xcb_window_t below = shell ? shell->id : XCB_NONE;
  if (shell) {
    std::uint32_t stack[] = {shell->id, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x.c, surface.surface,
                         XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(x.c, surface.surface, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
  // The list has it there at once (an override-redirect window goes where it asks): our windows
  // stacked above it before its ConfigureNotify arrives go by where it is, not where it was
  // (the icon went below mutter's guard window so).
  Restack(list, surface.surface, below);
}

namespace {

xcb_render_pictformat_t FormatOf(const xcb_render_query_pict_formats_reply_t* formats,
                                 xcb_visualid_t visual) {
  for (auto sc = xcb_render_query_pict_formats_screens_iterator(formats); sc.rem;
       xcb_render_pictscreen_next(&sc))
    for (auto d = xcb_render_pictscreen_depths_iterator(sc.data); d.rem;
         xcb_render_pictdepth_next(&d))
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
           xcb_render_pictvisual_next(&v))
        if (v.data->visual == visual) return v.data->format;
  return XCB_NONE;
}

// A 32-bit TrueColor visual, whose pixels a compositor blends by their alpha, with the RENDER
// formats of it and of the screen's visual (a copy on the overlay first fills what is
// transparent there from the picture under it). None without RENDER.
xcb_visualid_t ArgbVisual(Overlay& o, const Connection& x) {
  xcb_visualid_t argb = XCB_NONE;
  for (auto d = xcb_screen_allowed_depths_iterator(x.screen); d.rem && argb == XCB_NONE;
       xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == x.format.redMask &&
          v.data->green_mask == x.format.greenMask && v.data->blue_mask == x.format.blueMask) {
        argb = v.data->visual_id;
        break;
      }
  }
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(x.c, &xcb_render_id);
  if (argb == XCB_NONE || !render || !render->present) return XCB_NONE;
  Reply<xcb_render_query_version_reply_t> version(
      Await(x, xcb_render_query_version_reply, xcb_render_query_version(x.c, 0, 11)));
  Reply<xcb_render_query_pict_formats_reply_t> formats(
      Await(x, xcb_render_query_pict_formats_reply, xcb_render_query_pict_formats(x.c)));
  if (!version || !formats) return XCB_NONE;
  o.format = FormatOf(formats.get(), argb);
  o.pictureFormat = FormatOf(formats.get(), x.screen->root_visual);
  return o.format != XCB_NONE && o.pictureFormat != XCB_NONE ? argb : XCB_NONE;
}

}  // namespace

void TakeNoInput(const Connection& x, xcb_window_t w) {
  xcb_shape_rectangles(x.c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0, nullptr);
}

void TakeNoInputUpTo(const Connection& x, xcb_window_t w, xcb_window_t top) {
  for (int depth = 0; depth < 8 && w != XCB_NONE && w != top && w != x.root; ++depth) {
    TakeNoInput(x, w);
    Reply<xcb_query_tree_reply_t> tree(Await(x, xcb_query_tree_reply, xcb_query_tree(x.c, w)));
    w = tree ? tree->parent : XCB_NONE;
  }
}

// The overlay: full screen, override-redirect (no frame, no placement, no focus) unless the
// traits say a window manager must keep it, out of taskbar and pager, taking no input, with
// what the user's desktop shows as its background.
void CreateOverlay(SurfaceState& surface, const Connection& x, const Traits& traits,
                   WindowList& list, OwnWindows& own) {
  Overlay& o = surface.overlay;
  const xcb_window_t window = xcb_generate_id(x.c);
  surface.surface = window;
  o.managed = OverlayKeptByManager(traits);
  o.wantsArgb = OverlayTransparent(traits, CoveringShell(list, own, surface) != nullptr);
  const xcb_visualid_t argb = o.wantsArgb ? ArgbVisual(o, x) : XCB_NONE;
  o.argb = argb != XCB_NONE;
  const int width = surface.screenWidth, height = surface.screenHeight;
  if (o.argb) {
    o.colormap = xcb_generate_id(x.c);
    xcb_create_colormap(x.c, XCB_COLORMAP_ALLOC_NONE, o.colormap, x.root, argb);
    // Value order follows the mask bits: background and border pixel, override-redirect,
    // event mask, colormap (a depth not the parent's needs all but the first).
    std::uint32_t values[] = {0, 0, o.managed ? 0u : 1u, XCB_EVENT_MASK_EXPOSURE, o.colormap};
    xcb_create_window(x.c, 32, window, list.listRoot, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
    o.gc = xcb_generate_id(x.c);
    std::uint32_t gcValues[] = {XCB_GX_COPY, 0};
    xcb_create_gc(x.c, o.gc, window, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    o.render = xcb_generate_id(x.c);
    xcb_render_create_picture(x.c, o.render, window, o.format, 0, nullptr);
    StartFrameSync(surface.frames, x, window);
  } else {
    // Value order follows the mask bits: background pixmap, override-redirect, event mask.
    std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, o.managed ? 0u : 1u,
                              XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, list.listRoot, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  }
  AddOwn(own, window, HWND());
  const char name[] = "Fennimaw surface";
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atoms[NetWmName], x.atoms[Utf8String],
                      8, sizeof name - 1, name);
  if (o.managed) {
    // Where it asks to be, as large as the screen.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[3] = std::uint32_t(width), hints[4] = std::uint32_t(height);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }
  const char wmClass[] = "fennimaw-surface\0Fennimaw";
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof wmClass, wmClass);
  // A desktop-type window: pagers, taskbars and compositors treat it as the desktop (no
  // entry, no shadow).
  xcb_atom_t type = x.atoms[NetWmWindowTypeDesktop];
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atoms[NetWmWindowType], XCB_ATOM_ATOM,
                      32, 1, &type);
  xcb_atom_t states[] = {x.atoms[NetWmStateBelow], x.atoms[NetWmStateSkipTaskbar],
                         x.atoms[NetWmStateSkipPager], x.atoms[NetWmStateSticky]};
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atoms[NetWmState], XCB_ATOM_ATOM, 32, 4,
                      states);
  // It takes no keyboard input: a window manager never gives it the focus, not even as it
  // maps (a user time of 0), so the window that had the focus keeps it.
  std::uint32_t wmHints[9] = {1, 0};  // InputHint, input False
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
  std::uint32_t userTime = 0;
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.atoms[NetWmUserTime], XCB_ATOM_CARDINAL, 32, 1,
                      &userTime);
  // Click-through: an empty input shape lets every click fall to what lies below.
  TakeNoInput(x, window);
  o.up = true;
  SetOverlayBackground(surface, x, list, own);
  KeepOverlayDown(surface, x, list, own,
                  true);  // placed before it shows, so it never covers a window
  xcb_map_window(x.c, window);
}

// Before a copy on the 32-bit overlay: its transparent pixels in `area` take the picture under
// them, so that what is copied is what the screen shows there.
void FlattenOverlay(SurfaceState& surface, const Connection& x, const RECT& area) {
  const Overlay& o = surface.overlay;
  if (!o.argb || !o.pictureRender || area.right <= area.left || area.bottom <= area.top) return;
  NoteOverlayDrawn(surface.frames, area);
  xcb_render_composite(x.c, XCB_RENDER_PICT_OP_OVER_REVERSE, o.pictureRender, XCB_NONE, o.render,
                       std::int16_t(area.left), std::int16_t(area.top), 0, 0,
                       std::int16_t(area.left), std::int16_t(area.top),
                       std::uint16_t(area.right - area.left),
                       std::uint16_t(area.bottom - area.top));
}

void DropOverlay(SurfaceState& surface, const Connection& x, const WindowList& list) {
  Overlay& o = surface.overlay;
  if (!o.up) return;
  if (o.argb) {
    StopFrameSync(surface.frames, x);
    xcb_render_free_picture(x.c, o.render);
    if (o.pictureRender) xcb_render_free_picture(x.c, o.pictureRender);
    xcb_free_gc(x.c, o.gc);
    xcb_free_colormap(x.c, o.colormap);
  }
  xcb_destroy_window(x.c, surface.surface);  // our own windows forget it at its DestroyNotify
  if (o.picture != XCB_NONE) xcb_free_pixmap(x.c, o.picture);
  o = Overlay{};
  surface.surface = list.listRoot;
}

}  // namespace win::x11
