#pragma once
// A test panel for the daily rewards that moves the stored claim time back, so the next reward
// can be reached without waiting. It exists in debug builds only: a shipped game must not let
// the player move the claim.
#ifndef NDEBUG

#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>

namespace VelmarGames::Pellux::DailyRewards {

class DRSDebugger : public engine::Component {
 public:
  enum class IntervalType : int32_t { Minutes = 30, Hour = 60, Day = 1440 };  // minutes

  engine::Handle<engine::ui::Button> minutes, hour, day, openDRS;

  void Awake() override;
  /// Moves the stored claim time back by `interval` and shows the panel again.
  void MoveClaimBack(IntervalType interval);
  /// Opens the reward panel.
  void OpenDRS();

  template <class V>
  void Fields(V& v) {
    v("minutes", paths_.minutes);
    v("hour", paths_.hour);
    v("day", paths_.day);
    v("openDRS", paths_.open);
  }

 private:
  struct Paths {
    std::string minutes = "Minutes", hour = "Hour", day = "Day", open = "OpenDRS";
  };
  Paths paths_;
};

}  // namespace VelmarGames::Pellux::DailyRewards

#endif  // NDEBUG
