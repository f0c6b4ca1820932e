#pragma once
// Selects a weapon slot of the character: the core's timed switch, drawing the gun if none is.
#include <engine/handle.h>
#include <engine/object.h>

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidEquipment : public engine::Component {
 public:
  engine::Handle<HumanoidCore> humanoidCore;  // unset at start: the core on this object
  int weaponSlot = 0;                         // the last slot used

  /// Switches to the gun in `itemSlot`. A slot past the carried guns is ignored, as the core
  /// ignores it; a negative one is refused with a warning.
  void UseEquipment(int itemSlot);

  void Start() override;
};

}  // namespace Zerezevo_Zezezo::Player
