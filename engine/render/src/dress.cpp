/*
 * Gives every live object that has no renderer yet a look derived from its components, name, tag
 * and layer. DressScene walks the world's objects and sends each down one of two paths. An object
 * with an Animator becomes a coloured humanoid, unless it hangs under a weapon. Other objects,
 * outside animated characters, get a mesh shaped like their first solid collider, and box
 * colliders may turn into furniture, doors or bars through a table of words. Objects that already
 * have a renderer are passed over, so hand-made looks survive and a second pass does not dress
 * anything twice.
 */
#include <engine/anim.h>
#include <engine/physics.h>
#include <engine/physics_layers.h>
#include <engine/render.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

namespace engine {
namespace {

bool HasRenderer(const GameObject& o) {
  return o.GetComponent<MeshRenderer>() || o.GetComponent<HumanoidRenderer>();
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first test that holds decides, so order matters: a wall tagged Climbable gets the climbable
// colour, and a wall on the Ground layer gets the wall's. DressProp later replaces this colour for
// boxes that match a prop.
ui::Color SurfaceColor(const GameObject& o) {
  if (o.CompareTag("Climbable")) return {0.72f, 0.62f, 0.32f, 1};
  if (Contains(o.name(), "Wall") || Contains(o.name(), "Fence")) return {0.55f, 0.56f, 0.6f, 1};
  if (o.layer() == layers::Ground) return {0.46f, 0.47f, 0.45f, 1};
  if (o.layer() == layers::Interactable || o.CompareTag("Item")) return {0.8f, 0.7f, 0.2f, 1};
  if (o.GetComponent<Rigidbody>()) return {0.55f, 0.38f, 0.24f, 1};
  return {0.66f, 0.66f, 0.64f, 1};
}

struct PropLook {
  const char* word;  // in the object's name or tag
  MeshKind mesh;
  ui::Color color;
  const char* texture;
  bool flat;  // a panel whose thin side may lie along x
};

// First match wins, so the more particular words come first.
constexpr PropLook kProps[] = {
    {"CellGate", MeshKind::CellBars, {0.32f, 0.34f, 0.38f, 1}, "Generated/Metal", true},
    {"CellBars", MeshKind::CellBars, {0.32f, 0.34f, 0.38f, 1}, "Generated/Metal", true},
    {"Helicopter", MeshKind::Helicopter, {0.22f, 0.3f, 0.24f, 1}, "Generated/Metal", false},
    {"Keypad", MeshKind::Keypad, {0.25f, 0.27f, 0.3f, 1}, "", false},
    {"Camera", MeshKind::SecurityCamera, {0.86f, 0.86f, 0.83f, 1}, "", false},
    {"Fence", MeshKind::Fence, {0.62f, 0.64f, 0.62f, 1}, "Generated/Metal", true},
    {"Door", MeshKind::Door, {0.42f, 0.48f, 0.55f, 1}, "Generated/Metal", true},
    {"Bed", MeshKind::Bed, {0.56f, 0.6f, 0.5f, 1}, "", false},
    {"Bench", MeshKind::Bench, {0.52f, 0.38f, 0.24f, 1}, "", false},
    {"Table", MeshKind::Table, {0.62f, 0.62f, 0.64f, 1}, "Generated/Metal", false},
    {"Desk", MeshKind::Table, {0.5f, 0.36f, 0.24f, 1}, "", false},
};

// Matches are case-sensitive substrings of the name or tag, taken in table order: a box named
// "BedroomDoor" becomes a door, because the Door row stands before the Bed row.
const PropLook* PropFor(const GameObject& o) {
  for (const PropLook& p : kProps)
    if (Contains(o.name(), p.word) || Contains(o.tag(), p.word)) return &p;
  return nullptr;
}

// A prop sized to its box collider; panels turned so their thin side is z as the meshes expect.
void DressProp(MeshRenderer& r, const PropLook& look, Vec3 size) {
  r.mesh = look.mesh;
  r.size = size;
  // A panel of size {0.1, 2, 1} becomes {1, 2, 0.1} with a quarter turn about y, so its 1 m width
  // still lies along the object's z and it fills the same box.
  if (look.flat && size.x < size.z) {
    r.size = {size.z, size.y, size.x};
    r.localRotation = Quat::AngleAxis(90, Vec3::Up());
  }
  r.color = look.color;
  r.texture = look.texture;
}

// The first collider that is not a trigger stands for the whole object; further ones are ignored.
// With no such collider, or a triangle mesh, the object gets no renderer at all.
void DressCollider(GameObject& o) {
  const Collider* c = nullptr;
  for (const auto& comp : o.components())
    if (auto* col = dynamic_cast<const Collider*>(comp.get()); col && !col->isTrigger()) {
      c = col;
      break;
    }
  // Triangle meshes need mesh assets, which the renderer does not load yet.
  if (!c || dynamic_cast<const MeshCollider*>(c)) return;
  MeshRenderer& r = *o.AddComponent<MeshRenderer>();
  r.color = SurfaceColor(o);
  if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
    r.mesh = MeshKind::Box;
    r.size = box->size();
    if (const PropLook* look = PropFor(o)) {
      DressProp(r, *look, box->size());
    } else if (o.layer() == layers::Ground || Contains(o.name(), "Wall") ||
               Contains(o.name(), "Ground") || Contains(o.name(), "Floor")) {
      // One repeat of the concrete every 2 m of the larger side of a face.
      r.texture = "Generated/Concrete";
      // A 20 x 0.2 x 7 floor has 20 as its larger side and repeats the texture 10 times. The lower
      // limit of 1 keeps small boxes from rounding to 0 repeats.
      float across = std::max({box->size().x, box->size().y, box->size().z});
      r.textureScale = Vec2{1, 1} * std::max(1.0f, std::round(across / 2));
    }
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(c)) {
    r.mesh = MeshKind::Sphere;
    r.size = Vec3::One() * (2 * sphere->radius());
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(c)) {
    float d = 2 * capsule->radius();
    r.mesh = MeshKind::Capsule;
    // A capsule cannot be shorter than its two end caps, so a height below the diameter is raised
    // to it and the result is a ball.
    r.size = {d, std::max(capsule->height(), d), d};
    // The capsule mesh stands along y. Direction 0 is laid along x by turning about z, direction 2
    // along z by turning about x, and direction 1 stays upright.
    if (capsule->direction() == 0) r.localRotation = Quat::AngleAxis(90, Vec3::Forward());
    if (capsule->direction() == 2) r.localRotation = Quat::AngleAxis(90, Vec3::Right());
  }
  r.center = c->center();
}

// The walk starts at the object itself and runs to the root, so a Weapon tag on the object or on
// any ancestor counts.
bool UnderWeapon(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (t->gameObject().CompareTag("Weapon")) return true;
  return false;
}

// Inmates wear shades of orange, guards navy, the player the brightest orange.
void DressHumanoid(GameObject& o) {
  // The animator often sits on an untagged child, so the search climbs to the nearest tagged
  // ancestor, or the root, whose name and tag then choose the colours.
  const GameObject* tagged = &o;
  while (tagged->CompareTag("Untagged") && tagged->transform().parent())
    tagged = &tagged->transform().parent()->gameObject();
  auto* r = o.AddComponent<HumanoidRenderer>();
  // Hashing the name keeps a character's look the same throughout a run without storing it;
  // characters with equal names look alike.
  size_t h = std::hash<std::string>{}(tagged->name());
  static constexpr std::array<ui::Color, 4> kSkins = {{{0.96f, 0.8f, 0.67f, 1},
                                                       {0.86f, 0.66f, 0.52f, 1},
                                                       {0.64f, 0.46f, 0.33f, 1},
                                                       {0.42f, 0.29f, 0.2f, 1}}};
  r->skin = kSkins[h % kSkins.size()];
  if (tagged->CompareTag("Enemy")) {
    r->clothes = {0.13f, 0.2f, 0.36f, 1};
    r->trim = {0.05f, 0.05f, 0.06f, 1};
  } else if (tagged->CompareTag("NPC") || tagged->CompareTag("Npc")) {
    // The remainder is 0 to 4, giving shades 0.75, 0.8, 0.85, 0.9 and 0.95. The shift skips the
    // low bits that already chose the skin, so shade and skin vary separately.
    float shade = 0.75f + 0.2f * static_cast<float>((h >> 4) % 5) / 4.0f;
    r->clothes = {0.85f * shade, 0.42f * shade, 0.16f * shade, 1};
  } else {
    r->clothes = {0.98f, 0.48f, 0.1f, 1};
  }
}

}  // namespace

void DressScene(World& world) {
  for (GameObject* o : world.AllObjects()) {
    if (!o || o->IsDestroyRequested() || HasRenderer(*o)) continue;
    if (o->GetComponent<Animator>()) {
      // A gun's animator (its model's recoil and reload) is no character.
      if (!UnderWeapon(*o)) DressHumanoid(*o);
      // Skips the collider path even for a weapon's animator, so an animated gun is not covered by
      // a box.
      continue;
    }
    // A character's ragdoll and hit boxes are drawn by its body.
    const Transform* parent = o->transform().parent();
    if (parent && parent->gameObject().GetComponentInParent<Animator>()) continue;
    DressCollider(*o);
  }
}

}  // namespace engine
