#pragma once
// Weak references to engine objects. Every object and component takes a slot in one table; the
// slot's generation changes when the object is destroyed, so a stale handle reads as null and is
// never dereferenced.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Object;

struct ObjectRef {
  uint32_t index = 0;  // 0 means none
  uint32_t generation = 0;
  constexpr bool IsNull() const { return index == 0; }
  constexpr bool operator==(const ObjectRef&) const = default;
};

namespace detail {
struct RegistrySlot {
  Object* object = nullptr;
  uint32_t generation = 1;
};

class Registry {
 public:
  static ObjectRef Add(Object* object);
  static void Remove(ObjectRef ref);
  static Object* Get(ObjectRef ref) {
    auto& s = slots_;
    if (ref.index == 0 || ref.index >= s.size()) return nullptr;
    const RegistrySlot& slot = s[ref.index];
    return slot.generation == ref.generation ? slot.object : nullptr;
  }
  static size_t LiveCount();

 private:
  // Slot 0 stays empty: index 0 means none. Inline so a handle check compiles to two loads.
  static inline std::vector<RegistrySlot> slots_ = std::vector<RegistrySlot>(1);
  static inline std::vector<uint32_t> free_;
};
}  // namespace detail

/// Base of everything a handle can point at.
class Object {
 public:
  Object() : ref_(detail::Registry::Add(this)) {}
  virtual ~Object() { detail::Registry::Remove(ref_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectRef ref() const { return ref_; }
  /// Unique among live objects; a destroyed object's id is not reused while handles to it exist
  /// in the sense that the generation differs.
  int64_t GetInstanceID() const {
    return (static_cast<int64_t>(ref_.generation) << 32) | ref_.index;
  }

 private:
  ObjectRef ref_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) : ref_(object ? static_cast<const Object*>(object)->ref() : ObjectRef{}) {}

  T* Get() const { return static_cast<T*>(detail::Registry::Get(ref_)); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsAlive() const { return Get() != nullptr; }
  ObjectRef ref() const { return ref_; }
  void Reset() { ref_ = {}; }
  bool operator==(const Handle& o) const { return ref_ == o.ref_; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  ObjectRef ref_;
};

}  // namespace engine
