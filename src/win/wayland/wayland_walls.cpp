// The compositor's windows, bottom first, as foreign windows of the layer.
#include "win/wayland/wayland_walls.h"

#include "win/desktop_events.h"
#include "win/geometry/rect.h"
#include "win/windows/walls.h"

#include <unistd.h>

#include <set>
#include <vector>

namespace win::wayland {

const std::vector<RECT>& Walls::WorkAreas() const {
  static const std::vector<RECT> none;
  return source_ ? source_->WorkAreas() : none;
}

// Sync runs only when Dispatch returns true, so an unchanged list costs no reports.
void Walls::Read(const std::function<HWND(const std::string&)>& own) {
  if (source_ && source_->Dispatch()) Sync(own);
}

void Walls::Sync(const std::function<HWND(const std::string&)>& own) {
  if (!source_) return;
  std::vector<HWND> order;
  std::set<std::uint64_t> seen;
  for (const CompositorWindow& cw : source_->Windows()) {
    seen.insert(cw.id);
    WindowFacts facts;
    facts.shown = cw.visible;
    facts.outer = cw.rect;
    // A window of another process is never ours, whatever its title says.
    HWND mine = cw.pid == 0 || cw.pid == getpid() ? own(cw.title) : HWND();
    if (mine) facts.kind = WindowFacts::Kind::Own;
    auto wall = walls_.find(cw.id);
    if (IsWall(facts)) {
      placed_.erase(cw.id);
      if (wall == walls_.end()) walls_[cw.id] = events::WindowAppeared(facts, cw.title.c_str());
      else events::WindowMoved(wall->second, facts);
      order.push_back(walls_[cw.id]);
      continue;
    }
    if (wall != walls_.end()) events::WindowWent(wall->second), walls_.erase(wall);
    if (!mine) continue;
    // The program's own window: its layer window stands where the compositor put it.
    auto placed = placed_.find(cw.id);
    if (cw.visible && (placed == placed_.end() || !EqualRect(&placed->second, &facts.outer))) {
      events::OwnWindowPlaced(mine, facts.outer);
      placed_[cw.id] = facts.outer;
    } else if (!cw.visible && placed != placed_.end()) {
      // Shown, and now not, though the program hid nothing: a window it hides leaves the list.
      placed_.erase(placed);
      if (onOwnHidden) onOwnHidden(mine);
    }
    order.push_back(mine);
  }
  for (auto it = walls_.begin(); it != walls_.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    events::WindowWent(it->second);
    it = walls_.erase(it);
  }
  for (auto it = placed_.begin(); it != placed_.end();) it = seen.count(it->first) ? std::next(it) : placed_.erase(it);
  events::WindowsRestacked(order);
}

}  // namespace win::wayland
