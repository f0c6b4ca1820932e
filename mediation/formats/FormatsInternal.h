#pragma once
// What the format files share: the network's names in log lines, the adapter lookups and the
// subscription helpers. Internal to mediation/formats/.
#include <engine/event.h>
#include <engine/handle.h>

#include <string>
#include <utility>

#include "mediation/adapters/ZT_AdMob.h"
#include "mediation/adapters/ZT_AppLovin.h"
#include "mediation/facade/ZTLog.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/settings/ZTSettings.h"

namespace VelmarGames::Zentabi::formats {

using Sdk::AdFormat;
using Shared::Networks;

/// "ADMOB", "MEDIATION", or the number of a value outside the enumeration.
inline std::string NetworkName(Networks n) {
  std::string_view name = Shared::EnumName(n);
  return name.empty() ? std::to_string(static_cast<int32_t>(n)) : std::string(name);
}
/// Lines of the app-open, MREC and interstitial handlers name the mediation network "AppLovin".
inline std::string HandlerName(Networks n) {
  return n == Networks::MEDIATION ? std::string("AppLovin") : NetworkName(n);
}
inline bool IsKnown(Networks n) {
  return n == Networks::ADMOB || n == Networks::MEDIATION;
}

/// The adapter of a network; null when it was never created (or for an unknown value).
inline ZT_AdNetwork* AdapterOf(const Zentabi& z, Networks n) {
  if (n == Networks::ADMOB) return z._AdMob.Get();
  if (n == Networks::MEDIATION) return z._AppLovin.Get();
  return nullptr;
}

/// Whether any network of the priority list has its adapter, so a walk past a missing one can
/// still end somewhere.
inline bool AnyListedAdapter(const Zentabi& z) {
  for (Networks n : ZTSettings::Instance().NetworkPriority)
    if (AdapterOf(z, n)) return true;
  return false;
}

inline int32_t ListSize() {
  return static_cast<int32_t>(ZTSettings::Instance().NetworkPriority.size());
}

/// Replaces every listener of an adapter notification with one handler that runs only while the
/// facade lives.
template <class F>
void Attach(engine::Event<>& event, Zentabi* facade, F&& handler) {
  event.Clear();
  engine::Handle<Zentabi> self(facade);
  event.Subscribe([self, h = std::forward<F>(handler)] {
    if (Zentabi* z = self.Get()) h(*z);
  });
}
/// Adds a handler without removing the others.
template <class F>
void Also(engine::Event<>& event, Zentabi* facade, F&& handler) {
  engine::Handle<Zentabi> self(facade);
  event.Subscribe([self, h = std::forward<F>(handler)] {
    if (Zentabi* z = self.Get()) h(*z);
  });
}

/// A priority position from outside: a negative one is read as 0 (with a warning).
inline int32_t CheckedPriority(int32_t priority, const char* operation) {
  if (priority >= 0) return priority;
  ztlog::Warning(std::string(operation) + ": priority " + std::to_string(priority) +
                 " is no position in the list; 0 is used.");
  return 0;
}

}  // namespace VelmarGames::Zentabi::formats
