#pragma once
// The graphics quality level the player chose in the settings panel, for the renderer to apply.
//
// Level() is an index into Names(); the renderer reads it at start and follows OnLevelChanged.
// The level is stored as SaveData::GraphicsQuality by the settings panel; nothing here saves.
#include <engine/event.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VelmarGames::Pellux {

class QualitySettings {
 public:
  /// "Low", "Medium", "High": the indices the saved GraphicsQuality refers to.
  static const std::vector<std::string>& Names();
  static int32_t Level() { return level_; }
  /// A level outside Names() is clamped into range with a warning. Raises OnLevelChanged with
  /// the new level when it changes.
  static void SetLevel(int32_t level);
  /// Back to the default level without raising the event (tests).
  static void Reset() { level_ = kDefaultLevel; }

  static constexpr int32_t kDefaultLevel = 2;  // the saved default
  static inline engine::Event<int32_t> OnLevelChanged;

 private:
  static inline int32_t level_ = kDefaultLevel;
};

/// A compact drop-down for the settings panel: shows the chosen option's name in `label` and
/// steps through the options with the previous / next buttons. Paths are relative to its object.
class QualityDropdown : public engine::Component {
 public:
  std::vector<std::string> options;  // empty: the quality names
  engine::Event<int32_t> onValueChanged;

  int32_t value() const { return value_; }
  /// Clamped to the options; notifies on change.
  void SetValue(int32_t value);
  void SetValueWithoutNotify(int32_t value);

  void Awake() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    v("options", options);
    v("value", value_);
    v("label", labelPath_);
    v("previousButton", previousPath_);
    v("nextButton", nextPath_);
  }

 private:
  void Set(int32_t value, bool notify);
  void ShowLabel();
  int32_t value_ = 0;
  std::string labelPath_, previousPath_, nextPath_;
  engine::Handle<engine::ui::Text> label_;
  engine::Handle<engine::ui::Button> previous_, next_;
  engine::SubscriptionId previousSub_ = 0, nextSub_ = 0;
};

}  // namespace VelmarGames::Pellux
