/*
 * Hooks four test buttons up to two actions: moving the stored claim time into the past, and
 * opening the reward panel. Awake finds the buttons and subscribes to them. A click on an interval
 * button reads the claim through DailyRewardSystem, writes the moved time to SaveData, saves, and
 * then has the system show its panel. Defining NDEBUG removes all of it from the build.
 */
#include "framework/dailyreward/DRSDebugger.h"

#ifndef NDEBUG

#include <engine/log.h>

#include <chrono>
#include <string>

#include "framework/dailyreward/DailyRewardSystem.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"

namespace VelmarGames::Pellux::DailyRewards {
namespace {

// A value outside the three enumerators gives an empty name, not null, so MoveClaimBack can always
// build a std::string from the result.
const char* IntervalName(DRSDebugger::IntervalType t) {
  switch (t) {
    case DRSDebugger::IntervalType::Minutes:
      return "Minutes";
    case DRSDebugger::IntervalType::Hour:
      return "Hour";
    case DRSDebugger::IntervalType::Day:
      return "Day";
  }
  return "";
}

}  // namespace

void DRSDebugger::Awake() {
  engine::Handle<DRSDebugger> self(this);
  auto wire = [&](engine::Handle<engine::ui::Button>& button, const std::string& path,
                  auto action) {
    // A button already assigned is kept; the path lookup only fills an empty handle.
    if (!button)
      if (auto* t = engine::ui::FindRelative(transform(), path))
        button = t->gameObject().GetComponent<engine::ui::Button>();
    if (auto* b = button.Get()) {
      // Drops all earlier listeners, so one click runs this action once.
      b->onClick.Clear();
      // The listener holds a handle instead of a raw pointer, so a click after this component is
      // gone does nothing.
      b->onClick.Subscribe([self, action] {
        if (auto* s = self.Get()) action(*s);
      });
    } else {
      engine::LogWarning("DRSDebugger: no button \"" + path + "\"");
    }
  };
  wire(minutes, paths_.minutes, [](DRSDebugger& d) { d.MoveClaimBack(IntervalType::Minutes); });
  wire(hour, paths_.hour, [](DRSDebugger& d) { d.MoveClaimBack(IntervalType::Hour); });
  wire(day, paths_.day, [](DRSDebugger& d) { d.MoveClaimBack(IntervalType::Day); });
  wire(openDRS, paths_.open, [](DRSDebugger& d) { d.OpenDRS(); });
}

void DRSDebugger::MoveClaimBack(IntervalType interval) {
  DailyRewardSystem* drs = DailyRewardSystem::Instance();
  SaveData* s = SaveData::Instance.get();
  if (!drs || !s) {
    engine::LogWarning("DRSDebugger: no daily reward system or saved progress to move");
    return;
  }
  std::optional<DateTime> claim = drs->StoredClaimTime();
  if (!claim) {
    engine::LogWarning("DRSDebugger: there is no claim time to move back");
    return;
  }
  // The enumerator's value is the number of minutes: Day is 1440, so 2026-12-23T01:02:03Z becomes
  // 2026-12-22T01:02:03Z. The result is stored, so repeated clicks add up.
  s->DailyRewardClaimTime =
      FormatIsoUtc(*claim - std::chrono::minutes{static_cast<int32_t>(interval)});
  PLX_SaveSystem::SaveProgress();
  drs->ShowRewardPanel(false, false, true);
  drs->ShowRewardPanel(true, false, false);
  engine::LogInfo(std::string(IntervalName(interval)) + " Interval Added");
  drs->PlaySound(DRSSFX::Button);
}

void DRSDebugger::OpenDRS() {
  DailyRewardSystem* drs = DailyRewardSystem::Instance();
  if (!drs) {
    engine::LogWarning("DRSDebugger: no daily reward system to open");
    return;
  }
  drs->ShowRewardPanel(true, false, false);
  drs->PlaySound(DRSSFX::Button);
}

}  // namespace VelmarGames::Pellux::DailyRewards

#endif  // NDEBUG
