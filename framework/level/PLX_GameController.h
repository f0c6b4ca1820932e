#pragma once
// The level flow controller of a gameplay scene, on the object tagged "GameController". The
// session state forwards objective, failure and day reports to it.
#include <engine/object.h>

namespace VelmarGames::Pellux {

class PLX_GameController : public engine::Component {
 public:
  virtual void CheckLevelStatus(int reasonIndex);
  virtual void DayComplete();
  virtual void TaskComplete();
  /// `index` is 1-based.
  virtual void SwitchPlayer(int index, bool disableCurrent);
};

}  // namespace VelmarGames::Pellux
