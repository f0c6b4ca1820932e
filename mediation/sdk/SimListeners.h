#pragma once
// How the simulated SDKs call their listeners. Internal to the simulations.
#include <algorithm>
#include <vector>

namespace VelmarGames::Zentabi::Sdk::detail {

/// Calls `call(callbacks)` once for each listener that `wanted(listener)` picks now, in order.
/// Listeners may come and go inside a call, so each is looked up again by id, called with a copy
/// of its callbacks (it may remove itself) and with its token held. A listener whose token has
/// died is removed instead and `dead()` runs.
template <class Listener, class Wanted, class Dead, class Call>
void CallLiveListeners(std::vector<Listener>& listeners, Wanted&& wanted, Dead&& dead,
                       Call&& call) {
  std::vector<decltype(Listener::id)> ids;
  for (const Listener& l : listeners)
    if (wanted(l)) ids.push_back(l.id);
  for (auto id : ids) {
    auto it = std::find_if(listeners.begin(), listeners.end(),
                           [&](const Listener& l) { return l.id == id; });
    if (it == listeners.end()) continue;
    auto alive = it->alive.lock();
    if (!alive) {
      dead();
      listeners.erase(it);
      continue;
    }
    auto callbacks = it->callbacks;
    call(callbacks);
  }
}

}  // namespace VelmarGames::Zentabi::Sdk::detail
