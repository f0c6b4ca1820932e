/*
 * Runs coroutines that wait for frames, times, conditions or other routines. A waiting parent and
 * its child are linked through their promises, and Tick resumes only the innermost one, then
 * passes control back up as children finish. World copies its time into RoutineClock before
 * ticking, and the waits compare against those values.
 */
#include <engine/log.h>
#include <engine/routine.h>

#include <exception>
#include <string>

namespace engine {

double detail::RoutineClock::scaledNow = 0;
double detail::RoutineClock::realNow = 0;
int64_t detail::RoutineClock::frame = 0;

void Routine::promise_type::unhandled_exception() {
  // Nothing may throw across a frame: the routine ends and the error is reported.
  try {
    // Rethrows the exception being handled so the handlers below can sort it by type.
    throw;
  } catch (const std::exception& e) {
    LogError(std::string("routine ended by an exception: ") + e.what());
  } catch (...) {
    LogError("routine ended by an unknown exception");
  }
}

// Release gives up the Routine's handle, so from here the child's frame is destroyed by
// await_suspend, Tick or DestroyChain.
Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& r) {
  return ChildAwaiter{r.Release()};
}

bool Routine::promise_type::ChildAwaiter::await_suspend(
    std::coroutine_handle<promise_type> self) noexcept {
  // Linked before the child first runs, so the chain is already complete if the child starts a
  // child of its own.
  self.promise().child = child;
  self.promise().wait = WaitKind::Child;
  child.promise().parent = self;
  child.resume();  // runs to its first wait
  // Returning false resumes the parent at once, so a child that never waits costs no frame.
  if (child.done()) {
    child.destroy();
    self.promise().child = {};
    self.promise().wait = WaitKind::None;
    return false;  // go straight on
  }
  return true;
}

namespace {
bool Ready(Routine::promise_type& p) {
  using C = detail::RoutineClock;
  switch (p.wait) {
    case WaitKind::None:
      return true;
    case WaitKind::NextFrame:
      // A wait begun in frame 10 is ready in frame 11, never in the same frame.
      return C::frame > p.frame;
    case WaitKind::ScaledSeconds:
      return C::scaledNow >= p.until;
    case WaitKind::RealSeconds:
      return C::realNow >= p.until;
    case WaitKind::Until:
      // negate turns "wait until true" into "wait while true"; an empty condition never becomes
      // ready.
      return p.condition && (p.condition() != p.negate);
    case WaitKind::Child:
      return false;
  }
  return true;
}
}  // namespace

// Returns true while the routine has more to do. The top frame is left for the caller to destroy.
bool Routine::Tick(Handle top) {
  if (!top || top.done()) return false;
  Handle inner = top;
  while (inner.promise().child)
    inner = inner.promise().child;
  if (!Ready(inner.promise())) return true;
  // Cleared before resuming, because the resumed code sets up the next wait in these same fields.
  inner.promise().wait = WaitKind::None;
  inner.promise().condition = nullptr;
  inner.resume();
  // A finished child hands control back to its parent in the same tick.
  while (inner.done() && inner != top) {
    Handle parent = inner.promise().parent;
    parent.promise().child = {};
    parent.promise().wait = WaitKind::None;
    inner.destroy();
    inner = parent;
    // The parent may start another child here; it is then not done and the loop stops.
    inner.resume();
  }
  return !top.done();
}

// Works from the innermost child outwards, since a frame holds its child only as a plain handle.
void Routine::DestroyChain(Handle top) {
  if (!top) return;
  Handle child = top.promise().child;
  if (child) DestroyChain(child);
  top.destroy();
}

}  // namespace engine
