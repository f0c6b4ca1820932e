// Engine core against plain C++ of the same shape: object lifecycle, the update phase and
// handle lookups, timed calls by name. Each pair runs in this process; the ratios are printed at
// the end.
#include "ratio_reporter.h"

#include <engine/handle.h>
#include <engine/object.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sizes both sides of each pair and scales the reported item counts, so a change here keeps the
// pairs comparable. The "10k" in the benchmark and ratio names is plain text and would not follow
// it.
constexpr int kCount = 10'000;
constexpr float kDt = 1.0f / 60.0f;
// Short runs keep the whole suite well inside its time budget on a small machine.
constexpr double kMinTime = 0.3;

// ---------------------------------------------------------------- ours

// Ticks every frame and reads its position, so the phase visits it.
class Mover final : public engine::Component {
 public:
  void Update() override {
    // The benchmarks read this count back to check that each timed frame updated the component
    // exactly once.
    ++ticks;
    sum += transform().position().x;
  }
  int64_t ticks = 0;
  float sum = 0;
};

// Data only: no phase overrides, so no phase visits them.
class Health final : public engine::Component {
 public:
  float value = 100;
};
class Inventory final : public engine::Component {
 public:
  int slots = 8;
};

// ---------------------------------------------------------------- baseline

struct PlainPart {
  // Parts are owned through pointers to this base, so deleting a derived part that way needs the
  // virtual destructor.
  virtual ~PlainPart() = default;
  virtual void Update() {}
};
// Declared ahead because PlainMover points back to its owner; Update is defined further down, once
// the owner's position member is known.
struct PlainObject;
struct PlainMover final : PlainPart {
  explicit PlainMover(PlainObject* o) : owner(o) {}
  void Update() override;
  // Not owned. Objects are held by unique_ptr, so their address stays put when the vector holding
  // them grows.
  PlainObject* owner;
  int64_t ticks = 0;
  float sum = 0;
};
struct PlainHealth final : PlainPart {
  float value = 100;
};
struct PlainInventory final : PlainPart {
  int slots = 8;
};
struct PlainObject {
  std::string name;
  engine::Vec3 position{};
  std::vector<std::unique_ptr<PlainPart>> parts;
};
void PlainMover::Update() {
  ++ticks;
  sum += owner->position.x;
}

// ---------------------------------------------------------------- create and destroy

void BM_CreateDestroy10k_Ours(benchmark::State& state) {
  engine::World world;
  std::vector<engine::GameObject*> objects(kCount);
  for (auto _ : state) {
    // The pointers left from the previous iteration refer to destroyed objects; each slot is
    // overwritten here before it is read again.
    for (auto& o : objects) {
      o = world.CreateObject("bench");
      o->AddComponent<Mover>();
      o->AddComponent<Health>();
      o->AddComponent<Inventory>();
    }
    for (auto* o : objects)
      world.Destroy(o);
    world.Frame(kDt);  // deferred destroys run at the end of the frame
  }
  // Survivors would pile up from one iteration to the next and make later ones work on a larger
  // world, so the result is rejected unless the world ends empty.
  if (world.ObjectCount() != 0) state.SkipWithError("objects survived the frame");
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CreateDestroy10k_Ours)->Unit(benchmark::kMillisecond)->MinTime(kMinTime);

void BM_CreateDestroy10k_Baseline(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainObject>> objects(kCount);
  for (auto _ : state) {
    for (auto& o : objects) {
      o = std::make_unique<PlainObject>();
      o->name = "bench";
      o->parts.push_back(std::make_unique<PlainMover>(o.get()));
      o->parts.push_back(std::make_unique<PlainHealth>());
      o->parts.push_back(std::make_unique<PlainInventory>());
    }
    // Makes the compiler treat memory as observed at this point, so the stores that build the
    // objects can't be dropped just because they are torn down next.
    benchmark::ClobberMemory();
    // A separate pass, like the destroy loop on the engine side: all objects exist at once before
    // the first one goes. The vector keeps its slots, so only objects and parts are allocated
    // again.
    for (auto& o : objects)
      o.reset();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CreateDestroy10k_Baseline)->Unit(benchmark::kMillisecond)->MinTime(kMinTime);

// ---------------------------------------------------------------- one frame's update

void BM_FrameUpdate10k_Ours(benchmark::State& state) {
  engine::World world;
  std::vector<Mover*> movers;
  movers.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    engine::GameObject* o = world.CreateObject("bench");
    o->transform().SetLocalPosition({static_cast<float>(i), 0, 0});
    movers.push_back(o->AddComponent<Mover>());
  }
  world.Frame(kDt);  // Start calls happen on the first frame; time the steady state
  // Taken after the warm-up frame so that its tick is not counted. It is read from the first mover
  // but compared with the last, which relies on both having ticked equally often by now.
  int64_t before = movers.front()->ticks;
  for (auto _ : state)
    world.Frame(kDt);
  // After 500 timed frames, for example, the last mover must be exactly 500 ticks ahead; a skipped
  // or doubled update fails the run.
  if (movers.back()->ticks - before != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every component was updated every frame");
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameUpdate10k_Ours)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

void BM_FrameUpdate10k_Baseline(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainObject>> owners;
  // Movers sit in one flat list instead of in their owners' parts, so a pass costs one virtual
  // call and one read through the owner for each.
  std::vector<std::unique_ptr<PlainPart>> parts;
  for (int i = 0; i < kCount; ++i) {
    owners.push_back(std::make_unique<PlainObject>());
    owners.back()->position = {static_cast<float>(i), 0, 0};
    parts.push_back(std::make_unique<PlainMover>(owners.back().get()));
  }
  for (auto _ : state) {
    for (auto& p : parts)
      p->Update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameUpdate10k_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

// ---------------------------------------------------------------- handle lookup

void BM_HandleGet10k_Ours(benchmark::State& state) {
  engine::World world;
  std::vector<engine::Handle<Health>> handles;
  handles.reserve(kCount);
  for (int i = 0; i < kCount; ++i)
    handles.emplace_back(world.CreateObject("bench")->AddComponent<Health>());
  // Nothing is destroyed while this runs, so each handle still resolves and the result is used
  // without a null check.
  for (auto _ : state) {
    float sum = 0;
    for (const auto& h : handles)
      sum += h.Get()->value;
    // Counts as a use of the sum, without which the whole loop could be removed as dead code.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HandleGet10k_Ours)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

void BM_HandleGet10k_Baseline(benchmark::State& state) {
  // The same components, so both sides read the same memory.
  engine::World world;
  std::vector<Health*> pointers;
  pointers.reserve(kCount);
  for (int i = 0; i < kCount; ++i)
    pointers.push_back(world.CreateObject("bench")->AddComponent<Health>());
  for (auto _ : state) {
    float sum = 0;
    for (const Health* p : pointers)
      sum += p->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HandleGet10k_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

// ---------------------------------------------------------------- timed calls

// Calls "Tick" on itself every frame through the world's timed calls.
class Ticker final : public engine::Component {
 public:
  // The name is registered in Awake so that it is already known when Start schedules a call by it.
  void Awake() override { RegisterMethod("Tick", &Ticker::Tick); }
  // The interval equals the frame step, which is what lets the benchmark expect one tick per
  // frame.
  void Start() override { InvokeRepeating("Tick", 0, kDt); }
  void Tick() { ++ticks; }
  int64_t ticks = 0;
};

void BM_TimedCalls10k_Ours(benchmark::State& state) {
  engine::World world;
  std::vector<Ticker*> tickers;
  tickers.reserve(kCount);
  for (int i = 0; i < kCount; ++i)
    tickers.push_back(world.CreateObject("bench")->AddComponent<Ticker>());
  // The repeating calls are only scheduled in Start, on the first frame; a second frame passes
  // before the count is taken, so start-up stays out of the measurement.
  world.Frame(kDt);
  world.Frame(kDt);
  int64_t before = tickers.back()->ticks;
  for (auto _ : state)
    world.Frame(kDt);
  if (tickers.back()->ticks - before != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every timed call ran every frame");
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TimedCalls10k_Ours)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

void BM_TimedCalls10k_Baseline(benchmark::State& state) {
  // Due times and callbacks in a plain list, scanned every frame.
  struct Call {
    double due;
    std::function<void()> fn;
  };
  std::vector<int64_t> ticks(kCount);
  std::vector<Call> calls;
  // The callbacks hold a reference to the counter vector, which is sized beforehand and declared
  // before the calls, so it outlives them.
  for (int i = 0; i < kCount; ++i)
    calls.push_back({0, [&ticks, i] { ++ticks[static_cast<size_t>(i)]; }});
  double now = 0;
  for (auto _ : state) {
    now += kDt;
    // Each call fires once per pass. On the first, now is about 0.0167 and due is 0, so it runs
    // and due becomes 0.0333; the next pass computes the same sum for now, and the equality in the
    // test lets it fire again. A strict comparison would skip every second pass.
    for (Call& c : calls)
      if (c.due <= now) {
        c.due = now + kDt;
        c.fn();
      }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TimedCalls10k_Baseline)->Unit(benchmark::kMicrosecond)->MinTime(kMinTime);

}  // namespace

int main(int argc, char** argv) {
  // Each entry names a ratio, then the engine side, then its baseline. The strings repeat the
  // function names given to BENCHMARK, so renaming a benchmark means changing it here too.
  return RunBenchmarksWithRatios(
      argc, argv,
      {
          {"create_destroy_10k", {"BM_CreateDestroy10k_Ours", "BM_CreateDestroy10k_Baseline"}},
          {"frame_update_10k", {"BM_FrameUpdate10k_Ours", "BM_FrameUpdate10k_Baseline"}},
          {"handle_get", {"BM_HandleGet10k_Ours", "BM_HandleGet10k_Baseline"}},
          {"timed_calls_10k", {"BM_TimedCalls10k_Ours", "BM_TimedCalls10k_Baseline"}},
      });
}
