#pragma once
// A muzzle flash, smoke puff or tracer as far as the gun drives it: it is played and stopped, and
// says whether it is showing. A play bursts the particles of its look from its object; the gun
// never depends on how they are drawn.
#include <engine/object.h>
#include <engine/render/effects.h>
#include <engine/world.h>

#include <string>

namespace Zerezevo_Zezezo::Weapon {

class WeaponEffect : public engine::Component {
 public:
  float duration = 0.1f;     // seconds one play shows, scaled time
  bool playOnAwake = false;  // an explosion or a trail shows from its first frame
  int playCount = 0;
  /// The particle look a play bursts ("MuzzleFlash", "MuzzleSmoke", ...); empty takes the
  /// object's name when that is a look, else the effect has no particles (a tracer's line is
  /// drawn by the gun from barrel to hit).
  std::string look;
  int particlesPerPlay = 6;

  void Start() override {
    if (playOnAwake) Play();
  }

  void Play() {
    ++playCount;
    playingUntil_ = world().time().time + duration;
    if (engine::ParticleEmitter* e = Emitter()) e->Emit(particlesPerPlay);
  }
  void Stop() { playingUntil_ = 0; }
  bool isPlaying() const { return world().time().time < playingUntil_; }

  /// The emitter a play bursts: made on first use for a look, else the object's own; null
  /// when there is neither.
  engine::ParticleEmitter* Emitter() {
    if (engine::ParticleEmitter* e = emitter_.Get()) return e;
    if (emitterChecked_) return nullptr;
    emitterChecked_ = true;
    // A look gets an emitter of its own; without one the object's emitter (a prefab's) plays.
    engine::ParticleEmitter* e = nullptr;
    const std::string& name = look.empty() ? gameObject().name() : look;
    if (engine::IsParticlePreset(name)) {
      e = gameObject().AddComponent<engine::ParticleEmitter>();
      e->def = engine::ParticlePreset(name);
    } else {
      e = gameObject().GetComponent<engine::ParticleEmitter>();
    }
    emitter_ = e;
    return e;
  }

  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("playOnAwake", playOnAwake);
    v("look", look);
    v("particlesPerPlay", particlesPerPlay);
  }

 private:
  double playingUntil_ = 0;
  engine::Handle<engine::ParticleEmitter> emitter_;
  bool emitterChecked_ = false;
};

}  // namespace Zerezevo_Zezezo::Weapon
