/*
 * Hands out index and generation pairs for objects, so a stale reference can be told from a live
 * one after its slot is reused. Remove raises the generation before the slot joins the free list
 * that Add draws from.
 */
#include <engine/handle.h>

namespace engine::detail {

ObjectRef Registry::Add(Object* object) {
  auto& slots = slots_;
  auto& free = free_;
  uint32_t index;
  if (!free.empty()) {
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].object = object;
  return {index, slots[index].generation};
}

void Registry::Remove(ObjectRef ref) {
  auto& slots = slots_;
  if (ref.index == 0 || ref.index >= slots.size()) return;
  RegistrySlot& s = slots[ref.index];
  // A second Remove with the same reference stops here, so no slot is freed twice.
  if (s.generation != ref.generation) return;
  s.object = nullptr;
  if (++s.generation == 0) s.generation = 1;  // generation 0 would match default handles
  free_.push_back(ref.index);
}

size_t Registry::LiveCount() {
  return slots_.size() - 1 - free_.size();
}

}  // namespace engine::detail
