#pragma once
// The character's companion components as far as the core and the controls use them. Each
// holds the data others read and write; the behaviour belongs to the component's own module,
// so the operations are left abstract here and every caller checks that a companion exists.
// The ragdoll, the inventory, the pickup and the equipment are complete in their own headers.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "humanoid/player/HumanoidEmotes.h"
#include "humanoid/player/HumanoidEquipment.h"
#include "humanoid/player/HumanoidInventory.h"
#include "humanoid/player/HumanoidPickup.h"
#include "humanoid/player/HumanoidRagdoll.h"
#include "humanoid/player/IKControl.h"
#include "humanoid/player/LayoutRefs.h"
#include "humanoid/player/TransformPathMaker.h"
#include "humanoid/weapon/WeaponBase.h"

namespace Zerezevo_Zezezo::Player {

}  // namespace Zerezevo_Zezezo::Player
