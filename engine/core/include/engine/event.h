#pragma once
// A multicast notification. Handlers are kept in subscription order and identified by the token
// Subscribe returns; a handler may unsubscribe itself (or others) while the event is raised.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using SubscriptionId = uint64_t;  // 0 means none

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  SubscriptionId Subscribe(Handler h) {
    SubscriptionId id = ++lastId_;
    handlers_.push_back({id, std::move(h)});
    return id;
  }
  bool Unsubscribe(SubscriptionId id) {
    for (auto& e : handlers_)
      if (e.id == id && e.fn) {
        e.fn = nullptr;
        dirty_ = true;
        Compact();
        return true;
      }
    return false;
  }
  void Clear() {
    for (auto& e : handlers_)
      e.fn = nullptr;
    dirty_ = true;
    Compact();
  }
  bool HasSubscribers() const {
    for (auto& e : handlers_)
      if (e.fn) return true;
    return false;
  }
  size_t SubscriberCount() const {
    size_t n = 0;
    for (auto& e : handlers_)
      n += e.fn ? 1 : 0;
    return n;
  }
  /// Calls the handlers subscribed when the call starts, skipping any removed meanwhile.
  void Invoke(Args... args) {
    ++depth_;
    size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i) {
      if (!handlers_[i].fn) continue;
      auto fn = handlers_[i].fn;  // the handler may unsubscribe itself
      fn(args...);
    }
    --depth_;
    Compact();
  }

 private:
  struct Entry {
    SubscriptionId id;
    Handler fn;
  };
  void Compact() {
    if (depth_ > 0 || !dirty_) return;
    std::erase_if(handlers_, [](const Entry& e) { return !e.fn; });
    dirty_ = false;
  }
  std::vector<Entry> handlers_;
  SubscriptionId lastId_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
