// The overlay of our own: made full screen, click-through and out of every list, given what
// the user's desktop shows as its background, and kept at the bottom of the stack.
#include "win/x11/x11_desktop_state.h"

#include <xcb/render.h>
#include <xcb/shape.h>

#include <cstring>
#include <string>

namespace win::x11 {

namespace {

// A desktop shell's window shows a picture of its own: the overlay takes it, read once before
// the overlay maps. What other windows hide of it then takes the colour of a point they
// leave free.
xcb_pixmap_t ReadShellPicture(DesktopState& s, const TopWindow& shell) {
  int originX = shell.x + shell.border, originY = shell.y + shell.border;  // its inside, on the screen
  POINT sample{s.screenWidth / 2, s.screenHeight / 2};
  const POINT candidates[] = {{s.screenWidth / 2, s.screenHeight / 2}, {4, 4}, {s.screenWidth - 5, 4},
                              {4, s.screenHeight - 5}, {s.screenWidth - 5, s.screenHeight - 5}};
  for (const POINT& p : candidates) {
    bool covered = false;
    for (const TopWindow& w : s.windows)
      if (WindowFacts facts = FactsOf(s, w); IsWall(facts)) {
        RECT r = WallOf(facts);
        covered |= p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
      }
    if (!covered) {
      sample = p;
      break;
    }
  }
  Reply<xcb_get_image_reply_t> px(Await(
      s, xcb_get_image_reply,
      xcb_get_image(s.c, XCB_IMAGE_FORMAT_Z_PIXMAP, shell.id, sample.x - originX, sample.y - originY, 1, 1,
                    0xFFFFFFFFu)));
  std::uint32_t fill = 0;
  if (px && xcb_get_image_data_length(px.get()) >= 4)
    std::memcpy(&fill, xcb_get_image_data(px.get()), 4);
  xcb_pixmap_t picture = xcb_generate_id(s.c);
  xcb_create_pixmap(s.c, s.screen->root_depth, picture, s.root, s.screenWidth, s.screenHeight);
  xcb_gcontext_t gc = xcb_generate_id(s.c);
  std::uint32_t values[] = {fill, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(s.c, gc, picture,
                XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_rectangle_t all{0, 0, std::uint16_t(s.screenWidth), std::uint16_t(s.screenHeight)};
  xcb_poly_fill_rectangle(s.c, picture, gc, 1, &all);
  xcb_copy_area(s.c, shell.id, picture, gc, -originX, -originY, 0, 0, s.screenWidth, s.screenHeight);
  xcb_free_gc(s.c, gc);
  return picture;
}

// The screen as the compositor shows it now, windows and all, read before the overlay maps.
xcb_pixmap_t ReadScreenPicture(DesktopState& s) {
  xcb_pixmap_t picture = xcb_generate_id(s.c);
  xcb_create_pixmap(s.c, s.screen->root_depth, picture, s.root, s.screenWidth, s.screenHeight);
  xcb_gcontext_t gc = xcb_generate_id(s.c);
  std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(s.c, gc, picture, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_copy_area(s.c, s.root, picture, gc, 0, 0, 0, 0, s.screenWidth, s.screenHeight);
  xcb_free_gc(s.c, gc);
  return picture;
}

}  // namespace

// The overlay's background is what the desktop shows: a desktop shell's window's own picture
// where one covers the root (the wallpaper it publishes may not be what it shows: xfdesktop
// 4.18 published a black one here); else the root pixmap a desktop setter published, when its
// depth fits; else the root's own background, whatever it is (a plain colour set with
// xsetroot, the server's default), through a parent-relative background.
void SetOverlayBackground(DesktopState& s) {
  if (s.overlayArgb) {
    // Transparent: the compositor shows its own desktop through it. What it showed is read
    // once, while the overlay was not yet on the screen.
    if (s.ownPicture == XCB_NONE) {
      s.ownPicture = ReadScreenPicture(s);
      s.pictureRender = xcb_generate_id(s.c);
      xcb_render_create_picture(s.c, s.pictureRender, s.ownPicture, s.pictureFormat, 0, nullptr);
    }
    s.overlayPixmap = s.ownPicture;
    std::uint32_t transparent = 0;
    xcb_change_window_attributes(s.c, s.surface, XCB_CW_BACK_PIXEL, &transparent);
    xcb_clear_area(s.c, 0, s.surface, 0, 0, 0, 0);
    NoteOverlayDrawn(s, RECT{0, 0, s.screenWidth, s.screenHeight});
    for (auto& [id, frame] : s.grounds) ShowGround(s, id, frame);
    return;
  }
  std::uint32_t background = XCB_BACK_PIXMAP_PARENT_RELATIVE;
  xcb_pixmap_t picture = XCB_NONE;
  if (const TopWindow* shell = CoveringShell(s)) {
    background = picture = ReadShellPicture(s, *shell);
  } else {
    xcb_pixmap_t pixmap = WindowProperty(s, s.root, s.atoms[XRootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap == XCB_NONE) pixmap = WindowProperty(s, s.root, s.atoms[EsetrootPmapId], XCB_ATOM_PIXMAP);
    if (pixmap != XCB_NONE) {
      Reply<xcb_get_geometry_reply_t> g(Await(s, xcb_get_geometry_reply, xcb_get_geometry(s.c, pixmap)));
      if (g && g->depth == s.screen->root_depth) background = pixmap;
    }
  }
  xcb_change_window_attributes(s.c, s.surface, XCB_CW_BACK_PIXMAP, &background);
  // Our windows over the overlay cut their grounds from its picture, so a shell's picture
  // read here is kept until the next one.
  if (s.ownPicture != XCB_NONE) xcb_free_pixmap(s.c, s.ownPicture);
  s.ownPicture = picture;
  s.overlayPixmap = background == XCB_BACK_PIXMAP_PARENT_RELATIVE ? XCB_NONE : background;
  xcb_clear_area(s.c, 0, s.surface, 0, 0, 0, 0);
  for (auto& [id, frame] : s.grounds) ShowGround(s, id, frame);
}

// The overlay lies just above the desktop shell's window, else at the bottom: below every
// other program's window. Restacked when something (a window manager lowering a frame, a
// shell raising itself) has put it elsewhere, or when `now`.
void KeepOverlayDown(DesktopState& s, bool now) {
  if (s.overlayManaged) return;  // its window manager keeps it in the desktop's layer
  const TopWindow* shell = CoveringShell(s);
  bool wrong = now;
  bool seen = false;
  for (const TopWindow& w : s.windows) {
    if (w.id == s.surface) {
      seen = true;
      continue;
    }
    if (!seen && (IsWall(FactsOf(s, w)) || s.aboveSurface.count(w.id))) wrong = true;
    if (seen && shell && w.id == shell->id) wrong = true;
  }
  if (!seen) wrong = true;
  if (!wrong) return;
  xcb_window_t below = shell ? shell->id : XCB_NONE;
  if (shell) {
    std::uint32_t stack[] = {shell->id, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(s.c, s.surface, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, stack);
  } else {
    std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(s.c, s.surface, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
  // The list has it there at once (an override-redirect window goes where it asks): our windows
  // stacked above it before its ConfigureNotify arrives go by where it is, not where it was
  // (the icon went below mutter's guard window so).
  Restack(s, s.surface, below);
}

namespace {

xcb_render_pictformat_t FormatOf(const xcb_render_query_pict_formats_reply_t* formats, xcb_visualid_t visual) {
  for (auto sc = xcb_render_query_pict_formats_screens_iterator(formats); sc.rem; xcb_render_pictscreen_next(&sc))
    for (auto d = xcb_render_pictscreen_depths_iterator(sc.data); d.rem; xcb_render_pictdepth_next(&d))
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
        if (v.data->visual == visual) return v.data->format;
  return XCB_NONE;
}

// A 32-bit TrueColor visual, whose pixels a compositor blends by their alpha, with the RENDER
// formats of it and of the screen's visual (a copy on the overlay first fills what is
// transparent there from the picture under it). None without RENDER.
xcb_visualid_t ArgbVisual(DesktopState& s) {
  xcb_visualid_t argb = XCB_NONE;
  for (auto d = xcb_screen_allowed_depths_iterator(s.screen); d.rem && argb == XCB_NONE; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == s.redMask &&
          v.data->green_mask == s.greenMask && v.data->blue_mask == s.blueMask) {
        argb = v.data->visual_id;
        break;
      }
  }
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(s.c, &xcb_render_id);
  if (argb == XCB_NONE || !render || !render->present) return XCB_NONE;
  Reply<xcb_render_query_version_reply_t> version(
      Await(s, xcb_render_query_version_reply, xcb_render_query_version(s.c, 0, 11)));
  Reply<xcb_render_query_pict_formats_reply_t> formats(
      Await(s, xcb_render_query_pict_formats_reply, xcb_render_query_pict_formats(s.c)));
  if (!version || !formats) return XCB_NONE;
  s.overlayFormat = FormatOf(formats.get(), argb);
  s.pictureFormat = FormatOf(formats.get(), s.screen->root_visual);
  return s.overlayFormat != XCB_NONE && s.pictureFormat != XCB_NONE ? argb : XCB_NONE;
}

}  // namespace

void TakeNoInput(DesktopState& s, xcb_window_t w) {
  xcb_shape_rectangles(s.c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0, nullptr);
}

// The overlay: full screen, override-redirect (no frame, no placement, no focus) unless the
// traits say a window manager must keep it, out of taskbar and pager, taking no input, with
// what the user's desktop shows as its background.
void CreateOverlay(DesktopState& s) {
  s.surface = xcb_generate_id(s.c);
  s.overlayManaged = OverlayKeptByManager(s.traits);
  s.overlayWantsArgb = OverlayTransparent(s.traits, CoveringShell(s) != nullptr);
  const xcb_visualid_t argb = s.overlayWantsArgb ? ArgbVisual(s) : XCB_NONE;
  s.overlayArgb = argb != XCB_NONE;
  if (s.overlayArgb) {
    s.overlayColormap = xcb_generate_id(s.c);
    xcb_create_colormap(s.c, XCB_COLORMAP_ALLOC_NONE, s.overlayColormap, s.root, argb);
    // Value order follows the mask bits: background and border pixel, override-redirect,
    // event mask, colormap (a depth not the parent's needs all but the first).
    std::uint32_t values[] = {0, 0, s.overlayManaged ? 0u : 1u, XCB_EVENT_MASK_EXPOSURE, s.overlayColormap};
    xcb_create_window(s.c, 32, s.surface, s.listRoot, 0, 0, s.screenWidth, s.screenHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
    s.overlayGc = xcb_generate_id(s.c);
    std::uint32_t gcValues[] = {XCB_GX_COPY, 0};
    xcb_create_gc(s.c, s.overlayGc, s.surface, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    s.overlayGcForeground = 0;  // a new GC's own; an opaque white is 0xFFFFFFFF here
    s.overlayRender = xcb_generate_id(s.c);
    xcb_render_create_picture(s.c, s.overlayRender, s.surface, s.overlayFormat, 0, nullptr);
    StartFrameSync(s);
  } else {
    // Value order follows the mask bits: background pixmap, override-redirect, event mask.
    std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, s.overlayManaged ? 0u : 1u,
                              XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(s.c, XCB_COPY_FROM_PARENT, s.surface, s.listRoot, 0, 0, s.screenWidth,
                      s.screenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s.screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  }
  s.own[s.surface] = HWND();
  const char name[] = "Fennimaw surface";
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmName], s.atoms[Utf8String],
                      8, sizeof name - 1, name);
  if (s.overlayManaged) {
    // Where it asks to be, as large as the screen.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[3] = std::uint32_t(s.screenWidth), hints[4] = std::uint32_t(s.screenHeight);
    xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }
  const char wmClass[] = "fennimaw-surface\0Fennimaw";
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof wmClass, wmClass);
  // A desktop-type window: pagers, taskbars and compositors treat it as the desktop (no
  // entry, no shadow).
  xcb_atom_t type = s.atoms[NetWmWindowTypeDesktop];
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmWindowType], XCB_ATOM_ATOM,
                      32, 1, &type);
  xcb_atom_t states[] = {s.atoms[NetWmStateBelow], s.atoms[NetWmStateSkipTaskbar],
                         s.atoms[NetWmStateSkipPager], s.atoms[NetWmStateSticky]};
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmState], XCB_ATOM_ATOM, 32,
                      4, states);
  // It takes no keyboard input: a window manager never gives it the focus, not even as it
  // maps (a user time of 0), so the window that had the focus keeps it.
  std::uint32_t wmHints[9] = {1, 0};  // InputHint, input False
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
  std::uint32_t userTime = 0;
  xcb_change_property(s.c, XCB_PROP_MODE_REPLACE, s.surface, s.atoms[NetWmUserTime], XCB_ATOM_CARDINAL, 32, 1, &userTime);
  // Click-through: an empty input shape lets every click fall to what lies below.
  TakeNoInput(s, s.surface);
  s.overlay = true;
  SetOverlayBackground(s);
  KeepOverlayDown(s, true);  // placed before it shows, so it never covers a window
  xcb_map_window(s.c, s.surface);
}

// Before a copy on the 32-bit overlay: its transparent pixels in `area` take the picture under
// them, so that what is copied is what the screen shows there.
void FlattenOverlay(DesktopState& s, const RECT& area) {
  if (!s.overlayArgb || !s.pictureRender || area.right <= area.left || area.bottom <= area.top) return;
  NoteOverlayDrawn(s, area);
  xcb_render_composite(s.c, XCB_RENDER_PICT_OP_OVER_REVERSE, s.pictureRender, XCB_NONE, s.overlayRender,
                       std::int16_t(area.left), std::int16_t(area.top), 0, 0, std::int16_t(area.left),
                       std::int16_t(area.top), std::uint16_t(area.right - area.left),
                       std::uint16_t(area.bottom - area.top));
}

void DropOverlay(DesktopState& s) {
  if (!s.overlay) return;
  if (s.overlayArgb) {
    StopFrameSync(s);
    xcb_render_free_picture(s.c, s.overlayRender);
    if (s.pictureRender) xcb_render_free_picture(s.c, s.pictureRender);
    s.overlayRender = s.pictureRender = 0;
    xcb_free_gc(s.c, s.overlayGc);
    xcb_free_colormap(s.c, s.overlayColormap);
    s.overlayGc = XCB_NONE;
    s.overlayColormap = XCB_NONE;
    s.overlayArgb = false;
  }
  xcb_destroy_window(s.c, s.surface);  // s.own forgets it at its DestroyNotify
  if (s.ownPicture != XCB_NONE) xcb_free_pixmap(s.c, s.ownPicture);
  s.ownPicture = s.overlayPixmap = XCB_NONE;
  s.overlay = false;
  s.overlayManaged = false;
  s.surface = s.listRoot;
}

}  // namespace win::x11
