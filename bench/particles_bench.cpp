// The per-frame cost of 30 rifles firing every frame at a wall with their effects (muzzle flash
// and smoke, tracer, sparks and dust, bullet holes up to the cap) against the same 30 guns firing
// with no effects at all (muzzle effects off, shots aimed past the wall so nothing is hit), with
// the null renderer and, when a window can be opened (under xvfb-run), the GL one.
#include <engine/anim.h>
#include <engine/audio.h>
#include <engine/physics.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/render/effects.h>
#include <engine/world.h>

#include <memory>
#include <string>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/core/Helpers.h"
#include "humanoid/weapon/WeaponBase.h"
#include "ratio_reporter.h"

namespace {

using engine::Vec3;
using Zerezevo_Zezezo::Weapon::WeaponBase;

constexpr int kGuns = 30;
constexpr float kDt = 1.0f / 60.0f;

/// A gun rack's slot: aims its gun at a fixed point.
class Rack : public engine::Component, public Zerezevo_Zezezo::Weapon::IGunHolder {
 public:
  Vec3 aim;
  bool AimPoint(Vec3& out) const override {
    out = aim;
    return true;
  }
  void OnShotHit(const engine::RaycastHit&) override {}
};

/// 30 rifles in a row 12 m from a wall, each firing once a frame, drawn by `renderer`.
class GunLine {
 public:
  GunLine(std::unique_ptr<engine::Renderer> renderer, bool effects)
      : renderer_(std::move(renderer)) {
    world_.MakeCurrent();
    engine::RegisterAnimationComponentTypes();
    engine::RegisterAudioComponentTypes();
    Zerezevo_Zezezo::Core::Helpers::RegisterComponentTypes();
    Zerezevo_Zezezo::Weapon::RegisterComponentTypes();
    engine::Physics(world_);
    auto box = [&](const char* name, Vec3 at, Vec3 size) {
      engine::GameObject* o = world_.CreateObject(name);
      o->SetTag("Wall");
      o->transform().SetPosition(at);
      o->AddComponent<engine::BoxCollider>()->SetSize(size);
      o->AddComponent<engine::MeshRenderer>()->size = size;
    };
    box("Ground", {0, -0.5f, 6}, {40, 1, 30});
    box("Wall", {0, 2, 14}, {40, 4, 1});
    for (int i = 0; i < kGuns; ++i) {
      const Vec3 at{static_cast<float>(i) - 14.5f, 1.2f, 2};
      engine::GameObject* slot = world_.CreateObject("Slot");
      slot->transform().SetPosition(at);
      auto* rack = slot->AddComponent<Rack>();
      // With effects the bullets land on the wall; without, they fly over it into nothing.
      rack->aim = effects ? Vec3{at.x, 1.5f, 14} : Vec3{at.x, 30, 14};
      engine::GameObject* o = engine::InstantiateResource(world_, "Weapons/Rifle", slot);
      auto* gun = o ? o->GetComponent<WeaponBase>() : nullptr;
      if (!gun) continue;
      gun->effects.useMuzzleEffects = effects;
      gun->effects.useShellEjection = gun->effects.useMagEjection = false;
      gun->weaponSettings.fireRate = kDt * 0.5f;
      gun->weaponSettings.maxInClipBullets = gun->weaponSettings.currentAmmo = 1 << 30;
      gun->SetHolder(rack);
      guns_.emplace_back(gun);
    }
    engine::GameObject* eye = world_.CreateObject("Eye");
    eye->SetTag("MainCamera");
    eye->transform().SetPosition({0, 4, -6});
    eye->transform().LookAt({0, 1.5f, 12});
    eye->AddComponent<engine::Camera>();
    world_.CreateObject("Sun")->AddComponent<engine::DirectionalLight>();
    system_ = std::make_unique<engine::RenderSystem>(world_, *renderer_);
    for (int i = 0; i < 60; ++i)  // a second of fire: the decal cap is reached, caches filled
      Frame();
  }
  ~GunLine() { system_.reset(); }
  /// A frame, then every gun's next shot (a shot starts at once; its wait ends in the frame).
  void Frame() {
    world_.Frame(kDt);
    for (auto& g : guns_)
      if (WeaponBase* gun = g.Get()) gun->Shoot();
  }
  const engine::FrameStats& stats() const { return renderer_->stats(); }
  int particles() {
    int n = 0;
    for (engine::ParticleEmitter* e : world_.FindObjectsOfType<engine::ParticleEmitter>())
      n += e->aliveCount();
    return n;
  }

 private:
  std::unique_ptr<engine::Renderer> renderer_;
  engine::World world_;
  std::unique_ptr<engine::RenderSystem> system_;
  std::vector<engine::Handle<WeaponBase>> guns_;
};

std::unique_ptr<engine::Renderer> Gl(benchmark::State& state) {
  engine::WindowDef def;
  def.width = 1280;
  def.height = 720;
  def.hidden = true;
  def.vsync = false;
  auto gl = engine::CreateGlRenderer(def);
  if (!gl)
    state.SkipWithError("no window renderer (no display or no OpenGL 3.3); run under xvfb-run");
  return gl;
}

void Run(benchmark::State& state, GunLine& line) {
  for (auto _ : state)
    line.Frame();
  state.counters["particles"] = line.particles();
  state.counters["scene_draws"] = line.stats().sceneDrawCalls;
}

void BM_GunsWithEffectsNull(benchmark::State& state) {
  GunLine line(engine::CreateNullRenderer(), true);
  Run(state, line);
}
BENCHMARK(BM_GunsWithEffectsNull)->Unit(benchmark::kMillisecond);

void BM_GunsPlainNull(benchmark::State& state) {
  GunLine line(engine::CreateNullRenderer(), false);
  Run(state, line);
}
BENCHMARK(BM_GunsPlainNull)->Unit(benchmark::kMillisecond);

void BM_GunsWithEffectsGl(benchmark::State& state) {
  auto gl = Gl(state);
  if (!gl) return;
  GunLine line(std::move(gl), true);
  Run(state, line);
}
BENCHMARK(BM_GunsWithEffectsGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GunsPlainGl(benchmark::State& state) {
  auto gl = Gl(state);
  if (!gl) return;
  GunLine line(std::move(gl), false);
  Run(state, line);
}
BENCHMARK(BM_GunsPlainGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"guns30_effects_vs_plain_null", {"BM_GunsWithEffectsNull", "BM_GunsPlainNull"}},
       {"guns30_effects_vs_plain_gl", {"BM_GunsWithEffectsGl", "BM_GunsPlainGl"}},
       {"guns30_effects_gl_vs_null", {"BM_GunsWithEffectsGl", "BM_GunsWithEffectsNull"}}});
}
