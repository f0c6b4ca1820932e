// Save and load of a full progress record through PLX_SaveSystem, against plain JSON in memory
// (what the record costs before scrambling, encoding and the durable write) and against a plain
// file write without fsync and rename (what the atomic replace costs).
#include <benchmark/benchmark.h>
#include <engine/json_record.h>
#include <engine/paths.h>

#include <fstream>
#include <memory>
#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "ratio_reporter.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

using VelmarGames::Pellux::PlayerData;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::WeaponInventoryClass;

namespace {

// The values are fixed, so each benchmark here works on the same content: 20 entries in each list,
// with 7 of the player flags true (0, 3, up to 18) and 10 of the weapon flags.
SaveData FullRecord() {
  SaveData s;
  s.Coins = 123456;
  s.Level = 17;
  s.DailyRewardClaimTime = "05/01/2024 10:00:00";
  for (int i = 0; i < 20; ++i) {
    s.PlayersData.emplace_back(i % 3 == 0);
    s.PlayersWeaponData.emplace_back(i % 2 == 0);
  }
  return s;
}

void BM_SaveLoad(benchmark::State& state) {
  SaveData::Instance = std::make_unique<SaveData>(FullRecord());
  for (auto _ : state) {
    // A failed save marks the run as an error, but the current iteration still runs to its end
    // before the loop stops.
    if (!PLX_SaveSystem::SaveProgress()) state.SkipWithError("save failed");
    PLX_SaveSystem::LoadProgress();
    benchmark::DoNotOptimize(SaveData::Instance->Coins);
  }
}
BENCHMARK(BM_SaveLoad);

void BM_PlainJsonDumpParse(benchmark::State& state) {
  // The record becomes text once, outside the timing; iterations measure only parsing that text
  // and dumping the resulting tree.
  const std::string text = engine::json::Dump(FullRecord());
  for (auto _ : state) {
    auto j = engine::json::Json::parse(text);
    std::string out = j.dump();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainJsonDumpParse);

void BM_Save(benchmark::State& state) {
  SaveData::Instance = std::make_unique<SaveData>(FullRecord());
  for (auto _ : state)
    if (!PLX_SaveSystem::SaveProgress()) state.SkipWithError("save failed");
}
BENCHMARK(BM_Save);

void BM_PlainFileWrite(benchmark::State& state) {
  // Encoding happens once before the loop, so the iterations time only the file work on bytes that
  // are already encoded.
  const std::string bytes = *PLX_SaveSystem::EncodeSaveFile(engine::json::Dump(FullRecord()));
  const std::string path = (engine::PersistentDataPath() / "plain.sav").string();
  for (auto _ : state) {
    // Truncating makes each iteration rewrite the same file from empty, and the stream's
    // destructor flushes and closes it inside the timed body.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}
BENCHMARK(BM_PlainFileWrite);

}  // namespace

int main(int argc, char** argv) {
  testsupport::TempDir dir;
  // Must come before the run, because plain.sav is resolved against this path; dir is a local of
  // main and so outlives the benchmarks.
  engine::SetPersistentDataPath(dir.path());
  VelmarGames::Shared::SharedUtils::EnableLogs = false;  // errors still show
  return RunBenchmarksWithRatios(
      argc, argv,
      {{"save_load_vs_plain_json", {"BM_SaveLoad", "BM_PlainJsonDumpParse"}},
       {"save_vs_plain_file_write", {"BM_Save", "BM_PlainFileWrite"}}});
}
