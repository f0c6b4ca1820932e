// The physics step with humanoid-like bodies walking in a walled yard: our PhysicsWorld against
// raw Bullet stepping the same bodies built directly, at 10 to 200 bodies.
//
// Each body is an upright capsule (radius 0.3, height 1.8, mass 70, rotation frozen) whose
// velocity is set every step towards a target in the yard; a body that arrives picks another.
// Both sides read the poses back and set the velocities the same way; only who steps differs.
#include <btBulletDynamicsCommon.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr float kDt = 0.02f;
constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.8f;
constexpr float kMass = 70;
constexpr float kWalkSpeed = 1.5f;
constexpr int kWarmUpSteps = 50;
// Short runs keep the whole suite well inside its time budget on a small machine.
constexpr double kMinTime = 0.25;
const int kCounts[] = {10, 20, 50, 100, 200};

// The same yard and the same walk for both sides: crowded enough that bodies keep bumping.
struct Yard {
  explicit Yard(int n) : half(2.0f + std::sqrt(static_cast<float>(n)) * 0.8f), rng(7) {}
  engine::Vec3 Start(int i) const {
    float spacing = 1.0f;
    int perRow = static_cast<int>((half * 2 - 1) / spacing);
    float x = -half + 0.5f + spacing * static_cast<float>(i % perRow);
    float z = -half + 0.5f + spacing * static_cast<float>(i / perRow);
    return {x, 0.01f, z};
  }
  engine::Vec3 NextTarget() {
    std::uniform_real_distribution<float> d(-half + 0.5f, half - 0.5f);
    return {d(rng), 0, d(rng)};
  }
  /// Horizontal walking velocity from `at` towards `target`, choosing a new target on arrival.
  engine::Vec3 Walk(const engine::Vec3& at, engine::Vec3& target) {
    engine::Vec3 to{target.x - at.x, 0, target.z - at.z};
    if (to.SqrLength() < 0.25f) {
      target = NextTarget();
      to = {target.x - at.x, 0, target.z - at.z};
    }
    return to.Normalized() * kWalkSpeed;
  }
  float half;
  std::mt19937 rng;
};

// ---------------------------------------------------------------- ours

class OursYard {
 public:
  explicit OursYard(int n) : yard_(n), physics_(engine::Physics(world_)) {
    Wall("Ground", {0, -0.5f, 0}, {yard_.half * 2 + 2, 1, yard_.half * 2 + 2});
    float h = yard_.half;
    Wall("North", {0, 1, h + 0.5f}, {h * 2 + 2, 2, 1});
    Wall("South", {0, 1, -h - 0.5f}, {h * 2 + 2, 2, 1});
    Wall("East", {h + 0.5f, 1, 0}, {1, 2, h * 2});
    Wall("West", {-h - 0.5f, 1, 0}, {1, 2, h * 2});
    for (int i = 0; i < n; ++i) {
      engine::GameObject* o = world_.CreateObject("Walker");
      o->transform().SetPosition(yard_.Start(i));
      auto* capsule = o->AddComponent<engine::CapsuleCollider>();
      capsule->SetRadius(kRadius);
      capsule->SetHeight(kHeight);
      capsule->SetCenter({0, kHeight / 2, 0});
      auto* rb = o->AddComponent<engine::Rigidbody>();
      rb->SetMass(kMass);
      rb->SetFreezeRotation(true);
      walkers_.push_back(rb);
      targets_.push_back(yard_.NextTarget());
    }
    for (int i = 0; i < kWarmUpSteps; ++i)
      Step();
  }
  void Step() {
    for (size_t i = 0; i < walkers_.size(); ++i) {
      engine::Rigidbody* rb = walkers_[i];
      engine::Vec3 v = yard_.Walk(rb->transform().position(), targets_[i]);
      v.y = rb->velocity().y;
      rb->SetVelocity(v);
    }
    physics_.Simulate(kDt);
  }

 private:
  void Wall(const char* name, const engine::Vec3& at, const engine::Vec3& size) {
    engine::GameObject* o = world_.CreateObject(name);
    o->transform().SetPosition(at);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
  }
  engine::World world_;
  Yard yard_;
  engine::PhysicsWorld& physics_;
  std::vector<engine::Rigidbody*> walkers_;
  std::vector<engine::Vec3> targets_;
};

// ---------------------------------------------------------------- raw Bullet

class RawYard {
 public:
  explicit RawYard(int n)
      : yard_(n),
        dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_),
        capsule_(kRadius, kHeight - 2 * kRadius) {
    world_.setGravity(btVector3(0, -9.81f, 0));
    float h = yard_.half;
    Wall({0, -0.5f, 0}, {yard_.half * 2 + 2, 1, yard_.half * 2 + 2});
    Wall({0, 1, h + 0.5f}, {h * 2 + 2, 2, 1});
    Wall({0, 1, -h - 0.5f}, {h * 2 + 2, 2, 1});
    Wall({h + 0.5f, 1, 0}, {1, 2, h * 2});
    Wall({-h - 0.5f, 1, 0}, {1, 2, h * 2});
    btVector3 inertia;
    capsule_.calculateLocalInertia(kMass, inertia);
    for (int i = 0; i < n; ++i) {
      engine::Vec3 at = yard_.Start(i);
      auto body = std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &capsule_, inertia));
      body->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y + kHeight / 2, at.z)));
      body->setAngularFactor(btVector3(0, 0, 0));
      body->setFriction(std::sqrt(0.6f));
      world_.addRigidBody(body.get());
      walkers_.push_back(std::move(body));
      targets_.push_back(yard_.NextTarget());
    }
    for (int i = 0; i < kWarmUpSteps; ++i)
      Step();
  }
  ~RawYard() {
    for (auto& b : walkers_)
      world_.removeRigidBody(b.get());
    for (auto& w : walls_)
      world_.removeRigidBody(w.body.get());
  }
  void Step() {
    for (size_t i = 0; i < walkers_.size(); ++i) {
      btRigidBody& b = *walkers_[i];
      const btVector3& o = b.getWorldTransform().getOrigin();
      engine::Vec3 v = yard_.Walk({o.x(), o.y() - kHeight / 2, o.z()}, targets_[i]);
      b.setLinearVelocity(btVector3(v.x, b.getLinearVelocity().y(), v.z));
      b.activate(true);
    }
    world_.stepSimulation(kDt, 0, kDt);
  }

 private:
  struct Static {
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btRigidBody> body;
  };
  void Wall(const engine::Vec3& at, const engine::Vec3& size) {
    Static s;
    s.shape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
    s.body = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, s.shape.get()));
    s.body->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
    s.body->setFriction(std::sqrt(0.6f));
    world_.addRigidBody(s.body.get());
    walls_.push_back(std::move(s));
  }
  Yard yard_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  btCapsuleShape capsule_;
  std::vector<Static> walls_;
  std::vector<std::unique_ptr<btRigidBody>> walkers_;
  std::vector<engine::Vec3> targets_;
};

// ---------------------------------------------------------------- benchmarks

void BM_PhysicsStep_Ours(benchmark::State& state) {
  OursYard yard(static_cast<int>(state.range(0)));
  for (auto _ : state)
    yard.Step();
}

void BM_PhysicsStep_RawBullet(benchmark::State& state) {
  RawYard yard(static_cast<int>(state.range(0)));
  for (auto _ : state)
    yard.Step();
}

void RegisterAll() {
  for (int n : kCounts) {
    benchmark::RegisterBenchmark("BM_PhysicsStep_Ours", BM_PhysicsStep_Ours)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(kMinTime)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_PhysicsStep_RawBullet", BM_PhysicsStep_RawBullet)
        ->Arg(n)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(kMinTime)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Repetitions of ours and raw run shuffled together, so load from elsewhere on the machine
  // falls on both sides alike; the ratio uses the medians.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  std::vector<RatioSpec> ratios;
  for (int n : kCounts) {
    std::string arg = std::to_string(n);
    ratios.push_back(
        {"physics_step_" + arg, {"BM_PhysicsStep_Ours/" + arg, "BM_PhysicsStep_RawBullet/" + arg}});
  }
  return RunBenchmarksWithRatios(argc, argv, ratios);
}
