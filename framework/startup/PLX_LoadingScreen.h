#pragma once
// The loading scene: loads the session's NextSceneToLoad in the background with activation
// held, shows a smoothed progress bar (or a spinning icon), and switches through the fader once
// the bar is nearly full, the load is ready and DelayTime has passed.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/scene.h>
#include <engine/ui.h>

#include <cstdint>
#include <memory>

namespace VelmarGames::Pellux {

enum class LoadingTypes : int32_t { Bar = 0, Icon = 1 };

class PLX_LoadingScreen : public engine::Component {
 public:
  static constexpr float kDefaultDelayTime = 3;
  static constexpr float kIconDegreesPerSecond = 270;

  float DelayTime = kDefaultDelayTime;  // game seconds after the bar is full
  LoadingTypes LoadingType = LoadingTypes::Bar;
  engine::Handle<engine::GameObject> LoadingBar, LoadingIcon;
  engine::Handle<engine::ui::Image> LoadingBarFill;
  std::shared_ptr<engine::AsyncLoad> Async;
  bool LevelLoadComplete = false;
  float progress = -1;

  template <class V>
  void Fields(V& v) {
    v("DelayTime", DelayTime);
    v("LoadingType", LoadingType);
  }

  void Start() override;
  void Update() override;
  engine::Routine StartLevelLoad();
  engine::Routine ActivateLevel();

  /// The bar's fill, also kept when there is no bar image.
  float fill() const { return fill_; }
  /// Game time at which the bar reached the switch test (-1 before).
  double readyTime() const { return readyTime_; }

 private:
  void SetFill(float f);
  float fill_ = 0;
  double readyTime_ = -1;
};

}  // namespace VelmarGames::Pellux
