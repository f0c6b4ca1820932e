#include <engine/anim.h>
#include <engine/physics.h>
#include <engine/physics_layers.h>
#include <engine/render.h>

#include <array>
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

ui::Color SurfaceColor(const GameObject& o) {
  if (o.CompareTag("Climbable")) return {0.72f, 0.62f, 0.32f, 1};
  if (Contains(o.name(), "Wall") || Contains(o.name(), "Fence")) return {0.55f, 0.56f, 0.6f, 1};
  if (o.layer() == layers::Ground) return {0.46f, 0.47f, 0.45f, 1};
  if (o.layer() == layers::Interactable || o.CompareTag("Item")) return {0.8f, 0.7f, 0.2f, 1};
  if (o.GetComponent<Rigidbody>()) return {0.55f, 0.38f, 0.24f, 1};
  return {0.66f, 0.66f, 0.64f, 1};
}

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
  if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
    r.mesh = MeshKind::Box;
    r.size = box->size();
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(c)) {
    r.mesh = MeshKind::Sphere;
    r.size = Vec3::One() * (2 * sphere->radius());
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(c)) {
    float d = 2 * capsule->radius();
    r.mesh = MeshKind::Capsule;
    r.size = {d, std::max(capsule->height(), d), d};
    if (capsule->direction() == 0) r.localRotation = Quat::AngleAxis(90, Vec3::Forward());
    if (capsule->direction() == 2) r.localRotation = Quat::AngleAxis(90, Vec3::Right());
  }
  r.center = c->center();
  r.color = SurfaceColor(o);
}

// Inmates wear shades of orange, guards navy, the player the brightest orange.
void DressHumanoid(GameObject& o) {
  const GameObject* tagged = &o;
  while (tagged->CompareTag("Untagged") && tagged->transform().parent())
    tagged = &tagged->transform().parent()->gameObject();
  auto* r = o.AddComponent<HumanoidRenderer>();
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
      DressHumanoid(*o);
      continue;
    }
    // A character's ragdoll and hit boxes are drawn by its body.
    const Transform* parent = o->transform().parent();
    if (parent && parent->gameObject().GetComponentInParent<Animator>()) continue;
    DressCollider(*o);
  }
}

}  // namespace engine
