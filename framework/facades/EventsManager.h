#pragma once
// The game's one door to analytics: each call is forwarded to the mediation package once it
// has started, and dropped (with a line) before.
#include <string_view>

namespace VelmarGames::Pellux {

class EventsManager {
 public:
  static bool IsZTAvailable();
  static void PlayButtonEvent();
  static void ShopOpenEvent();
  static void ShopExitEvent();
  static void GenericDesignEvent(std::string_view eventName);
  static void GenericProgressionStart(std::string_view eventName);
  static void GenericProgressionComplete(std::string_view eventName);
  static void GenericProgressionFail(std::string_view eventName);
};

}  // namespace VelmarGames::Pellux
