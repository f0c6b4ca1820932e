#pragma once
// Resumable routines on C++20 coroutines. A routine belongs to a component, is resumed by the
// world once per frame after Update, and is destroyed with its owner or when the owner's object
// is deactivated.
//
//   engine::Routine Blink() {
//     for (;;) { co_await engine::WaitForSeconds{0.5f}; Toggle(); }
//   }
//   StartCoroutine(Blink());
//
// GCC 12 destroys a lambda that is written inside a co_await expression and captures something
// with a destructor (a shared_ptr, a string) twice. Bind such a condition to a local first:
//   auto ready = [request] { return request->isDone(); };
//   co_await engine::WaitUntil{ready};
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Routine;

enum class WaitKind : uint8_t { None, NextFrame, ScaledSeconds, RealSeconds, Until, Child };

struct WaitForSeconds {
  float seconds;  // scaled game time
};
struct WaitForSecondsRealtime {
  float seconds;  // unscaled time
};
struct NextFrame {};
struct WaitUntil {
  std::function<bool()> condition;
};
struct WaitWhile {
  std::function<bool()> condition;
};

namespace detail {
struct RoutineClock {
  // Set by the world before a routine runs so waits can compute their wake-up time.
  static double scaledNow;
  static double realNow;
  static int64_t frame;
};
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0;
    int64_t frame = 0;
    std::function<bool()> condition;
    bool negate = false;
    std::coroutine_handle<promise_type> child;
    std::coroutine_handle<promise_type> parent;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    struct Suspend {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };
    Suspend await_transform(WaitForSeconds w) {
      wait = WaitKind::ScaledSeconds;
      until = detail::RoutineClock::scaledNow + w.seconds;
      return {};
    }
    Suspend await_transform(WaitForSecondsRealtime w) {
      wait = WaitKind::RealSeconds;
      until = detail::RoutineClock::realNow + w.seconds;
      return {};
    }
    Suspend await_transform(NextFrame) {
      wait = WaitKind::NextFrame;
      frame = detail::RoutineClock::frame;
      return {};
    }
    Suspend await_transform(WaitUntil w) {
      wait = WaitKind::Until;
      condition = std::move(w.condition);
      negate = false;
      return {};
    }
    Suspend await_transform(WaitWhile w) {
      wait = WaitKind::Until;
      condition = std::move(w.condition);
      negate = true;
      return {};
    }
    // Awaiting another routine runs it as a child; this one resumes when the child ends.
    struct ChildAwaiter {
      std::coroutine_handle<promise_type> child;
      bool await_ready() const noexcept { return !child || child.done(); }
      bool await_suspend(std::coroutine_handle<promise_type> self) noexcept;
      void await_resume() const noexcept {}
    };
    ChildAwaiter await_transform(Routine&& r);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Destroy(); }

  bool Valid() const { return static_cast<bool>(h_); }
  bool Done() const { return !h_ || h_.done(); }
  Handle Release() { return std::exchange(h_, {}); }

  /// Runs the routine (or its innermost child) when its wait is over. Returns true while it has
  /// more to do. Used by the world's scheduler and by tests that drive a routine by hand.
  static bool Tick(Handle top);
  /// Destroys a routine and every child it is waiting on.
  static void DestroyChain(Handle top);

 private:
  void Destroy() {
    if (h_) DestroyChain(std::exchange(h_, {}));
  }
  Handle h_;
};

}  // namespace engine
