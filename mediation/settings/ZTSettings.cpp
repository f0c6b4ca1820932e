#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi {

ZTSettings& ZTSettings::Instance() {
  static ZTSettings settings;
  return settings;
}

}  // namespace VelmarGames::Zentabi
