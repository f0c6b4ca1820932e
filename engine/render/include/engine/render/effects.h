#pragma once
// Short-lived visual effects: billboard particles, decals on surfaces, fading lines and the hit
// flash of a struck character. Their state lives in components and is stepped on game time by
// the world's EffectsSystem, which attaches itself when the first effect component goes live, so
// headless runs simulate exactly what a window would draw. The GL renderer draws particles as
// camera-facing quads, one draw per blend mode, and decals with a depth offset.
#include <engine/render.h>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ParticleBlend : uint8_t { Additive, Alpha };

/// How an emitter's particles are born and age. Every value is clamped to a safe range when
/// used, so a bad prefab gives odd particles, never a crash.
struct ParticleDef {
  int maxParticles = 32;     // pool size, 1..4096; a full pool recycles its oldest particle
  float lifetimeMin = 0.2f;  // seconds
  float lifetimeMax = 0.4f;  // seconds, >= lifetimeMin
  float speedMin = 1;        // metres per second along the cone
  float speedMax = 3;        // metres per second
  float spreadDegrees = 25;  // half-angle of the cone around the emitter's forward (+z)
  float gravity = 0;         // metres per second squared, downwards
  float drag = 0;            // per second: velocity loses this share each second
  float startSize = 0.1f;    // metres across at birth
  float endSize = 0.05f;     // and at death
  ui::Color startColor{1, 1, 1, 1};
  ui::Color endColor{1, 1, 1, 0};
  ParticleBlend blend = ParticleBlend::Additive;
  int burstOnStart = 0;          // particles emitted when the emitter starts
  float rate = 0;                // particles per second while `emitDuration` lasts
  float emitDuration = 0;        // seconds of rate emission from the start; < 0 forever
  bool destroyWhenDone = false;  // the object goes once nothing is alive or still to come
  template <class V>
  void Fields(V& v) {
    v("maxParticles", maxParticles);
    v("lifetimeMin", lifetimeMin);
    v("lifetimeMax", lifetimeMax);
    v("speedMin", speedMin);
    v("speedMax", speedMax);
    v("spreadDegrees", spreadDegrees);
    v("gravity", gravity);
    v("drag", drag);
    v("startSize", startSize);
    v("endSize", endSize);
    v("burstOnStart", burstOnStart);
    v("rate", rate);
    v("emitDuration", emitDuration);
    v("destroyWhenDone", destroyWhenDone);
  }
};

/// The looks the game uses: "MuzzleFlash", "MuzzleSmoke", "Sparks", "Dust", "Splash", "Blood".
/// An unknown name warns once per name and gives the default def.
ParticleDef ParticlePreset(std::string_view name);
/// True when `name` is one of the presets above.
bool IsParticlePreset(std::string_view name);

struct Particle {
  Vec3 position, velocity;  // world space
  float age = 0, lifetime = 1;
  uint32_t serial = 0;  // birth order within its emitter; the smallest alive is the oldest
};

/// Billboard particles born at its object along the object's forward and left in world space.
/// In a prefab: {"type": "ParticleEmitter", "preset": "Sparks", "burstOnStart": 12, ...}; the
/// preset is applied first, the other keys then tune it.
class ParticleEmitter : public detail::LiveListed<ParticleEmitter> {
 public:
  ParticleDef def;
  std::string preset;  // read from prefabs; applied once in Awake when set

  void Awake() override;
  void OnEnable() override;
  void Start() override;

  /// Emits `count` particles from the object along its forward (negative counts do nothing).
  void Emit(int count);
  void Emit(int count, const Vec3& at, const Vec3& direction);
  void Clear() { particles_.clear(); }
  /// The live particles, in no particular order.
  std::span<const Particle> particles() const { return particles_; }
  int aliveCount() const { return static_cast<int>(particles_.size()); }
  /// True while particles are alive or still to come (before Start, or while rate emission
  /// has time to run).
  bool isAlive() const;
  /// Ages and moves every particle by `dt` seconds, retires the dead, runs rate emission.
  void Simulate(float dt);

  template <class V>
  void Fields(V& v) {
    v("preset", preset);
    def.Fields(v);
  }

 private:
  std::vector<Particle> particles_;
  uint32_t nextSerial_ = 0;
  float emitClock_ = 0;  // seconds since Start, for emitDuration
  float emitCarry_ = 0;  // fraction of a particle owed by rate emission
  bool presetApplied_ = false;
  bool started_ = false;
};

/// A mark on a surface (a bullet hole): a round quad in its object's x-z plane, facing the
/// object's up, `size` metres across before the object's scale. The world keeps at most
/// EffectsSystem::maxDecals; making one more destroys the oldest one's object.
class Decal : public detail::LiveListed<Decal> {
 public:
  float size = 0.5f;
  ui::Color color{0.04f, 0.035f, 0.03f, 0.92f};
  void OnEnable() override;
  template <class V>
  void Fields(V& v) {
    v("size", size);
  }
};

/// Fades the LineRenderer on its object to nothing over `lifetime` seconds of game time, then
/// destroys the object (tracers). The line is drawn glowing with the additive particles, so a
/// volley of tracers is one draw; the LineRenderer only holds its points and is switched off.
class FadingLine : public detail::LiveListed<FadingLine> {
 public:
  float lifetime = 0.08f;  // seconds
  float age = 0;
  ui::Color color{1, 0.92f, 0.6f, 1};  // at birth; the line's own colour is overwritten
  void OnEnable() override;
  void Step(float dt);
};

/// A struck character's flash: adds `color` times a fading strength to the emissive light of
/// every HumanoidRenderer and MeshRenderer at or below its object, for `duration` seconds.
class HitFlash : public detail::LiveListed<HitFlash> {
 public:
  Vec3 color{1, 0.25f, 0.15f};
  float duration = 0.1f;  // seconds of game time
  void OnEnable() override;
  void OnDisable() override;
  /// Starts (or restarts) the flash.
  void Flash();
  /// 1 at the strike, falling to 0 when the flash is over.
  float strength() const;
  int flashes() const { return flashes_; }
  /// Writes the current flash to the renderers below the object.
  void Apply();

 private:
  float remaining_ = 0;
  int flashes_ = 0;
  std::vector<Handle<Component>> tinted_;  // renderers lit last time, to clear when it ends
  friend class EffectsSystem;
};

/// Steps every effect of one world in PreUpdate, before this frame's shots emit, so a newborn
/// particle is drawn where it was born. Attached on first use by Effects(world).
class EffectsSystem final : public WorldSystem {
 public:
  int maxDecals = 64;  // >= 1
  void PreUpdate(World& world) override;
  /// Remembers a new decal and destroys the oldest ones' objects beyond `maxDecals`.
  void AddDecal(Decal& decal);
  /// The decals still alive, oldest first.
  int decalCount() const;

 private:
  std::deque<Handle<Decal>> decals_;
};

/// The world's effects system, made and attached when first asked for; it lives as long as the
/// world.
EffectsSystem& Effects(World& world);

// ---------------------------------------------------------------- spawning helpers

/// A one-shot particle object at `at` whose emitter's forward is `direction`, built from
/// `preset` with `count` particles (the preset's burst when negative); it destroys itself when
/// its particles are gone.
GameObject* SpawnParticleBurst(World& world, std::string_view preset, const Vec3& at,
                               const Vec3& direction, int count = -1);
/// A bright line from `from` to `to` that fades over `lifetime` seconds and then goes.
GameObject* SpawnTracer(World& world, const Vec3& from, const Vec3& to, float lifetime = 0.08f,
                        float width = 0.04f);
/// Flashes the character at `root` (adding a HitFlash when it has none).
HitFlash& FlashHit(GameObject& root);

/// Makes ParticleEmitter and Decal available to prefabs by name.
void RegisterEffectComponentTypes();

namespace render {

/// One corner of an effect quad, ready to draw: two triangles per quad.
struct EffectVertex {
  Vec3 position;
  float u = 0, v = 0;  // -1..1 across the quad; the fragment rounds it off
  ui::Color color;
};

/// The frame's effect geometry, built from the world without GL.
struct EffectList {
  std::vector<EffectVertex> decals;    // alpha blended, pulled towards the eye
  std::vector<EffectVertex> additive;  // glowing particles and tracers, in any order
  std::vector<EffectVertex> alpha;     // smoke and dust, back to front
  int particles = 0;                   // quads in additive and alpha
  void Clear();
};

struct SceneView;
/// Fills `out` (cleared first) with the live particles and decals of `world` seen from `view`.
void GatherEffects(const World& world, const SceneView& view, EffectList& out);

}  // namespace render

}  // namespace engine
