// Physics components in prefabs and scene layouts:
//
//   {"type": "Rigidbody", "mass": 2, "drag": 0.1, "angularDrag": 0.05, "useGravity": true,
//    "isKinematic": false, "constraints": ["FreezeRotationX", "FreezeRotationZ"]}
//   {"type": "BoxCollider", "isTrigger": false, "center": [0, 0.5, 0], "size": [1, 1, 1],
//    "material": {"dynamicFriction": 0.4, "staticFriction": 0.4, "bounciness": 0.2,
//                 "frictionCombine": "Minimum", "bounceCombine": "Maximum"}}
//   {"type": "SphereCollider", "radius": 0.5}
//   {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "direction": "Y"}
//   {"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 2, 1]}
//
// The values go through the components' setters, so out-of-range ones are refused with the
// setters' warnings; keys of the wrong shape, unknown names and unknown keys are reported and
// skipped, and the rest of the entry still applies.
#include <engine/prefab.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "physics_internal.h"

namespace engine {
namespace {

/// Reads the keys of one component entry and collects what was wrong with them.
class EntryReader {
 public:
  // Only a reference to the entry is kept, so the entry must outlive the reader. RegisterPhysics
  // and ReadMaterial both build one and use it up within a single call.
  explicit EntryReader(const json::Json& entry) : entry_(entry) {}

  // Asking for a key also marks it as known, whether it is present or not, and Finish reports the
  // keys that were not asked for. A new field therefore has to be looked up through here even if
  // its value is then ignored. The result points into the entry, or is null when the key is
  // missing.
  const json::Json* Find(const char* key) {
    // These are views, not copies, so the key text must live as long as the reader. The callers
    // pass string literals.
    known_.push_back(key);
    auto it = entry_.find(key);
    return it == entry_.end() ? nullptr : &*it;
  }
  // Problems are joined into one line with "; ". A radius given as text adds "key 'radius' holds
  // string, expected a number; ignored".
  void Problem(const char* key, const std::string& what) {
    if (!problems_.empty()) problems_ += "; ";
    problems_ += "key '" + std::string(key) + "' " + what + "; ignored";
  }

  // A missing key is not a problem: `set` is simply not called and the component keeps the value
  // it had. Bool and Vector treat missing keys the same way. Whole numbers are accepted too, so 2
  // and 2.0 act alike.
  template <class Set>
  void Number(const char* key, Set set) {
    if (const json::Json* v = Find(key)) {
      if (v->is_number())
        set(v->get<float>());
      else
        Problem(key, "holds " + std::string(v->type_name()) + ", expected a number");
    }
  }
  // Nothing is converted: 1 or a quoted "true" is reported instead of being read as a bool.
  template <class Set>
  void Bool(const char* key, Set set) {
    if (const json::Json* v = Find(key)) {
      if (v->is_boolean())
        set(v->get<bool>());
      else
        Problem(key, "holds " + std::string(v->type_name()) + ", expected true or false");
    }
  }
  template <class Set>
  void Vector(const char* key, Set set) {
    if (const json::Json* v = Find(key)) {
      Vec3 out;
      if (ReadVec3(*v, out))
        set(out);
      else
        Problem(key, "is not a list of 3 numbers");
    }
  }
  /// A name from `names` (or its index); -1 when missing or unknown.
  int Choice(const char* key, std::span<const std::string_view> names) {
    // Both failures give -1, but only an unknown value leaves a problem behind. Callers test for
    // >= 0 and otherwise keep the current setting.
    const json::Json* v = Find(key);
    if (!v) return -1;
    const int count = static_cast<int>(names.size());
    // With the three axis names, 0 to 2 are accepted as indices. A 3 falls through to the general
    // report at the end, and so do a fraction, a bool or a list.
    if (v->is_number_integer()) {
      const auto i = v->get<int64_t>();
      if (i >= 0 && i < count) return static_cast<int>(i);
    } else if (v->is_string()) {
      const std::string s = v->get<std::string>();
      auto it = std::find(names.begin(), names.end(), s);
      if (it != names.end()) return static_cast<int>(it - names.begin());
      Problem(key, "names '" + s + "', which is not one of " + List(names));
      return -1;
    }
    Problem(key, "is not one of " + List(names));
    return -1;
  }

  // `out` is written only after all the checks, so a refused value leaves it unchanged. It is
  // static because ReadMesh also uses it for points that have no key of their own.
  static bool ReadVec3(const json::Json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (const auto& e : j)
      if (!e.is_number()) return false;
    Vec3 v{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    if (!v.IsFinite()) return false;
    out = v;
    return true;
  }

  /// Every problem, unknown keys included; empty when the entry was clean.
  std::string Finish(const char* type) {
    // Call this after all the lookups, because known_ is complete only then; an earlier call would
    // report good keys as unknown. "type" is passed over since no reader asks for it.
    for (auto it = entry_.begin(); it != entry_.end(); ++it) {
      const std::string& key = it.key();
      if (key == "type" ||
          std::find(known_.begin(), known_.end(), std::string_view(key)) != known_.end())
        continue;
      if (!problems_.empty()) problems_ += "; ";
      problems_ += "key '" + key + "' is not a " + type + " field; ignored";
    }
    return problems_;
  }

 private:
  static std::string List(std::span<const std::string_view> names) {
    std::string s;
    for (std::string_view n : names)
      s += (s.empty() ? "" : ", ") + std::string(n);
    return s;
  }

  const json::Json& entry_;
  std::vector<std::string_view> known_;
  std::string problems_;
};

// The position in this list is cast straight to PhysicMaterialCombine, so the order must follow
// the enum's values. Reordering the names would silently change what existing layouts mean.
constexpr std::string_view kCombineNames[] = {"Average", "Minimum", "Multiply", "Maximum"};
// The position is handed to SetDirection as it is, so "Y" becomes 1.
constexpr std::string_view kAxisNames[] = {"X", "Y", "Z"};

struct ConstraintName {
  std::string_view name;
  RigidbodyConstraints value;
};
// Names are matched exactly, including case. The combined names sit beside the single ones, so
// "FreezeRotation" can replace a list of three.
constexpr std::array<ConstraintName, 10> kConstraintNames = {{
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
}};

// A name, a list of names, or the bits as a number.
void ReadConstraints(EntryReader& r, Rigidbody& rb) {
  const char* key = "constraints";
  const json::Json* v = r.Find(key);
  if (!v) return;
  if (v->is_number_integer()) {
    const auto bits = v->get<int64_t>();
    // Only bits 1 to 6 may be set: 126 is accepted, while 1, 128 and negative numbers are refused
    // before the cast to the enum.
    if (bits < 0 || (bits & ~int64_t{0x7E}) != 0) {
      r.Problem(key, "holds bits that are not constraints");
      return;
    }
    rb.SetConstraints(static_cast<RigidbodyConstraints>(bits));
    return;
  }
  // A single name is wrapped in a list of one, so both forms share the loop below.
  const json::Json list = v->is_string() ? json::Json::array({*v}) : *v;
  if (!list.is_array()) {
    r.Problem(key, "is not a constraint name, a list of them or a number");
    return;
  }
  // The names are gathered in a local first, so one unknown name drops the whole key and leaves
  // the body's constraints alone. An empty list ends as None and is still set, which clears them.
  RigidbodyConstraints c = RigidbodyConstraints::None;
  for (const auto& e : list) {
    // An element that is not a string is turned into its JSON text, so a stray 5 can be quoted in
    // the message.
    const std::string name = e.is_string() ? e.get<std::string>() : e.dump();
    auto it = std::find_if(kConstraintNames.begin(), kConstraintNames.end(),
                           [&](const ConstraintName& n) { return n.name == name; });
    if (it == kConstraintNames.end()) {
      r.Problem(key, "names '" + name + "', which is not a constraint");
      return;
    }
    c = c | it->value;
  }
  rb.SetConstraints(c);
}

void ReadMaterial(EntryReader& r, Collider& c) {
  const char* key = "material";
  const json::Json* v = r.Find(key);
  if (!v) return;
  if (!v->is_object()) {
    r.Problem(key, "is not an object");
    return;
  }
  // Starting from the collider's present material lets an entry give only "bounciness" and keep
  // the other four values.
  PhysicMaterial m = c.material();
  // The nested object has its own reader, so its keys are checked apart from the collider's. Its
  // problems are then folded into one problem under "material".
  EntryReader inner(*v);
  inner.Number("dynamicFriction", [&](float f) { m.dynamicFriction = f; });
  inner.Number("staticFriction", [&](float f) { m.staticFriction = f; });
  inner.Number("bounciness", [&](float f) { m.bounciness = f; });
  if (int i = inner.Choice("frictionCombine", kCombineNames); i >= 0)
    m.frictionCombine = static_cast<PhysicMaterialCombine>(i);
  if (int i = inner.Choice("bounceCombine", kCombineNames); i >= 0)
    m.bounceCombine = static_cast<PhysicMaterialCombine>(i);
  const std::string problems = inner.Finish("material");
  if (!problems.empty()) r.Problem(key, "is not right: " + problems);
  c.SetMaterial(m);  // refuses out-of-range numbers with its own warning
}

void ReadCollider(EntryReader& r, Collider& c) {
  r.Bool("isTrigger", [&](bool on) { c.SetIsTrigger(on); });
  r.Vector("center", [&](const Vec3& v) { c.SetCenter(v); });
  ReadMaterial(r, c);
}

void ReadMesh(EntryReader& r, MeshCollider& mesh) {
  // Both keys are looked up before any return. Otherwise a bad vertex list would leave "triangles"
  // unmarked and Finish would call it an unknown field.
  const json::Json* vertices = r.Find("vertices");
  const json::Json* triangles = r.Find("triangles");
  if (!vertices && !triangles) return;
  std::vector<Vec3> v;
  std::vector<uint32_t> indices;
  // One key without the other is an error, since a mesh needs both. The lists are built in locals,
  // so the collider is not touched until both have been read.
  bool ok = vertices && vertices->is_array();
  for (size_t i = 0; ok && i < vertices->size(); ++i) {
    Vec3 p;
    ok = EntryReader::ReadVec3((*vertices)[i], p);
    v.push_back(p);
  }
  if (!ok) {
    r.Problem("vertices", "is not a list of points of 3 numbers");
    return;
  }
  ok = triangles && triangles->is_array();
  for (size_t i = 0; ok && i < triangles->size(); ++i) {
    const json::Json& e = (*triangles)[i];
    // The type test comes first because get<int64_t> is only wanted for integers. The upper bound
    // keeps the value within 31 bits before it is narrowed.
    ok = e.is_number_integer() && e.get<int64_t>() >= 0 && e.get<int64_t>() <= 0x7FFFFFFF;
    if (ok) indices.push_back(static_cast<uint32_t>(e.get<int64_t>()));
  }
  if (!ok) {
    r.Problem("triangles", "is not a list of vertex indices");
    return;
  }
  mesh.SetMesh(v, indices);  // refuses indices out of range with its own warning
}

template <class T>
void RegisterPhysics(const char* type, void (*read)(EntryReader&, T&)) {
  ComponentTypes::RegisterFactory(
      type, [type, read](GameObject& o, const json::Json& entry, std::string& error) {
        T* c = o.AddComponent<T>();
        if (!c) return false;
        EntryReader r(entry);
        read(r, *c);
        error = r.Finish(type);
        // A problem makes this return false, but the component stays on the object with its good
        // keys applied. The caller reads `error` for the details.
        return error.empty();
      });
}

}  // namespace

void RegisterPhysicsComponentTypes() {
  // `read` is a plain function pointer, so these lambdas must not capture anything. The type is
  // spelled out because it cannot be deduced from a lambda.
  RegisterPhysics<Rigidbody>("Rigidbody", [](EntryReader& r, Rigidbody& rb) {
    r.Number("mass", [&](float v) { rb.SetMass(v); });
    r.Number("drag", [&](float v) { rb.SetDrag(v); });
    r.Number("angularDrag", [&](float v) { rb.SetAngularDrag(v); });
    r.Bool("useGravity", [&](bool on) { rb.SetUseGravity(on); });
    r.Bool("isKinematic", [&](bool on) { rb.SetIsKinematic(on); });
    ReadConstraints(r, rb);
  });
  RegisterPhysics<BoxCollider>("BoxCollider", [](EntryReader& r, BoxCollider& c) {
    ReadCollider(r, c);
    r.Vector("size", [&](const Vec3& v) { c.SetSize(v); });
  });
  RegisterPhysics<SphereCollider>("SphereCollider", [](EntryReader& r, SphereCollider& c) {
    ReadCollider(r, c);
    r.Number("radius", [&](float v) { c.SetRadius(v); });
  });
  RegisterPhysics<CapsuleCollider>("CapsuleCollider", [](EntryReader& r, CapsuleCollider& c) {
    ReadCollider(r, c);
    r.Number("radius", [&](float v) { c.SetRadius(v); });
    r.Number("height", [&](float v) { c.SetHeight(v); });
    if (int axis = r.Choice("direction", kAxisNames); axis >= 0) c.SetDirection(axis);
  });
  RegisterPhysics<MeshCollider>("MeshCollider", [](EntryReader& r, MeshCollider& c) {
    ReadCollider(r, c);
    ReadMesh(r, c);
  });
}

}  // namespace engine
