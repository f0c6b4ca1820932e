// The character simulation: N humanoids (core, animator, rigid body, capsule) walking towards
// targets in the walled yard of raw_yard.h, one World::Frame of 0.02 s per step (one fixed step and
// one animator pass), against raw Bullet stepping the same N capsules with velocities set directly.
//
// Besides the per-step times at 10 to 200 humanoids it measures headless throughput of the
// "HumanoidTestYard" scene (simulated seconds per wall second) and draws the scaling curve as
// humanoid_scaling.svg in $BENCH_SVG_DIR (default docs/bench).
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidFactory.h"
#include "humanoid/player/TestYard.h"
#include "ratio_reporter.h"
#include "raw_yard.h"

namespace {

using Zerezevo_Zezezo::Player::BuildHumanoidParts;
using Zerezevo_Zezezo::Player::HumanoidCore;
using Zerezevo_Zezezo::Player::HumanoidDef;

using rawyard::kDt;
using rawyard::kHeight;
using rawyard::kMass;
using rawyard::kRadius;
using rawyard::kWarmUpSteps;
using rawyard::RawYard;
using rawyard::Yard;

constexpr float kWalkSpeed = 2.3f;  // the core's walk speed, so both sides cover the same ground
// Short runs keep the whole benchmark well under a minute on a small machine.
constexpr double kMinTime = 0.2;
constexpr int kRepetitions = 3;
constexpr float kSceneHalf = 20;  // the test scene's walls stand at +-20.5
const int kCounts[] = {10, 20, 50, 100, 200};
const int kThroughputCounts[] = {20, 100};

using Clock = std::chrono::steady_clock;

// Wall-clock figures kept beside the reporter's, for the throughput lines and the curve.
std::map<std::string, std::vector<double>> gMicrosPerStep;

void Record(const std::string& name, Clock::duration elapsed, benchmark::IterationCount steps) {
  if (steps == 0) return;
  double us = std::chrono::duration<double, std::micro>(elapsed).count();
  gMicrosPerStep[name].push_back(us / static_cast<double>(steps));
}

double Median(const std::string& name) {
  auto it = gMicrosPerStep.find(name);
  if (it == gMicrosPerStep.end() || it->second.empty()) return -1;
  std::vector<double> v = it->second;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---------------------------------------------------------------- ours

/// Walks every core towards its target, the way a driver does: wanted movement, axes, facing.
class Walkers {
 public:
  void Add(HumanoidCore* core, engine::Vec3 target) {
    cores_.push_back(core);
    targets_.push_back(target);
  }
  void Drive(Yard& yard) {
    for (size_t i = 0; i < cores_.size(); ++i) {
      HumanoidCore& c = *cores_[i];
      engine::GameObject* body = c.body();
      if (!body) continue;
      engine::Vec3 dir = yard.Heading(body->transform().position(), targets_[i]);
      c.moveAxis = dir;
      c.yAxis = 1;
      c.xAxis = 0;
      c.isRunning = false;
      c.rotationAux = engine::Quat::LookRotation(dir);
    }
  }

 private:
  std::vector<HumanoidCore*> cores_;
  std::vector<engine::Vec3> targets_;
};

HumanoidDef Walker(const engine::Vec3& at) {
  HumanoidDef def;
  def.name = "Npc";
  def.type = HumanoidCore::Type::Npc;
  def.position = at;
  def.height = kHeight;
  def.radius = kRadius;
  def.mass = kMass;
  return def;
}

/// Our world with walking humanoids driven across `yard_`; the scenes below fill it.
class OursWalkingWorld {
 public:
  void Step() {
    walkers_.Drive(yard_);
    world_.Frame(kDt);
  }

 protected:
  explicit OursWalkingWorld(Yard yard) : yard_(std::move(yard)) { world_.MakeCurrent(); }
  void AddWalkers(int from, int to) {
    for (int i = from; i < to; ++i)
      walkers_.Add(BuildHumanoidParts(world_, Walker(yard_.Start(i))).core, yard_.NextTarget());
    for (int i = 0; i < kWarmUpSteps; ++i)
      Step();
  }

  engine::World world_;
  Yard yard_;
  Walkers walkers_;
};

/// N humanoids in a plain walled yard sized for the crowd.
class OursYard : public OursWalkingWorld {
 public:
  explicit OursYard(int n) : OursWalkingWorld(Yard::For(n)) {
    engine::Physics(world_);
    for (const Yard::Box& b : yard_.Boxes()) {
      engine::GameObject* o = world_.CreateObject("Wall");
      o->SetLayer(engine::layers::Ground);
      o->transform().SetPosition(b.centre);
      o->AddComponent<engine::BoxCollider>()->SetSize(b.size);
    }
    AddWalkers(0, n);
  }
};

/// The shipped test scene (its keyboard player standing idle) with N - 1 more walking humanoids.
class OursSceneYard : public OursWalkingWorld {
 public:
  explicit OursSceneYard(int n) : OursWalkingWorld(Yard(kSceneHalf)) {
    Zerezevo_Zezezo::Player::RegisterHumanoidTestScene(world_);
    world_.LoadSceneNow(Zerezevo_Zezezo::Player::kHumanoidTestYard);
    AddWalkers(1, n);
  }
};

// ---------------------------------------------------------------- benchmarks

/// Steps `yard` for the benchmark's iterations, keeping the wall time per step under `key`.
template <class YardT>
void Measure(benchmark::State& state, YardT& yard, const std::string& key, bool throughput) {
  Clock::time_point start = Clock::now();
  for (auto _ : state)
    yard.Step();
  Clock::duration elapsed = Clock::now() - start;
  Record(key, elapsed, state.iterations());
  if (throughput) {
    double wall = std::chrono::duration<double>(elapsed).count();
    double sim = static_cast<double>(state.iterations()) * kDt;
    state.counters["sim_s_per_wall_s"] = wall > 0 ? sim / wall : 0;
  }
}

std::string Key(const char* side, int64_t n) {
  return std::string(side) + "/" + std::to_string(n);
}

void BM_HumanoidStep_Ours(benchmark::State& state) {
  OursYard yard(static_cast<int>(state.range(0)));
  Measure(state, yard, Key("step_ours", state.range(0)), false);
}

void BM_HumanoidStep_RawBullet(benchmark::State& state) {
  RawYard yard(static_cast<int>(state.range(0)), kWalkSpeed);
  Measure(state, yard, Key("step_raw", state.range(0)), false);
}

void BM_HumanoidYardRunner_Ours(benchmark::State& state) {
  OursSceneYard yard(static_cast<int>(state.range(0)));
  Measure(state, yard, Key("yard_ours", state.range(0)), true);
}

void BM_HumanoidYardRunner_RawBullet(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  RawYard yard(n, Yard(kSceneHalf), kWalkSpeed);
  Measure(state, yard, Key("yard_raw", state.range(0)), true);
}

void Register(const char* name, void (*fn)(benchmark::State&), int n) {
  benchmark::RegisterBenchmark(name, fn)
      ->Arg(n)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(kMinTime)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

void RegisterAll() {
  for (int n : kCounts) {
    Register("BM_HumanoidStep_Ours", BM_HumanoidStep_Ours, n);
    Register("BM_HumanoidStep_RawBullet", BM_HumanoidStep_RawBullet, n);
  }
  for (int n : kThroughputCounts) {
    Register("BM_HumanoidYardRunner_Ours", BM_HumanoidYardRunner_Ours, n);
    Register("BM_HumanoidYardRunner_RawBullet", BM_HumanoidYardRunner_RawBullet, n);
  }
}

// ---------------------------------------------------------------- report

double SimPerWall(double microsPerStep) {
  return microsPerStep > 0 ? kDt * 1e6 / microsPerStep : 0;
}

void PrintThroughput() {
  for (int n : kThroughputCounts) {
    double ours = Median(Key("yard_ours", n)), raw = Median(Key("yard_raw", n));
    if (ours <= 0 || raw <= 0) continue;
    std::printf("throughput humanoids=%d ours_sim_per_wall=%.1f raw_bullet_sim_per_wall=%.1f\n", n,
                SimPerWall(ours), SimPerWall(raw));
  }
  std::fflush(stdout);
}

/// Two polylines of microseconds per step against humanoid count, on linear axes.
void WriteScalingSvg() {
  std::vector<int> ns;
  std::vector<double> ours, raw;
  for (int n : kCounts) {
    double o = Median(Key("step_ours", n)), r = Median(Key("step_raw", n));
    if (o <= 0 || r <= 0) continue;
    ns.push_back(n);
    ours.push_back(o);
    raw.push_back(r);
  }
  if (ns.empty()) return;  // filtered out: nothing to draw
  const char* env = std::getenv("BENCH_SVG_DIR");
  std::filesystem::path dir = env && *env ? env : "docs/bench";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file = dir / "humanoid_scaling.svg";
  std::ofstream out(file);
  if (!out) {
    std::fprintf(stderr, "humanoid_bench: cannot write %s\n", file.string().c_str());
    return;
  }
  const double w = 640, h = 400, left = 70, right = 20, top = 50, bottom = 50;
  const double plotW = w - left - right, plotH = h - top - bottom;
  const double maxN = ns.back();
  double maxUs = *std::max_element(ours.begin(), ours.end());
  maxUs = std::max(maxUs, *std::max_element(raw.begin(), raw.end())) * 1.1;
  auto X = [&](double n) { return left + plotW * n / maxN; };
  auto Y = [&](double us) { return top + plotH * (1 - us / maxUs); };
  char buf[256];
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
      << "\" viewBox=\"0 0 " << w << " " << h
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "<text x=\"" << w / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"14\">"
      << "Humanoid step time (one 0.02 s frame)</text>\n";
  // Axes, ticks and labels.
  std::snprintf(buf, sizeof buf,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", left,
                top + plotH, left + plotW, top + plotH);
  out << buf;
  std::snprintf(buf, sizeof buf,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", left,
                top, left, top + plotH);
  out << buf;
  for (int n : ns) {
    std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%d</text>\n",
                  X(n), top + plotH + 16, n);
    out << buf;
  }
  for (int i = 0; i <= 4; ++i) {
    double us = maxUs * i / 4;
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n"
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n",
                  left, Y(us), left + plotW, Y(us), left - 6, Y(us) + 4, us);
    out << buf;
  }
  std::snprintf(buf, sizeof buf,
                "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">humanoids</text>\n",
                left + plotW / 2, h - 12);
  out << buf;
  std::snprintf(buf, sizeof buf,
                "<text x=\"18\" y=\"%.1f\" text-anchor=\"middle\" "
                "transform=\"rotate(-90 18 %.1f)\">µs per step</text>\n",
                top + plotH / 2, top + plotH / 2);
  out << buf;
  // The two curves.
  auto Line = [&](const std::vector<double>& us, const char* colour) {
    out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\" points=\"";
    for (size_t i = 0; i < ns.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%s%.1f,%.1f", i ? " " : "", X(ns[i]), Y(us[i]));
      out << buf;
    }
    out << "\"/>\n";
  };
  Line(ours, "#d62728");
  Line(raw, "#1f77b4");
  // Legend.
  std::snprintf(buf, sizeof buf,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#d62728\" "
                "stroke-width=\"2\"/>\n<text x=\"%.1f\" y=\"%.1f\">ours (physics + humanoid core "
                "+ animator)</text>\n",
                left + 10, top + 10, left + 40, top + 10, left + 46, top + 14);
  out << buf;
  std::snprintf(buf, sizeof buf,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#1f77b4\" "
                "stroke-width=\"2\"/>\n<text x=\"%.1f\" y=\"%.1f\">raw Bullet</text>\n",
                left + 10, top + 30, left + 40, top + 30, left + 46, top + 34);
  out << buf;
  out << "</svg>\n";
  std::printf("svg %s\n", file.string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  engine::SetLogThreshold(engine::LogLevel::Warning);
  RegisterAll();
  // Repetitions of ours and raw run shuffled together, so load from elsewhere on the machine
  // falls on both sides alike; the ratios use the medians.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  std::vector<RatioSpec> ratios;
  for (int n : kCounts) {
    std::string arg = std::to_string(n);
    ratios.push_back({"humanoid_full_step_" + arg,
                      {"BM_HumanoidStep_Ours/" + arg, "BM_HumanoidStep_RawBullet/" + arg}});
  }
  int rc = RunBenchmarksWithRatios(argc, argv, ratios);
  PrintThroughput();
  WriteScalingSvg();
  return rc;
}
