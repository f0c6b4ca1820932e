#include <engine/handle.h>

namespace engine::detail {

std::vector<Registry::Slot>& Registry::Slots() {
  static std::vector<Slot> slots(1);  // slot 0 stays empty: index 0 means none
  return slots;
}

std::vector<uint32_t>& Registry::FreeList() {
  static std::vector<uint32_t> free;
  return free;
}

ObjectRef Registry::Add(Object* object) {
  auto& slots = Slots();
  auto& free = FreeList();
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
  auto& slots = Slots();
  if (ref.index == 0 || ref.index >= slots.size()) return;
  Slot& s = slots[ref.index];
  if (s.generation != ref.generation) return;
  s.object = nullptr;
  if (++s.generation == 0) s.generation = 1;  // generation 0 would match default handles
  FreeList().push_back(ref.index);
}

size_t Registry::LiveCount() { return Slots().size() - 1 - FreeList().size(); }

}  // namespace engine::detail
