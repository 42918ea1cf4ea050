// The handle table: slots of owned objects with a generation per slot.
#include "win/drawing/objects.h"

namespace win {

namespace {
constexpr std::uint32_t kSlotBits = 24;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
}  // namespace

Handle HandleTable::Add(std::unique_ptr<Object> object) {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    if (slot > kSlotMask) return Handle();
    slots_.emplace_back();
  }
  live_[static_cast<int>(object->kind)]++;
  slots_[slot].object = std::move(object);
  return Handle((std::uint32_t(slots_[slot].generation) << kSlotBits) | slot);
}

Object* HandleTable::Find(Handle h) const {
  std::uint32_t slot = h.value & kSlotMask;
  std::uint8_t generation = static_cast<std::uint8_t>(h.value >> kSlotBits);
  if (slot == 0 || slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[slot];
  return s.generation == generation ? s.object.get() : nullptr;
}

bool HandleTable::Free(Handle h) { return Take(h) != nullptr; }

std::unique_ptr<Object> HandleTable::Take(Handle h) {
  if (!Find(h)) return nullptr;
  std::uint32_t slot = h.value & kSlotMask;
  Slot& s = slots_[slot];
  live_[static_cast<int>(s.object->kind)]--;
  std::unique_ptr<Object> object = std::move(s.object);
  // Generation 0 would let a handle's value be 0 for slot 0 only; skip it anyway for clarity.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(slot);
  return object;
}

void HandleTable::Clear() {
  slots_.clear();
  slots_.emplace_back();
  free_.clear();
  live_.fill(0);
}

HandleTable& Handles() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static HandleTable& table = *new HandleTable;
  return table;
}

int LiveObjects(ObjectKind kind) { return Handles().Live(kind); }

LiveCounts CountLiveObjects() {
  LiveCounts c;
  for (int k = 0; k < static_cast<int>(ObjectKind::Count); ++k)
    c.counts[k] = Handles().Live(static_cast<ObjectKind>(k));
  return c;
}

}  // namespace win
