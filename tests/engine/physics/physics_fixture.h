#pragma once
// A world with physics and a few builders for the physics tests.
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace physicstest {

using engine::Vec3;

inline constexpr float kDt = 0.02f;  // one fixed step per frame

/// Records the contact reports one object receives and can act on them.
class Recorder : public engine::Component, public engine::ContactReceiver {
 public:
  struct Report {
    std::string what;   // "trigger enter", "collision stay", ...
    std::string other;  // the other object's name
    engine::Vec3 impulse, relativeVelocity, normal, point;
    size_t contacts = 0;
  };

  void OnTriggerEnter(engine::Collider& other) override { Trigger("trigger enter", other); }
  void OnTriggerStay(engine::Collider& other) override { Trigger("trigger stay", other); }
  void OnTriggerExit(engine::Collider& other) override { Trigger("trigger exit", other); }
  void OnCollisionEnter(const engine::Collision& c) override { Hit("collision enter", c); }
  void OnCollisionStay(const engine::Collision& c) override { Hit("collision stay", c); }
  void OnCollisionExit(const engine::Collision& c) override { Hit("collision exit", c); }

  int Count(std::string_view what) const {
    int n = 0;
    for (auto& r : reports)
      n += r.what == what ? 1 : 0;
    return n;
  }
  const Report* First(std::string_view what) const {
    for (auto& r : reports)
      if (r.what == what) return &r;
    return nullptr;
  }

  std::vector<Report> reports;
  std::function<void(Recorder&, const std::string& what, engine::GameObject& other)> react;

 private:
  void Trigger(const char* what, engine::Collider& other) {
    reports.push_back({what, other.gameObject().name(), {}, {}, {}, {}, 0});
    if (react) react(*this, what, other.gameObject());
  }
  void Hit(const char* what, const engine::Collision& c) {
    Report r{what, c.gameObject->name(), c.impulse, c.relativeVelocity, {}, {}, c.contactCount()};
    if (c.contactCount() > 0) {
      r.normal = c.GetContact(0).normal;
      r.point = c.GetContact(0).point;
    }
    reports.push_back(r);
    if (react) react(*this, what, *c.gameObject);
  }
};

/// A world of its own with builders; table cases that need a fresh world make one each.
struct Scene {
  Scene() { world.MakeCurrent(); }

  engine::PhysicsWorld& physics() { return engine::Physics(world); }

  engine::GameObject* Box(const std::string& name, const Vec3& at, const Vec3& size, float mass = 0,
                          engine::GameObject* parent = nullptr) {
    engine::GameObject* o = world.CreateObject(name, parent);
    o->transform().SetPosition(at);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
    if (mass > 0) o->AddComponent<engine::Rigidbody>()->SetMass(mass);
    return o;
  }
  engine::GameObject* Ball(const std::string& name, const Vec3& at, float radius, float mass = 1) {
    engine::GameObject* o = world.CreateObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    if (mass > 0) o->AddComponent<engine::Rigidbody>()->SetMass(mass);
    return o;
  }
  /// A static slab whose top face is at y = 0.
  engine::GameObject* Ground(float halfWidth = 20) {
    return Box("Ground", {0, -0.5f, 0}, {halfWidth * 2, 1, halfWidth * 2});
  }
  void Steps(int n) { world.Step(n, kDt); }

  engine::World world;
};

class PhysicsTest : public ::testing::Test, public Scene {};

}  // namespace physicstest
