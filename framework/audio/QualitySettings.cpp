/*
 * Holds the chosen graphics level and runs the small drop-down that picks one. QualitySettings
 * keeps a static level and raises an event when it changes. QualityDropdown sends its button
 * clicks, outside calls and starting value through Set, which clamps the value, refreshes the
 * label and notifies if asked. The two are not connected here: whoever listens to onValueChanged
 * passes the value on.
 */
#include "framework/audio/QualitySettings.h"

#include <engine/log.h>

#include <algorithm>

namespace VelmarGames::Pellux {

const std::vector<std::string>& QualitySettings::Names() {
  static const std::vector<std::string> names{"Low", "Medium", "High"};
  return names;
}

void QualitySettings::SetLevel(int32_t level) {
  // With three names the last index is 2, so a request for 5 becomes 2 and one for -1 becomes 0.
  const auto last = static_cast<int32_t>(Names().size()) - 1;
  if (level < 0 || level > last) {
    engine::LogWarning("QualitySettings: level " + std::to_string(level) + " does not exist (0.." +
                       std::to_string(last) + "); using " +
                       std::to_string(std::clamp(level, 0, last)));
    level = std::clamp(level, 0, last);
  }
  if (level == level_) return;
  // Stored before the event is raised, so a handler that calls Level() already sees the new value.
  level_ = level;
  OnLevelChanged.Invoke(level_);
}

void QualityDropdown::Awake() {
  // Must precede the final Set, which clamps against the options; with an empty list a stored
  // value of 2 would fall to 0.
  if (options.empty()) options = QualitySettings::Names();
  auto find = [this](const std::string& path) -> engine::Transform* {
    if (path.empty()) return nullptr;
    engine::Transform* t = engine::ui::FindRelative(transform(), path);
    if (!t) engine::LogWarning("QualityDropdown '" + name() + "': no object at '" + path + "'");
    return t;
  };
  if (auto* t = find(labelPath_)) label_ = t->gameObject().GetComponent<engine::ui::Text>();
  if (auto* t = find(previousPath_)) previous_ = t->gameObject().GetComponent<engine::ui::Button>();
  if (auto* t = find(nextPath_)) next_ = t->gameObject().GetComponent<engine::ui::Button>();
  if (auto* b = previous_.Get())
    previousSub_ = b->onClick.Subscribe([this] { SetValue(value_ - 1); });
  if (auto* b = next_.Get()) nextSub_ = b->onClick.Subscribe([this] { SetValue(value_ + 1); });
  // Brings the value read from the prefab into range and shows its label. Nobody is notified,
  // since the player has chosen nothing yet.
  Set(value_, false);
}

void QualityDropdown::OnDestroy() {
  if (auto* b = previous_.Get()) b->onClick.Unsubscribe(previousSub_);
  if (auto* b = next_.Get()) b->onClick.Unsubscribe(nextSub_);
}

void QualityDropdown::SetValue(int32_t value) {
  Set(value, true);
}
void QualityDropdown::SetValueWithoutNotify(int32_t value) {
  Set(value, false);
}

void QualityDropdown::Set(int32_t value, bool notify) {
  const auto last = static_cast<int32_t>(options.size()) - 1;
  // Stepping past an end has no effect: "next" at 2 of 0..2 asks for 3, gets 2, and raises no
  // event because nothing changed. Without options the value is 0 and the label is empty.
  value = last < 0 ? 0 : std::clamp(value, 0, last);
  const bool changed = value != value_;
  value_ = value;
  ShowLabel();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void QualityDropdown::ShowLabel() {
  if (auto* t = label_.Get())
    t->text = value_ < static_cast<int32_t>(options.size()) ? options[value_] : std::string();
}

}  // namespace VelmarGames::Pellux
