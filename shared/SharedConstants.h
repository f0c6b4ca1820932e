#pragma once
// Build define symbols and backend addresses shared by both packages.
#include <string>

namespace VelmarGames::Shared {

struct SharedConstants {
  static constexpr const char* PLX_SYMBOL = "PELLUX";
  static constexpr const char* ZT_SYMBOL = "ZENTABI";

  // Deployment settings: the app sets the hosts at start; empty means "no backend", so every
  // request built from them fails instead of reaching a guessed host.
  static inline std::string CORE_URL;             // base of project, sync and review paths
  static inline std::string API_URL;              // base of the signature check
  static inline std::string GET_SKADNETWORK_IDS;  // full address of the SKAdNetworkIds.txt list

  static constexpr const char* AUTH_USER = "/auth/validate/signature";
  static constexpr const char* GET_PROJECT = "/plx/project";
  static constexpr const char* SYNC_PROJECT = "/plx/project/sync";
  static constexpr const char* SYNC_PROJECT_PLACEMENTS = "/plx/project/placements/sync";
  static constexpr const char* SYNC_PROJECT_FILE = "/velmarads/file/sync";
  static constexpr const char* ADD_REVIEW = "/review/add";  // declared; nothing requests it
  static constexpr const char* GET_ADS_CONFIG = "/zt/configs";
};

}  // namespace VelmarGames::Shared
