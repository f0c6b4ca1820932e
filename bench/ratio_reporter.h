#pragma once
// Runs the registered benchmarks with the usual console output, then prints one
// `ratio NAME VALUE` line per comparison: ours / baseline, from real time per iteration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// A ratio to print: {ratio name, {ours benchmark name, baseline benchmark name}}. A benchmark
/// name is the full reported one ("BM_X/64/min_time:0.200") or the name without run options
/// ("BM_X/64", or "BM_X" when it takes no arguments).
using RatioSpec = std::pair<std::string, std::pair<std::string, std::string>>;

/// Console output as usual; also keeps each benchmark's real time per iteration, in seconds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median is steadier than any one run; without, there is one run.
      bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !isMedian) continue;
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::string shortName = run.run_name.function_name;
      if (!run.run_name.args.empty()) shortName += "/" + run.run_name.args;
      for (const std::string& key : {run.run_name.str(), shortName}) {
        Timing& t = timings_[key];
        if (isMedian) {
          t.median = seconds;
          t.hasMedian = true;
        } else {
          t.sum += seconds;
          ++t.count;
        }
      }
    }
  }

  /// Real seconds per iteration, or a negative value when the benchmark did not run.
  double Seconds(const std::string& name) const {
    auto it = timings_.find(name);
    if (it == timings_.end()) return -1;
    const Timing& t = it->second;
    if (t.hasMedian) return t.median;
    return t.count ? t.sum / t.count : -1;
  }

 private:
  struct Timing {
    double sum = 0;
    int count = 0;
    double median = 0;
    bool hasMedian = false;
  };
  std::map<std::string, Timing> timings_;
};

/// Replaces BENCHMARK_MAIN: takes the usual --benchmark_* flags, runs the selected benchmarks
/// and prints a ratio line for each comparison whose two sides both ran (filtered-out ones are
/// left out). Returns the process exit code.
inline int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioSpec>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Escape codes only on a terminal, so piped output stays greppable.
  auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                       : benchmark::ConsoleReporter::OO_Tabular;
  RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::cout.flush();
  for (const auto& [name, sides] : ratios) {
    double ours = reporter.Seconds(sides.first);
    double baseline = reporter.Seconds(sides.second);
    if (ours < 0 || baseline <= 0) continue;
    std::printf("ratio %s %.3f\n", name.c_str(), ours / baseline);
  }
  std::fflush(stdout);
  return 0;
}
