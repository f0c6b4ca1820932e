// Particles, decals, fading lines and hit flashes: their simulation on game time, what a frame
// gathers of them, and (with an offscreen GL) what reaches the screen.
#include <SDL.h>
#include <engine/anim.h>
#include <engine/camera.h>
#include <engine/log.h>
#include <engine/render.h>
#include <engine/render/effects.h>
#include <engine/render/gather.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/render/render_test_support.h"

namespace {

using engine::Vec3;
using engine::render::SceneList;
// Tests turn step counts into time with this: 24 steps are 0.4 s, 60 steps one second.
constexpr float kDt = 1.0f / 60;

// Gives each test a world with a main camera left at its default pose, so objects at positive z
// are in front of the eye and those at negative z behind it.
class EffectsTest : public ::testing::Test {
 protected:
  EffectsTest() {
    world.MakeCurrent();
    engine::GameObject* eye = world.CreateObject("Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<engine::Camera>()->farClipPlane = 100;
  }
  // The definition is assigned after the component is added, so anything AddComponent itself runs
  // sees the default one. It is copied in, and tests may go on changing e->def afterwards.
  engine::ParticleEmitter* Emitter(Vec3 at, engine::ParticleDef def = {}) {
    engine::GameObject* o = world.CreateObject("Emitter");
    o->transform().SetPosition(at);
    auto* e = o->AddComponent<engine::ParticleEmitter>();
    e->def = def;
    return e;
  }
  engine::World world;
};

TEST_F(EffectsTest, BurstsLiveTheirLifetimeAndAFullPoolRecyclesItsOldest) {
  struct Case {
    const char* name;
    int capacity, first, second;
    int aliveAfterBursts;
    // Births are numbered from 0 for each emitter. With room for 8, bursts of 5 and 7 give births
    // 0 to 11, and the newest 8 are 4 to 11, so the smallest left is 4. Ten births into a pool of
    // 4 leave 6 to 9.
    uint32_t oldestSerialLeft;  // the smallest birth number still alive
  };
  const Case cases[] = {
      {"room for both bursts", 32, 5, 7, 12, 0},
      {"second burst overflows: the first burst's oldest go", 8, 5, 7, 8, 4},
      {"one burst larger than the pool keeps its newest", 4, 10, 0, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ParticleDef def;
    def.maxParticles = c.capacity;
    // Equal limits take the chance out of the lifetime, so the whole pool expires at one known
    // moment.
    def.lifetimeMin = def.lifetimeMax = 0.5f;
    engine::ParticleEmitter* e = Emitter({0, 0, 5}, def);
    world.Step(1, kDt);
    e->Emit(c.first);
    e->Emit(c.second);
    EXPECT_EQ(e->aliveCount(), c.aliveAfterBursts);
    // Starts at the largest value so that any living particle lowers it; an empty pool would leave
    // it there and fail the check.
    uint32_t oldest = std::numeric_limits<uint32_t>::max();
    for (const engine::Particle& p : e->particles())
      oldest = std::min(oldest, p.serial);
    EXPECT_EQ(oldest, c.oldestSerialLeft);
    world.Step(24, kDt);  // 0.4 s: all still alive
    EXPECT_EQ(e->aliveCount(), c.aliveAfterBursts);
    // 24 + 8 steps are about 0.53 s, just beyond the lifetime.
    world.Step(8, kDt);  // past 0.5 s: all gone
    EXPECT_EQ(e->aliveCount(), 0);
    // The next case needs an emitter of its own, because its expected serials count from 0 again.
    world.DestroyImmediate(&e->gameObject());
  }
}

TEST_F(EffectsTest, ParticlesFlyTheirConeAndFallWithGravity) {
  engine::ParticleDef def;
  def.lifetimeMin = def.lifetimeMax = 2;
  def.speedMin = def.speedMax = 4;
  def.spreadDegrees = 10;
  def.gravity = 10;
  engine::ParticleEmitter* e = Emitter({0, 0, 0}, def);
  e->transform().SetRotation(engine::Quat::Euler(0, 90, 0));  // forward is +x
  world.Step(1, kDt);
  e->Emit(20);
  // The spread is measured from the axis to the cone's edge. The axis is +x here, so the x of a
  // unit direction is the cosine of its angle to the axis and may not drop below cos 10, about
  // 0.985.
  const float cos10 = std::cos(10.0f * 3.14159265f / 180);
  for (const engine::Particle& p : e->particles()) {
    EXPECT_NEAR(p.velocity.Length(), 4, 1e-3f);
    EXPECT_GE(p.velocity.Normalized().x, cos10 - 1e-4f);
  }
  world.Step(30, kDt);  // half a second: 2 m along, about 1.25 m down
  for (const engine::Particle& p : e->particles()) {
    EXPECT_GT(p.position.x, 1.8f);
    // Gravity alone gives 0.5 * 10 * 0.5 * 0.5 = 1.25 m of fall. A particle leaving at the cone's
    // upper edge climbs 4 * sin 10 * 0.5, about 0.35 m, so the highest ends near -0.90.
    EXPECT_LT(p.position.y, -0.85f);
  }
}

TEST_F(EffectsTest, RateEmissionStopsAfterItsDurationAndADoneBurstRemovesItsObject) {
  engine::ParticleDef def;
  def.lifetimeMin = def.lifetimeMax = 0.2f;
  def.rate = 60;
  def.emitDuration = 0.5f;
  def.destroyWhenDone = true;
  engine::ParticleEmitter* e = Emitter({0, 0, 5}, def);
  // The object removes itself later, so its end is watched through a handle; the raw pointer e
  // must not be used once that has happened.
  engine::Handle<engine::GameObject> object(&e->gameObject());
  world.Step(12, kDt);
  EXPECT_GT(e->aliveCount(), 0);
  // 72 steps in all are 1.2 s, well past the 0.5 s of emission plus the 0.2 s that the last
  // particle lives.
  world.Step(60, kDt);  // the rate ran out, the last ones died, the object went
  EXPECT_FALSE(object.IsAlive());

  engine::Handle<engine::GameObject> sparks(
      engine::SpawnParticleBurst(world, "Sparks", {0, 0, 5}, {0, 1, 0}));
  ASSERT_TRUE(sparks.IsAlive());
  // No step has run since the spawn, so the burst must be emitted by the call itself and not wait
  // for the next update.
  EXPECT_GT(sparks->GetComponent<engine::ParticleEmitter>()->aliveCount(), 0);
  world.Step(60, kDt);
  EXPECT_FALSE(sparks.IsAlive());
}

TEST_F(EffectsTest, BadInputWarnsAndKeepsSafeDefaults) {
  engine::LogCapture log;
  engine::ParticleEmitter* e = Emitter({0, 0, 5});
  world.Step(1, kDt);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One NaN coordinate refuses the whole burst: none of the three particles is born.
  e->Emit(3, {nan, 0, 0}, {0, 0, 1});
  EXPECT_EQ(e->aliveCount(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "not finite"));
  e->Emit(-4);
  EXPECT_EQ(e->aliveCount(), 0);

  // Asked for twice, an unknown preset warns once, and what comes back has the pool size of a
  // default definition.
  const engine::ParticleDef fallback = engine::ParticlePreset("Confetti");
  engine::ParticlePreset("Confetti");
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "unknown preset 'Confetti'"), 1u);
  EXPECT_EQ(fallback.maxParticles, engine::ParticleDef{}.maxParticles);

  e->def.maxParticles = -3;  // taken as one
  // No comparison with NaN is true, so a lifetime taken from it unchecked might never count as
  // over. The particle must still be gone within a second.
  e->def.lifetimeMax = nan;
  e->Emit(5);
  EXPECT_EQ(e->aliveCount(), 1);
  world.Step(60, kDt);
  EXPECT_EQ(e->aliveCount(), 0);
}

TEST_F(EffectsTest, DecalsBeyondTheCapRecycleTheOldest) {
  engine::Effects(world).maxDecals = 3;
  std::vector<engine::Handle<engine::GameObject>> holes;
  for (int i = 0; i < 5; ++i) {
    engine::GameObject* o = world.CreateObject("Hole");
    o->transform().SetPosition({static_cast<float>(i), 0, 5});
    o->AddComponent<engine::Decal>();
    holes.emplace_back(o);
    // The cap has to hold straight after each AddComponent, not only once the world has stepped.
    EXPECT_LE(engine::Effects(world).decalCount(), 3);
  }
  world.Step(1, kDt);
  EXPECT_EQ(engine::Effects(world).decalCount(), 3);
  // Five decals against a cap of 3 push out the two made first, 0 and 1.
  EXPECT_FALSE(holes[0].IsAlive());
  EXPECT_FALSE(holes[1].IsAlive());
  for (int i = 2; i < 5; ++i)
    EXPECT_TRUE(holes[static_cast<size_t>(i)].IsAlive()) << i;
  // A decal whose object went by other means frees its place.
  world.DestroyImmediate(holes[2].Get());
  engine::GameObject* o = world.CreateObject("Hole");
  o->AddComponent<engine::Decal>();
  world.Step(1, kDt);
  // Destroying hole 2 left two decals, so the new one is the third and fits. Were the destroyed
  // one still counted, hole 3 would have been recycled to make room.
  EXPECT_TRUE(holes[3].IsAlive());
  EXPECT_EQ(engine::Effects(world).decalCount(), 3);
}

TEST_F(EffectsTest, TracerFadesOutAndGoesAndAFlashLightsTheBodyBriefly) {
  engine::Handle<engine::GameObject> tracer(
      engine::SpawnTracer(world, {0, 1, 2}, {0, 1, 30}, 0.1f));
  ASSERT_TRUE(tracer.IsAlive());
  auto* line = tracer->GetComponent<engine::LineRenderer>();
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_FLOAT_EQ(line->color.a, 1);
  // 3 steps are 0.05 s, half of the tracer's 0.1 s, so its alpha should be near one half; the
  // bounds leave room for the shape of the fade.
  world.Step(3, kDt);
  EXPECT_GT(line->color.a, 0.2f);
  EXPECT_LT(line->color.a, 0.8f);
  // 7 steps in all are about 0.117 s. The object is gone by then, and line with it.
  world.Step(4, kDt);
  EXPECT_FALSE(tracer.IsAlive());

  engine::GameObject* body = world.CreateObject("Npc");
  // The renderer sits on a child, so a flash asked for on the body has to reach down the hierarchy
  // to find it.
  engine::GameObject* model = world.CreateObject("Model", body);
  auto* look = model->AddComponent<engine::HumanoidRenderer>();
  engine::HitFlash& flash = engine::FlashHit(*body);
  EXPECT_GT(look->emissive.x, 0.5f);
  world.Step(3, kDt);
  EXPECT_GT(look->emissive.x, 0);
  EXPECT_LT(look->emissive.x, flash.color.x);
  world.Step(4, kDt);  // past 0.1 s
  // Compared exactly: the light must end at zero, with no small remainder left on the model.
  EXPECT_EQ(look->emissive, Vec3{});
  EXPECT_EQ(flash.flashes(), 1);
}

TEST_F(EffectsTest, GatheredQuadsFaceTheEyeAndSmokeIsSortedBackToFront) {
  engine::ParticleDef glow;
  // Without speed the particles stay where their emitter is, so each quad's depth is known
  // exactly.
  glow.speedMin = glow.speedMax = 0;
  glow.lifetimeMin = glow.lifetimeMax = 1;
  engine::ParticleDef smoke = glow;
  smoke.blend = engine::ParticleBlend::Alpha;
  Emitter({0, 0, 6}, glow)->Emit(1);
  Emitter({0.5f, 0, 4}, smoke)->Emit(1);
  Emitter({-0.5f, 0, 9}, smoke)->Emit(1);
  Emitter({0, 0, -5}, glow)->Emit(1);  // behind the eye
  engine::GameObject* hole = world.CreateObject("Hole");
  // The pitch of -90 degrees turns the decal's up side toward -z, which is toward the eye.
  hole->transform().SetPositionAndRotation({0, -1, 5}, engine::Quat::Euler(-90, 0, 0));
  hole->AddComponent<engine::Decal>()->size = 0.4f;
  engine::SpawnTracer(world, {1, 0, 3}, {1, 0, 30});

  SceneList list;
  engine::render::GatherScene(world, 16.0f / 9, engine::RenderSettings{}, list);
  const engine::render::EffectList& fx = list.effects;
  // Four were emitted; the one behind the eye is dropped.
  EXPECT_EQ(fx.particles, 3);
  // A quad is two triangles of three vertices each, so 12 vertices are two quads.
  ASSERT_EQ(fx.additive.size(), 12u);  // the glow, then the tracer joins it
  ASSERT_EQ(fx.alpha.size(), 12u);
  EXPECT_TRUE(list.lines.empty());  // drawn with the glow, not as a line of its own
  for (size_t i = 0; i < 6; ++i)
    EXPECT_NEAR(fx.additive[i].position.z, 6, 1e-4f);  // a quad square to the eye's view
  for (size_t i = 6; i < 12; ++i) {
    // The tracer's ribbon turns its flat side to the eye: upright, half its width each way.
    EXPECT_NEAR(fx.additive[i].position.x, 1, 1e-4f);
    EXPECT_NEAR(std::fabs(fx.additive[i].position.y), 0.02f, 1e-4f);
  }
  // The near smoke was emitted first, so creation order would put z = 4 in front. Blended quads
  // depend on draw order, and the far one must come first. Index 6 is where the second quad
  // begins.
  EXPECT_NEAR(fx.alpha[0].position.z, 9, 1e-4f);  // the far one first
  EXPECT_NEAR(fx.alpha[6].position.z, 4, 1e-4f);
  ASSERT_EQ(fx.decals.size(), 6u);
  for (const auto& v : fx.decals) {
    // Turned to face -z, the hole lies in the x-y plane at its depth.
    EXPECT_NEAR(v.position.z, 5, 1e-4f);
    EXPECT_NEAR(std::fabs(v.position.x), 0.2f, 1e-4f);
  }
}

TEST_F(EffectsTest, AGunsAnimatorIsNotDressedAsACharacter) {
  engine::GameObject* gun = world.CreateObject("Rifle");
  gun->SetTag("Weapon");
  engine::GameObject* model = world.CreateObject("Model", gun);
  // The weapon's tag is on the parent and this child has none, so the presence of an Animator
  // alone must not decide who gets a humanoid look.
  model->AddComponent<engine::Animator>();
  engine::GameObject* guard = world.CreateObject("Npc");
  guard->SetTag("Enemy");
  guard->AddComponent<engine::Animator>();
  engine::DressScene(world);
  EXPECT_EQ(model->GetComponent<engine::HumanoidRenderer>(), nullptr);
  EXPECT_NE(guard->GetComponent<engine::HumanoidRenderer>(), nullptr);
}

// ---------------------------------------------------------------- with an offscreen GL

class EffectsGlTest : public rendertest::OffscreenGlTest {
 protected:
  void SetUp() override {
    StartRenderer(320, 180, "effects are not drawn");
    // Without a renderer there are no settings to change, and floor stays null.
    if (!renderer) return;
    floor = world.CreateObject("Floor")->AddComponent<engine::MeshRenderer>();
    floor->size = {40, 0.1f, 40};
    floor->color = {0, 0, 0, 1};
    // With a black floor and no ambient light, whatever is bright in the picture comes from the
    // effects.
    renderer->settings.ambientSky = renderer->settings.ambientGround = {0, 0, 0};
  }
  engine::ui::Color Pixel(float x, float y) { return OffscreenGlTest::Pixel(shot, x, y); }
  // Steps the world, renders it and reads the picture back into shot. Pixel samples that picture,
  // so a call here has to come first and again after each change to the scene.
  int DrawCalls() {
    world.Step(1, kDt);
    renderer->Render(world);
    EXPECT_TRUE(renderer->ReadPixels(shot));
    return renderer->stats().sceneDrawCalls;
  }
  engine::MeshRenderer* floor = nullptr;
  engine::RgbaImage shot;
};

TEST_F(EffectsGlTest, ParticlesGlowInOneDrawPerBlendAndDecalsMarkTheFloor) {
  const int sceneOnly = DrawCalls();
  engine::ParticleDef def;
  def.speedMin = def.speedMax = 0;
  def.lifetimeMin = def.lifetimeMax = 5;
  def.startSize = def.endSize = 1.2f;
  def.startColor = def.endColor = {1, 0.5f, 0, 1};
  for (float x : {-1.0f, 1.0f}) {  // two emitters, one material
    engine::GameObject* o = world.CreateObject("Glow");
    o->transform().SetPosition({x, 1, 0});
    auto* e = o->AddComponent<engine::ParticleEmitter>();
    e->def = def;
    // Still in time although the component already exists: the first step comes later, in
    // DrawCalls.
    e->def.burstOnStart = 1;
  }
  engine::SpawnTracer(world, {-3, 1, -1}, {3, 1, -1}, 10);
  // The tracer blends additively like the glows, so all three share one batch and add a single
  // draw call to the bare scene.
  EXPECT_EQ(DrawCalls(), sceneOnly + 1);  // both glows and the tracer
  // Seen from 4 m above, each glow sits an eighth of the screen off centre; between them and
  // in the corner the floor stays dark.
  struct Case {
    const char* name;
    float x, y;
    bool lit;
  };
  const Case cases[] = {
      {"left glow", 0.378f, 0.5f, true},
      {"right glow", 0.622f, 0.5f, true},
      {"between the glows", 0.5f, 0.5f, false},
      {"far corner", 0.03f, 0.05f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ui::Color p = Pixel(c.x, c.y);
    if (c.lit) {
      EXPECT_GT(p.r, 0.6f);
      EXPECT_GT(p.g, 0.2f);
      EXPECT_LT(p.b, 0.1f);
    } else {
      EXPECT_LT(p.r, 0.05f);
    }
  }

  // A decal on a glowing floor shows dark, drawn over the floor it lies on.
  for (engine::ParticleEmitter* e : world.FindObjectsOfType<engine::ParticleEmitter>())
    e->Clear();
  // The floor's colour is black, so its own light is what makes it bright enough for a dark decal
  // to show.
  floor->emissive = {1, 1, 1};
  engine::GameObject* hole = world.CreateObject("Hole");
  hole->transform().SetPosition({0, 0.05f, 0});  // on the floor's top face
  hole->AddComponent<engine::Decal>()->size = 1;
  DrawCalls();
  EXPECT_LT(Pixel(0.5f, 0.5f).r, 0.2f);
  // Well outside the decal, the floor keeps its full glow.
  EXPECT_GT(Pixel(0.2f, 0.5f).r, 0.9f);
}

}  // namespace
