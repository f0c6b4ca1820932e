/*
 * Relays analytics events to the Zentabi instance, one thin method per event. Each first asks
 * IsZTAvailable, which shares its answer and log lines with AdsManager, so Instance() is known to
 * exist when it is used. A dropped event is not kept for later.
 */
#include "framework/facades/EventsManager.h"

#include "framework/facades/AdsManager.h"
#include "mediation/facade/Zentabi.h"

namespace VelmarGames::Pellux {
namespace {
using Zentabi = VelmarGames::Zentabi::Zentabi;
}  // namespace

// The availability test is the same for both doors, lines included.
bool EventsManager::IsZTAvailable() {
  return AdsManager::IsZTAvailable();
}

void EventsManager::PlayButtonEvent() {
  if (IsZTAvailable()) Zentabi::Instance()->PlayButtonEvent();
}
void EventsManager::ShopOpenEvent() {
  if (IsZTAvailable()) Zentabi::Instance()->ShopOpenEvent();
}
void EventsManager::ShopExitEvent() {
  if (IsZTAvailable()) Zentabi::Instance()->ShopExitEvent();
}
// The name is passed on as given, with no check for an empty one.
void EventsManager::GenericDesignEvent(std::string_view eventName) {
  if (IsZTAvailable()) Zentabi::Instance()->GenericDesignEvent(eventName);
}
// Nothing here checks that a start came before its complete or fail; callers must keep the order
// and the names matched.
void EventsManager::GenericProgressionStart(std::string_view eventName) {
  if (IsZTAvailable()) Zentabi::Instance()->GenericProgressionStart(eventName);
}
void EventsManager::GenericProgressionComplete(std::string_view eventName) {
  if (IsZTAvailable()) Zentabi::Instance()->GenericProgressionComplete(eventName);
}
void EventsManager::GenericProgressionFail(std::string_view eventName) {
  if (IsZTAvailable()) Zentabi::Instance()->GenericProgressionFail(eventName);
}

}  // namespace VelmarGames::Pellux
