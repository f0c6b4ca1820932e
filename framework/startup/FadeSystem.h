#pragma once
// The persistent full-screen fader every scene change goes through.
#include <engine/object.h>

#include <string>

#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class FadeSystem : public SingletonPersistent<FadeSystem> {
 public:
  std::string _sceneName;
  float fadeSpeed = 1.0f;

  /// Once, by the session state: remembers where the fader overlay hangs and takes the fade
  /// duration from the project settings. A second call changes nothing.
  void Initialize(engine::Transform& parent);
  bool IsInitialized() const { return initialized_; }
  engine::GameObject* overlayParent() const { return overlayParent_.Get(); }

 private:
  bool initialized_ = false;
  engine::Handle<engine::GameObject> overlayParent_;
};

}  // namespace VelmarGames::Pellux
