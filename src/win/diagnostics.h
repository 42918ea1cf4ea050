// What the layer counts, for tests and the snapshot: live objects per kind. Not Windows calls.
#pragma once

namespace win {

enum class ObjectKind { Window, DC, Pen, Brush, Bitmap, Region, Icon, Cursor, Count };

// Objects of a kind that live now, stock objects included.
int LiveObjects(ObjectKind kind);

struct LiveCounts {
  int counts[static_cast<int>(ObjectKind::Count)] = {};
  friend bool operator==(const LiveCounts&, const LiveCounts&) = default;
};
LiveCounts CountLiveObjects();

}  // namespace win
