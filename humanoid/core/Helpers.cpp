#include "humanoid/core/Helpers.h"

#include <engine/prefab.h>

namespace Zerezevo_Zezezo::Core::Helpers {

void RegisterComponentTypes() {
  engine::ComponentTypes::Register<HumanoidController>("HumanoidController");
  engine::ComponentTypes::Register<DestroyAfterTime>("DestroyAfterTime");
}

}  // namespace Zerezevo_Zezezo::Core::Helpers
