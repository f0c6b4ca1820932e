#pragma once
// The persistent full-screen fader every scene change goes through: fade to black, load, fade
// back in. While it is up it blocks every pointer to the scene below.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/scene.h>
#include <engine/ui.h>

#include <memory>
#include <string>
#include <string_view>

#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class FadeSystem : public SingletonPersistent<FadeSystem> {
 public:
  static constexpr const char* kFaderTemplate = "VelmarGames/Pellux/Templates/Fader";
  static constexpr float kDefaultFadeSpeed = 0.5f;

  engine::Handle<engine::ui::CanvasGroup> fadeCanvasGroup;
  std::string _sceneName;
  float fadeSpeed = 1.0f;                 // seconds per fade; the settings' FadeSpeed once set up
  std::shared_ptr<engine::AsyncLoad> op;  // a background load awaiting its release

  /// Once, by the session state: builds the overlay from the "Fader" template under this object
  /// (black), moves this object under `parent` and fades in over `fadeSpeed` seconds of game
  /// time. A second call changes nothing.
  void Initialize(engine::Transform& parent);
  bool IsInitialized() const { return initialized_; }

  /// Replaces every loaded scene by `sceneName`, through black when the settings' FadeTransition
  /// is on. An unknown name, or a call while a change is already under way, is refused with a
  /// line and changes nothing.
  bool LoadScene(std::string_view sceneName);
  /// Releases a held background load, after fading to black when FadeTransition is on.
  bool LoadSceneAsync(std::shared_ptr<engine::AsyncLoad> operation);
  /// Interactable and raycast blocking of the overlay.
  void ToggleCanvasGroup(bool state);

  /// A scene change is under way (from the start of the fade-out to the scene load).
  bool IsChangingScene() const { return changing_; }
  float alpha() const;

  void OnDestroy() override;

 private:
  void BuildOverlay();
  void SetAlpha(float a);
  /// Fades to `to` over fadeSpeed seconds, then runs `done`; at once when there is no time or
  /// no tween system to do it with.
  void Fade(float to, bool unscaled, std::function<void()> done);
  void BeginChange(std::function<void()> whenBlack);
  void OnSceneLoaded();

  bool initialized_ = false;
  bool changing_ = false;
  engine::SubscriptionId sceneLoadedId_ = 0;
};

}  // namespace VelmarGames::Pellux
