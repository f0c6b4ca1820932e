#pragma once
// The ad-mediation settings asset. The project settings push the platform, the brand and the
// log switch into it at start.
#include <string>

#include "shared/Records.h"

namespace VelmarGames::Zentabi {

class ZTSettings {
 public:
  static constexpr const char* ZT_Version = "8.7";
  static constexpr const char* ZTSettingsAssetName = "ZTSettings";

  Shared::Brands Brand = static_cast<Shared::Brands>(0);
  Shared::Platforms Platform = Shared::Platforms::Google;
  bool Logs = false;

  static ZTSettings& Instance();
  static void SetPlatform(Shared::Platforms platform) { Instance().Platform = platform; }
  static void SetLogs(bool logs) { Instance().Logs = logs; }
  static void SetBrand(Shared::Brands brand) { Instance().Brand = brand; }
};

}  // namespace VelmarGames::Zentabi
