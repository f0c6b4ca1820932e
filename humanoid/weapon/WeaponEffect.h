#pragma once
// A muzzle flash, smoke puff or tracer as far as the gun drives it: it is played and stopped, and
// says whether it is showing. The renderer draws live effects from this state; the gun never
// depends on how they look.
#include <engine/object.h>
#include <engine/world.h>

namespace Zerezevo_Zezezo::Weapon {

class WeaponEffect : public engine::Component {
 public:
  float duration = 0.1f;     // seconds one play shows, scaled time
  bool playOnAwake = false;  // an explosion or a trail shows from its first frame
  int playCount = 0;

  void Start() override {
    if (playOnAwake) Play();
  }

  void Play() {
    ++playCount;
    playingUntil_ = world().time().time + duration;
  }
  void Stop() { playingUntil_ = 0; }
  bool isPlaying() const { return world().time().time < playingUntil_; }

  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("playOnAwake", playOnAwake);
  }

 private:
  double playingUntil_ = 0;
};

}  // namespace Zerezevo_Zezezo::Weapon
