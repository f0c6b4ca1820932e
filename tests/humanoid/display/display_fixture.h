#pragma once
// A yard character with an audio source on a manual audio system, so sounds are started but
// nothing plays out loud.
#include <engine/audio.h>

#include <memory>
#include <vector>

#include "humanoid/humanoid_fixture.h"

namespace humanoidtest {

class DisplayYardTest : public YardTest {
 protected:
  DisplayYardTest() {
    Spawn();
    audio = parts.body->AddComponent<engine::AudioSource>();
    core->audioSource = audio;
    world.Step(1);  // the core has started
  }
  /// A short silent clip with a name of its own, to tell clips apart.
  static std::shared_ptr<const engine::AudioClip> Clip(const char* name) {
    return engine::AudioClip::FromSamples(name, 22050, 1, std::vector<float>(220, 0.0f));
  }

  engine::AudioSystem audioSystem{world, {engine::AudioBackend::Manual}};
  engine::AudioSource* audio = nullptr;
};

}  // namespace humanoidtest
