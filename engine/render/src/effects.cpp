// Effect components and their simulation; the drawing lists are built in effects_gather.cpp.
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/render/effects.h>
#include <engine/world_attachment.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace engine {

namespace {

constexpr float kPi = 3.14159265f;

// Effects draw their own random numbers so that how many sparks fly never shifts the game's
// seeded sequence (spread, AI choices) between runs with and without effects.
uint64_t& EffectRandomState() {
  // The state must start nonzero: the shifts and xors in Random01 would turn zero into zero for
  // ever. All emitters share this one sequence.
  static uint64_t state = 0x9e3779b97f4a7c15ull;
  return state;
}
// An xorshift step, then the top 24 bits divided by 2^24. A float holds 24 bits exactly, so the
// result reaches 0 but stays below 1.
float Random01() {
  uint64_t& s = EffectRandomState();
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return static_cast<float>(s >> 40) / static_cast<float>(1ull << 24);
}
float RandomRange(float lo, float hi) {
  return lo + (hi - lo) * Random01();
}

float Finite(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// A unit direction inside the cone of `halfAngle` degrees around `axis`.
Vec3 InCone(const Vec3& axis, float halfAngleDegrees) {
  // A half angle that is not finite counts as 0, which sends everything straight along the axis.
  // The axis itself must already have unit length, as Emit ensures.
  const float half = std::clamp(Finite(halfAngleDegrees, 0), 0.0f, 180.0f) * kPi / 180;
  // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's cap
  // instead of crowding them at the axis. For 60 degrees the cosine falls between 0.5 and 1.
  const float cosTheta = 1 - Random01() * (1 - std::cos(half));
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const float phi = Random01() * 2 * kPi;
  // The helper must not be nearly parallel to the axis, or the cross product below would shrink
  // towards zero and leave no usable sideways direction.
  const Vec3 helper = std::fabs(axis.y) < 0.9f ? Vec3::Up() : Vec3::Right();
  const Vec3 u = Cross(helper, axis).Normalized();
  const Vec3 v = Cross(axis, u);
  return axis * cosTheta + u * (sinTheta * std::cos(phi)) + v * (sinTheta * std::sin(phi));
}

// Visits the live components of type T in `world`. Stepping them never adds or removes one
// (destroys wait for the end of the frame), so the list is walked in place.
template <class T, class F>
void ForEachLive(const World& world, F&& f) {
  // The list holds components of all worlds, hence the world test on each entry.
  const auto& live = T::Live();
  for (size_t i = 0; i < live.size(); ++i) {
    auto* c = static_cast<T*>(live[i]);
    if (&c->world() == &world && c->isActiveAndEnabled()) f(*c);
  }
}

}  // namespace

// One system serves each world. The OnEnable methods call this and drop the result, just so that
// the system which steps them exists.
EffectsSystem& Effects(World& world) {
  return WorldAttachments<EffectsSystem>::Get(
      world, [](World&) { return std::make_unique<EffectsSystem>(); });
}

// ---------------------------------------------------------------- presets

ParticleDef ParticlePreset(std::string_view name) {
  // Each branch changes only the fields it names; the others keep ParticleDef's defaults. An empty
  // name returns plain defaults silently, an unknown one does so with a warning.
  ParticleDef d;
  if (name == "MuzzleFlash") {
    d.maxParticles = 16;
    d.lifetimeMin = 0.04f, d.lifetimeMax = 0.07f;
    d.speedMin = 0.5f, d.speedMax = 2.5f;
    d.spreadDegrees = 12;
    d.startSize = 0.4f, d.endSize = 0.12f;
    d.startColor = {1, 0.85f, 0.45f, 1}, d.endColor = {1, 0.4f, 0.05f, 0};
    // Start emits nothing for this preset, as Emit returns at once for a count of 0; shots ask for
    // their particles through Emit.
    d.burstOnStart = 0;
  } else if (name == "MuzzleSmoke") {
    d.maxParticles = 24;
    d.lifetimeMin = 0.3f, d.lifetimeMax = 0.6f;
    d.speedMin = 0.2f, d.speedMax = 0.8f;
    d.spreadDegrees = 30;
    // Simulate subtracts gravity from the upward speed, so a negative value lifts: -0.6 adds 0.6
    // m/s upwards per second, before drag.
    d.gravity = -0.6f;  // warm smoke rises
    d.drag = 1.5f;
    d.startSize = 0.08f, d.endSize = 0.35f;
    d.startColor = {0.7f, 0.7f, 0.7f, 0.45f}, d.endColor = {0.8f, 0.8f, 0.8f, 0};
    d.blend = ParticleBlend::Alpha;
  } else if (name == "Sparks") {
    d.maxParticles = 24;
    d.lifetimeMin = 0.15f, d.lifetimeMax = 0.35f;
    d.speedMin = 2, d.speedMax = 6;
    d.spreadDegrees = 60;
    d.gravity = 9.81f;
    d.startSize = 0.06f, d.endSize = 0.02f;
    d.startColor = {1, 0.9f, 0.5f, 1}, d.endColor = {1, 0.35f, 0.05f, 0};
    d.burstOnStart = 10;
  } else if (name == "Dust") {
    d.maxParticles = 16;
    d.lifetimeMin = 0.4f, d.lifetimeMax = 0.8f;
    d.speedMin = 0.3f, d.speedMax = 1.2f;
    d.spreadDegrees = 45;
    d.gravity = 0.5f;
    d.drag = 2;
    d.startSize = 0.1f, d.endSize = 0.45f;
    d.startColor = {0.62f, 0.56f, 0.48f, 0.6f}, d.endColor = {0.65f, 0.6f, 0.52f, 0};
    d.blend = ParticleBlend::Alpha;
    d.burstOnStart = 6;
  } else if (name == "Splash") {
    d.maxParticles = 32;
    d.lifetimeMin = 0.4f, d.lifetimeMax = 0.7f;
    d.speedMin = 2, d.speedMax = 4;
    d.spreadDegrees = 20;
    d.gravity = 9.81f;
    d.startSize = 0.08f, d.endSize = 0.04f;
    d.startColor = {0.75f, 0.85f, 1, 0.85f}, d.endColor = {0.85f, 0.92f, 1, 0};
    d.blend = ParticleBlend::Alpha;
    d.burstOnStart = 14;
  } else if (name == "Blood") {
    d.maxParticles = 16;
    d.lifetimeMin = 0.2f, d.lifetimeMax = 0.4f;
    d.speedMin = 0.8f, d.speedMax = 2.5f;
    d.spreadDegrees = 40;
    d.gravity = 6;
    d.startSize = 0.07f, d.endSize = 0.12f;
    d.startColor = {0.55f, 0.02f, 0.02f, 0.9f}, d.endColor = {0.35f, 0, 0, 0};
    d.blend = ParticleBlend::Alpha;
    d.burstOnStart = 8;
  } else if (!name.empty()) {
    static std::set<std::string, std::less<>> warned;
    // The insertion succeeds only the first time a name is seen, so a gun firing with a misspelt
    // preset logs one line and not one per shot.
    if (warned.emplace(name).second)
      LogWarning("Particles: unknown preset '" + std::string(name) +
                 "' (known: MuzzleFlash, MuzzleSmoke, Sparks, Dust, Splash, Blood); defaults used");
  }
  return d;
}

// The names repeat the branches of ParticlePreset. A preset added there must be added here and to
// the warning text as well.
bool IsParticlePreset(std::string_view name) {
  for (std::string_view known : {"MuzzleFlash", "MuzzleSmoke", "Sparks", "Dust", "Splash", "Blood"})
    if (name == known) return true;
  return false;
}

// ---------------------------------------------------------------- particles

void ParticleEmitter::Awake() {
  if (!preset.empty() && !presetApplied_) {
    // Keys the prefab set on top of the preset win: they were read into `def` before Awake.
    ParticleDef tuned = def;
    // The prefab's values are saved first, then `def` becomes the preset, then the tuned fields
    // are laid back over it. A field counts as tuned when it differs from a default ParticleDef:
    // Sparks with a burstOnStart tuned to 20 emits 20 instead of 10 and keeps its other preset
    // values.
    const ParticleDef base = ParticlePreset(preset);
    const ParticleDef defaults;
    def = base;
    auto keep = [&](auto ParticleDef::*field) {
      if (!(tuned.*field == defaults.*field)) def.*field = tuned.*field;
    };
    // Only the fields listed here can override the preset; the rest come from the preset alone.
    keep(&ParticleDef::maxParticles), keep(&ParticleDef::lifetimeMin);
    keep(&ParticleDef::lifetimeMax), keep(&ParticleDef::speedMin), keep(&ParticleDef::speedMax);
    keep(&ParticleDef::spreadDegrees), keep(&ParticleDef::gravity), keep(&ParticleDef::drag);
    keep(&ParticleDef::startSize), keep(&ParticleDef::endSize);
    keep(&ParticleDef::burstOnStart), keep(&ParticleDef::rate);
    keep(&ParticleDef::emitDuration), keep(&ParticleDef::destroyWhenDone);
  }
  // Keeps a later Awake from laying the preset over values changed since.
  presetApplied_ = true;
}

void ParticleEmitter::OnEnable() {
  LiveListed<ParticleEmitter>::OnEnable();
  Effects(world());
}

// Simulate advances the clock even before Start, so it is reset here and emitDuration counts from
// the moment emission may begin. Setting started_ also lets isAlive report the emitter as
// finished.
void ParticleEmitter::Start() {
  started_ = true;
  emitClock_ = 0;
  Emit(def.burstOnStart);
}

void ParticleEmitter::Emit(int count) {
  Emit(count, transform().position(), transform().forward());
}

// Repairs the definition's ranges as it reads them, so odd prefab values still give drawable
// particles. A count above the cap is allowed: later particles of the burst then replace its
// earlier ones.
void ParticleEmitter::Emit(int count, const Vec3& at, const Vec3& direction) {
  if (count <= 0) return;
  if (!at.IsFinite() || !direction.IsFinite()) {
    LogWarning("ParticleEmitter on '" + gameObject().name() +
               "': emission point or direction is not finite; nothing emitted");
    return;
  }
  const size_t cap = static_cast<size_t>(std::clamp(def.maxParticles, 1, 4096));
  Vec3 axis = direction.Normalized();
  // A normalized vector has squared length 1, so anything under 0.5 means the direction had no
  // length; forward then stands in for it.
  if (axis.SqrLength() < 0.5f) axis = Vec3::Forward();
  const float lifeLo = std::max(Finite(def.lifetimeMin, 0.2f), 0.001f);
  // The upper end is never below the lower: a minimum of 0.5 with a maximum of 0.2 gives 0.5 for
  // every particle. The speeds below follow the same rule.
  const float lifeHi = std::max(Finite(def.lifetimeMax, lifeLo), lifeLo);
  const float speedLo = Finite(def.speedMin, 0);
  const float speedHi = std::max(Finite(def.speedMax, speedLo), speedLo);
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.position = at;
    p.velocity = InCone(axis, def.spreadDegrees) * RandomRange(speedLo, speedHi);
    p.lifetime = RandomRange(lifeLo, lifeHi);
    // Serials tell age apart from position in the vector. Once slots have been reused, the vector
    // is no longer in order of birth, so the search for the oldest compares serials.
    p.serial = nextSerial_++;
    if (particles_.size() < cap) {
      particles_.push_back(p);
      continue;
    }
    // Full: the oldest gives its place, so a burst always shows.
    auto oldest =
        std::min_element(particles_.begin(), particles_.end(),
                         [](const Particle& a, const Particle& b) { return a.serial < b.serial; });
    *oldest = p;
  }
  if (particles_.size() > cap) particles_.resize(cap);  // the def shrank since the last burst
}

// PreUpdate destroys emitters marked destroyWhenDone once this is false. It stays true while
// particles remain or while a rate is still emitting; a negative emitDuration means emission
// without end.
bool ParticleEmitter::isAlive() const {
  if (!particles_.empty() || !started_) return true;  // before Start its burst is still to come
  return started_ && def.rate > 0 && (def.emitDuration < 0 || emitClock_ < def.emitDuration);
}

void ParticleEmitter::Simulate(float dt) {
  // Written as a negated comparison so that NaN is refused along with zero and negative steps; a
  // paused game leaves particles and clock untouched.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  const float gravity = Finite(def.gravity, 0);
  // With drag 2 and a step of 0.02 s, 0.96 of the speed is kept. The clamp matters for long steps:
  // drag 2 over 1 s would give -1 and throw particles backwards, but gives 0.
  const float keep = std::clamp(1 - Finite(def.drag, 0) * dt, 0.0f, 1.0f);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.velocity = p.velocity * keep;
    p.position = p.position + p.velocity * dt;
  }
  // Expired particles leave before new ones are emitted, so their slots are free and fewer live
  // ones are displaced. New particles stay at age 0 until the next step.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (started_ && def.rate > 0 && std::isfinite(def.rate) &&
      (def.emitDuration < 0 || emitClock_ < def.emitDuration)) {
    // The carry saves the fraction of a particle between steps, so the rate holds at any frame
    // length. At 30 per second and 0.02 s steps it reaches 0.6 and emits none, then 1.2, emits one
    // and keeps 0.2.
    emitCarry_ += def.rate * dt;
    const int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    Emit(n);
  }
  emitClock_ += dt;
}

// ---------------------------------------------------------------- decals, lines, flashes

void Decal::OnEnable() {
  // Registering on each enable makes a re-enabled decal the newest again, and may push out the
  // oldest when the cap is reached.
  LiveListed<Decal>::OnEnable();
  Effects(world()).AddDecal(*this);
}

void FadingLine::OnEnable() {
  LiveListed<FadingLine>::OnEnable();
  Effects(world());
  // GatherEffects draws this line as a fading ribbon. Left enabled, the renderer would also be
  // picked up by GatherLines and drawn twice. The LineRenderer must therefore be on the object
  // before this component is added.
  if (auto* line = gameObject().GetComponent<LineRenderer>()) line->SetEnabled(false);
  Step(0);
}

void FadingLine::Step(float dt) {
  if (std::isfinite(dt) && dt > 0) age += dt;
  // A lifetime that is zero, negative or not finite becomes a millisecond, which avoids dividing
  // by zero and removes the line almost at once.
  const float life = lifetime > 0 && std::isfinite(lifetime) ? lifetime : 0.001f;
  const float t = std::clamp(age / life, 0.0f, 1.0f);
  // The colour is rebuilt from the fade's own colour each time, so the fading does not compound.
  // At age 0.025 of 0.1 s, 75% of the alpha is left.
  if (auto* line = gameObject().GetComponent<LineRenderer>())
    line->color = {color.r, color.g, color.b, color.a * (1 - t)};
  // The whole object goes, not just this component, so a FadingLine belongs on an object made for
  // the line.
  if (age >= life) world().Destroy(&gameObject());
}

void HitFlash::OnEnable() {
  LiveListed<HitFlash>::OnEnable();
  Effects(world());
}

void HitFlash::OnDisable() {
  // Zero comes first so that Apply only removes the tint; otherwise a flash cut short would leave
  // the renderers glowing.
  remaining_ = 0;
  Apply();
  LiveListed<HitFlash>::OnDisable();
}

void HitFlash::Flash() {
  // The 0.1 s fallback must match the one in strength(), so that a fresh flash starts at exactly
  // 1. A new hit restarts the flash rather than adding to it.
  remaining_ = duration > 0 && std::isfinite(duration) ? duration : 0.1f;
  ++flashes_;
  Apply();
}

float HitFlash::strength() const {
  const float d = duration > 0 && std::isfinite(duration) ? duration : 0.1f;
  return std::clamp(remaining_ / d, 0.0f, 1.0f);
}

// Clears the last tint before looking the renderers up again, so one that has left the hierarchy
// does not stay lit. The handles cover renderers destroyed in the meantime. Emissive goes back to
// zero, not to an earlier value, so a flash owns that field on its humanoids.
void HitFlash::Apply() {
  const float s = strength();
  for (Handle<Component>& h : tinted_)
    if (auto* r = dynamic_cast<HumanoidRenderer*>(h.Get())) r->emissive = {};
  tinted_.clear();
  if (s <= 0) return;
  std::vector<HumanoidRenderer*> renderers;
  gameObject().GetComponentsInChildren<HumanoidRenderer>(renderers);
  for (HumanoidRenderer* r : renderers) {
    r->emissive = color * s;
    tinted_.emplace_back(r);
  }
}

// ---------------------------------------------------------------- the system

void EffectsSystem::PreUpdate(World& world) {
  // Runs on the world's scaled or unscaled deltaTime as given; each component guards itself
  // against steps that are zero or not finite.
  const float dt = world.time().deltaTime;
  ForEachLive<ParticleEmitter>(world, [&](ParticleEmitter& e) {
    e.Simulate(dt);
    if (e.def.destroyWhenDone && !e.isAlive()) world.Destroy(&e.gameObject());
  });
  ForEachLive<FadingLine>(world, [&](FadingLine& l) { l.Step(dt); });
  ForEachLive<HitFlash>(world, [&](HitFlash& f) {
    // Idle flashes cost nothing. The step on which the time reaches 0 still gets through to Apply,
    // which is what takes the last tint off.
    if (f.remaining_ <= 0) return;
    f.remaining_ = std::max(0.0f, f.remaining_ - (std::isfinite(dt) ? dt : 0));
    f.Apply();
  });
}

void EffectsSystem::AddDecal(Decal& decal) {
  // Drops handles whose decal is gone, and this decal's own older entry, so the queue holds each
  // decal once, oldest at the front.
  std::erase_if(decals_, [&](const Handle<Decal>& h) { return !h || h.Get() == &decal; });
  decals_.emplace_back(&decal);
  // At least one is allowed, so the decal just added at the back is never the one removed. With a
  // cap of 3, a fourth decal retires the first.
  const size_t cap = static_cast<size_t>(std::max(maxDecals, 1));
  while (decals_.size() > cap) {
    if (Decal* old = decals_.front().Get()) {
      // Off at once, so the cap holds this frame; the object goes at the end of it.
      old->SetEnabled(false);
      old->world().Destroy(&old->gameObject());
    }
    decals_.pop_front();
  }
}

// Counts what can be seen, which may be less than the queue's length: disabled decals keep their
// place but are not counted.
int EffectsSystem::decalCount() const {
  int n = 0;
  for (const Handle<Decal>& h : decals_)
    if (Decal* d = h.Get(); d && d->isActiveAndEnabled()) ++n;
  return n;
}

// ---------------------------------------------------------------- spawning

GameObject* SpawnParticleBurst(World& world, std::string_view preset, const Vec3& at,
                               const Vec3& direction, int count) {
  if (!at.IsFinite() || !direction.IsFinite()) return nullptr;
  GameObject* o = world.CreateObject(std::string(preset.empty() ? "Particles" : preset));
  // A direction too short to normalize means straight up.
  const Vec3 dir = direction.SqrLength() > 1e-8f ? direction.Normalized() : Vec3::Up();
  // LookRotation needs an up vector that is not parallel to the direction, so nearly vertical
  // bursts use forward instead.
  o->transform().SetPositionAndRotation(
      at, Quat::LookRotation(dir, std::fabs(dir.y) > 0.99f ? Vec3::Forward() : Vec3::Up()));
  auto* e = o->AddComponent<ParticleEmitter>();
  e->def = ParticlePreset(preset);
  e->def.destroyWhenDone = true;
  // A negative count asks for the preset's own burst, 10 for Sparks. MuzzleFlash and MuzzleSmoke
  // are meant to be given a count: the flash's own burst is 0.
  e->Emit(count < 0 ? e->def.burstOnStart : count, at, dir);
  e->def.burstOnStart = 0;  // already out; Start must not add a second burst
  return o;
}

GameObject* SpawnTracer(World& world, const Vec3& from, const Vec3& to, float lifetime,
                        float width) {
  // The line goes first: the fade takes it over when it is added.
  if (!from.IsFinite() || !to.IsFinite()) return nullptr;
  GameObject* o = world.CreateObject("Tracer");
  auto* line = o->AddComponent<LineRenderer>();
  line->width = width;
  const Vec3 points[2] = {from, to};
  line->SetPositions(points);
  auto* fade = o->AddComponent<FadingLine>();
  fade->lifetime = lifetime;
  // Adding the component already ran a step with default values; this one repeats it with the
  // caller's lifetime, without adding to the age.
  fade->Step(0);
  return o;
}

// Reuses the component already on the root, so repeated hits restart one flash and do not set
// several of them writing to the same renderers.
HitFlash& FlashHit(GameObject& root) {
  auto* flash = root.GetComponent<HitFlash>();
  if (!flash) flash = root.AddComponent<HitFlash>();
  flash->Flash();
  return *flash;
}

void RegisterEffectComponentTypes() {
  // Only these two are registered by name; FadingLine and HitFlash are attached in code by
  // SpawnTracer and FlashHit.
  ComponentTypes::Register<ParticleEmitter>("ParticleEmitter");
  ComponentTypes::Register<Decal>("Decal");
}

}  // namespace engine
