/*
 * Runs the daily reward system against a test server whose clock and faults the tests choose, then
 * checks save data, log lines and panels. A typical test stores a reward day and claim time,
 * launches the system, lets it fetch the time and work out whether a reward is due, and then
 * claims or looks at the tiles. Saved progress and server faults carry over from one launch to the
 * next, so both must be set before the launch that is to see them. A claim writes back to the save
 * data, which the next launch reads.
 */
#include <engine/prefab.h>
#include <engine/scene.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/dailyreward/DRSDebugger.h"
#include "framework/dailyreward/drs_fixture.h"
#include "framework/save/PLX_SaveSystem.h"

namespace drstest {
namespace {

using backend::Endpoint;
using backend::Fault;
using backend::FaultMode;
using engine::LogLevel;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::DailyRewards::ParseIsoUtc;
using VelmarGames::Pellux::DailyRewards::RewardTile;

// ---------------------------------------------------------------- intervals

TEST_F(DrsTest, RewardIntervals) {
  // One stored state, with what a launch at kNow must make of it: ready or not, and the day and
  // claim time left in the save data.
  struct Case {
    const char* name;
    std::string claim;  // the stored claim time
    int32_t day;        // the stored RewardDay
    bool ready;
    int32_t dayAfter;
    std::string claimAfter;
    const char* line;  // logged, when not null
  };
  // Marks rows whose claim text must stay exactly as stored. It can't be mistaken for a real
  // expectation, as it is no date.
  const std::string same = "<unchanged>";
  // A reward is due from 24 hours after the claim, and from 48 hours the ladder restarts at day 1
  // with an empty claim; both limits are inclusive. An unreadable or far-future claim is replaced
  // by the server time, so the player waits a full day. A day outside 1..7 wraps round the week: 9
  // becomes 2, 0 becomes 7 and -3 becomes 4. For the lowest int32 the wrap must not subtract in 32
  // bits, which would overflow.
  const std::vector<Case> cases = {
      {"first run", "", 1, true, 1, "", nullptr},
      {"30 hours", FormatIsoUtc(kNow - 30h), 3, true, 3, same, "Reward Available"},
      {"exactly 24 hours", FormatIsoUtc(kNow - 24h), 2, true, 2, same, "Reward Available"},
      {"10 hours", FormatIsoUtc(kNow - 10h), 2, false, 2, same, "Reward Not Available"},
      {"50 hours", FormatIsoUtc(kNow - 50h), 5, true, 1, "", "Reward Reset To Day 1!"},
      {"exactly 48 hours", FormatIsoUtc(kNow - 48h), 4, true, 1, "", "Reward Reset To Day 1!"},
      {"offset form", "2026-06-14T08:00:00+02:00", 2, true, 2, same, "Reward Available"},
      {"older text form, 30 hours", "6/14/2026 6:00:00 AM", 2, true, 2, FormatIsoUtc(kNow - 30h),
       "stored again as"},
      {"older text form, 18 hours", "06/14/2026 18:00:00", 2, false, 2, FormatIsoUtc(kNow - 18h),
       "stored again as"},
      {"unreadable claim", "last tuesday", 3, false, 3, FormatIsoUtc(kNow), "cannot be read"},
      {"claim a month ahead", FormatIsoUtc(kNow + 24h * 30), 3, false, 3, FormatIsoUtc(kNow),
       "lies after the server time"},
      {"claim an hour ahead", FormatIsoUtc(kNow + 1h), 3, false, 3, same, "Reward Not Available"},
      {"RewardDay past the calendar", "", 9, true, 2, "", "outside the calendar"},
      {"RewardDay 0", "", 0, true, 7, "", "outside the calendar"},
      {"negative RewardDay", "", -3, true, 4, "", "outside the calendar"},
      {"lowest RewardDay", "", std::numeric_limits<int32_t>::min(), true, 5, "",
       "outside the calendar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProgress(c.day, c.claim);
    ASSERT_TRUE(Relaunch(kNow));
    EXPECT_EQ(drs->IsRewardReady(), c.ready);
    EXPECT_EQ(SaveData::Instance->RewardDay, c.dayAfter);
    EXPECT_EQ(SaveData::Instance->DailyRewardClaimTime,
              c.claimAfter == same ? c.claim : c.claimAfter);
    // The expected line may be plain information or a warning, depending on the row, so either
    // level counts.
    if (c.line) {
      EXPECT_TRUE(log.Contains(LogLevel::Info, c.line) || log.Contains(LogLevel::Warning, c.line));
    }
  }
}

// ---------------------------------------------------------------- time servers

TEST_F(DrsTest, TimeServersFallThrough) {
  // The faults for both time servers, whether a usable time must come out of them, and whether the
  // backup should have been asked at all.
  struct Case {
    const char* name;
    Fault primary, backup;
    bool trusted;
    bool askedBackup;
  };
  // Longer than the one-second timeout that the launch below sets, so the request is given up
  // before the answer comes.
  Fault slow{FaultMode::Slow, 3000};
  Fault huge{FaultMode::Huge};
  huge.hugeBytes = size_t{9} << 20;  // past the 8 MiB a request keeps
  // Empty braces mean a server without a fault. The backup is needed in all rows but the first,
  // and time stays untrusted just where the backup fails too.
  const std::vector<Case> cases = {
      {"primary answers", {}, {}, true, false},
      {"primary fails", {FaultMode::Fail}, {}, true, true},
      {"primary answers garbage", {FaultMode::Garbage}, {}, true, true},
      {"primary answers nothing", {FaultMode::Empty}, {}, true, true},
      {"primary closes the connection", {FaultMode::Close}, {}, true, true},
      {"primary cuts the answer", {FaultMode::Partial}, {}, true, true},
      {"primary is slower than the timeout", slow, {}, true, true},
      {"primary answers too much", huge, {}, true, true},
      {"both fail", {FaultMode::Fail}, {FaultMode::Fail}, false, true},
      {"backup answers garbage", {FaultMode::Close}, {FaultMode::Garbage}, false, true},
      {"backup answers nothing", {FaultMode::Garbage}, {FaultMode::Empty}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetFault(Endpoint::ServerTime, c.primary);
    server->SetFault(Endpoint::BackupTime, c.backup);
    SetProgress(1, "");
    // The callback changes the system before it starts its request, so the short timeout already
    // holds for the first one.
    ASSERT_TRUE(Relaunch(kNow, [](DailyRewardSystem& d) { d.requestTimeoutSeconds = 1; }));
    EXPECT_EQ(drs->HasTrustedTime(), c.trusted);
    // The backup gets one request when the primary is no use and none otherwise; there is no
    // repeated asking.
    EXPECT_EQ(server->Received(Endpoint::BackupTime).size(), c.askedBackup ? 1u : 0u);
    EXPECT_EQ(log.Contains(LogLevel::Warning, " Error Connecting To Web Server. Rerouting: "),
              c.askedBackup);
    EXPECT_EQ(drs->tiles().size(), 7u) << "the tiles are built whatever the answer";
    if (c.trusted) {
      EXPECT_EQ(drs->serverTime, kNow) << "the backup's Amsterdam time is read in UTC";
      EXPECT_TRUE(drs->IsRewardReady());
    } else {
      // No time, no first reward either: its claim would carry no real time.
      EXPECT_FALSE(drs->IsRewardReady());
      EXPECT_TRUE(Shown(drs->checkInternetPanel));
      // Asking for the panel by hand must not get round the missing time: it logs that the reward
      // is still being determined and stays closed.
      drs->ShowRewardPanel(true, false, false);
      EXPECT_TRUE(log.Contains(LogLevel::Info, "Reward Being Determined"));
      EXPECT_FALSE(Shown(drs->rewardPanel));
    }
  }
}

// A time before 2020 or far in the future is refused although the server answered properly. If it
// were used, 2250 would put the claim more than 48 hours back and reset the ladder, and 1970 would
// put the claim in the future and overwrite it.
TEST_F(DrsTest, ImplausibleServerTimesAreNotTrusted) {
  const std::vector<std::pair<const char*, DateTime>> cases = {
      {"far future", std::chrono::sys_days{std::chrono::year{2250} / 1 / 1}},
      {"the epoch", std::chrono::sys_days{std::chrono::year{1970} / 1 / 1}},
      {"before 2020", std::chrono::sys_days{std::chrono::year{2019} / 12 / 31} + 23h}};
  for (const auto& [name, time] : cases) {
    SCOPED_TRACE(name);
    // With a believable time this state would be ready, so a reward that is not ready comes from
    // refusing the time.
    SetProgress(2, FormatIsoUtc(kNow - 30h));
    ASSERT_TRUE(Relaunch(time));
    EXPECT_FALSE(drs->HasTrustedTime());
    EXPECT_FALSE(drs->IsRewardReady());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot be the present"));
    EXPECT_EQ(SaveData::Instance->DailyRewardClaimTime, FormatIsoUtc(kNow - 30h));
    EXPECT_EQ(SaveData::Instance->RewardDay, 2);
  }
}

// Either flag brings up the panel when no time can be had, and internetIsMust takes away its close
// button. With both off there is no panel, and the reward is skipped until the app restarts.
TEST_F(DrsTest, NoInternetPath) {
  struct Case {
    const char* name;
    bool enableInternetCheck, internetIsMust;
    bool panel, closeButton;
  };
  const std::vector<Case> cases = {
      {"check offered", true, false, true, true},
      {"internet is a must", false, true, true, false},
      {"no check", false, false, false, true},
  };
  // Set once before the loop, as the faults stay in force over the relaunches.
  server->SetFault(Endpoint::ServerTime, {FaultMode::Fail});
  server->SetFault(Endpoint::BackupTime, {FaultMode::Fail});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Relaunch(kNow, [&](DailyRewardSystem& d) {
      d.enableInternetCheck = c.enableInternetCheck;
      d.internetIsMust = c.internetIsMust;
    }));
    EXPECT_EQ(Shown(drs->checkInternetPanel), c.panel);
    // The close button sits on the panel, so its state matters just when the panel is shown.
    if (c.panel) {
      EXPECT_EQ(Shown(drs->closeInternetBtn), c.closeButton);
    }
    EXPECT_EQ(
        log.Contains(LogLevel::Warning,
                     "No Internet. Skipped Reward Till App Restart. DRS open button disabled"),
        !c.panel);
  }
}

TEST_F(DrsTest, RetryAfterBothServersFailed) {
  server->SetFault(Endpoint::ServerTime, {FaultMode::Fail});
  server->SetFault(Endpoint::BackupTime, {FaultMode::Fail});
  ASSERT_TRUE(Launch());
  ASSERT_TRUE(Shown(drs->checkInternetPanel));
  // Must come before the click, which sends a new request straight away.
  server->ClearFaults();
  ASSERT_TRUE(drs->retryInternetBtn && drs->retryInternetBtn->Click());
  // The wait panel takes over within the click itself, before any answer has arrived.
  EXPECT_TRUE(Shown(drs->waitPanel));
  EXPECT_FALSE(Shown(drs->checkInternetPanel));
  // Steps the world until the answer has been handled; only then can the wait panel be gone.
  ASSERT_TRUE(StepUntil([&] { return drs->HasTrustedTime(); }));
  EXPECT_FALSE(Shown(drs->waitPanel));
  EXPECT_TRUE(drs->IsRewardReady());
  EXPECT_EQ(drs->rewardsParent->transform().childCount(), 7u) << "no second set of tiles";
}

TEST_F(DrsTest, LocalTimeMakesNoRequest) {
  ASSERT_TRUE(Launch([](DailyRewardSystem& d) { d.useLocalTime = true; }));
  EXPECT_TRUE(server->Received().empty());
  EXPECT_TRUE(drs->HasTrustedTime());
  // Local time comes from the real clock and not from kNow, so the test compares with the clock
  // too. Up to a minute of difference leaves room for a slow machine.
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  EXPECT_LE(std::chrono::abs(now - drs->serverTime), 60s);
}

TEST_F(DrsTest, DisabledSystemOnlyLogs) {
  drs = DailyRewardSystem::Spawn(world);
  ASSERT_TRUE(drs);
  // Spawned directly and switched off before the first step, so the system sees the flag when it
  // starts. It then logs an error and neither sends a request nor builds tiles.
  drs->DRSEnabled = false;
  world.Step(3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "DRSEnabled"));
  EXPECT_EQ(drs->gameObject().name(), "DRS");
  EXPECT_TRUE(server->Received().empty());
  EXPECT_TRUE(drs->tiles().empty());
  EXPECT_FALSE(drs->timeFetchComplete);
}

TEST_F(DrsTest, DestroyedWhileAskingTheServer) {
  // The delay keeps the request open while the system is destroyed a few lines below.
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 500});
  drs = DailyRewardSystem::Spawn(world);
  ASSERT_TRUE(drs);
  world.Step(2);
  world.DestroyImmediate(&drs->gameObject());
  // The object is gone, so the fixture's pointer must not be left dangling.
  drs = nullptr;
  // Waits as much as 40 * 20 ms = 800 ms, past the delay of 500, to give the late answer its
  // chance to arrive.
  for (int i = 0; i < 40; ++i) {
    net.WaitForActivity(std::chrono::milliseconds(20));
    world.Step(1);
  }
  EXPECT_EQ(DailyRewardSystem::Instance(), nullptr);
  // Had the broken-off request been handled as a failure, the system would have gone on to ask the
  // backup server.
  EXPECT_TRUE(server->Received(Endpoint::BackupTime).empty()) << "no answer is read after it";
}

TEST_F(DrsTest, SecondSystemRemovesItself) {
  ASSERT_TRUE(Launch());
  // Places the prefab directly, as a scene containing its own copy would. The newcomer has to go
  // and the running system has to stay the instance.
  engine::InstantiateResource(world,
                              "VelmarGames/Pellux/DailyRewards/Prefabs/DailyRewards (Portrait)");
  world.Step(2);
  EXPECT_EQ(world.FindObjectsOfType<DailyRewardSystem>(true).size(), 1u);
  EXPECT_EQ(DailyRewardSystem::Instance(), drs);
}

// ---------------------------------------------------------------- claims

TEST_F(DrsTest, ClaimStoresServerTimePlusElapsedAndGrantsOnce) {
  SaveData::Instance->Coins = 500;
  ASSERT_TRUE(Launch());
  ASSERT_TRUE(drs->IsRewardReady());
  int delegateCalls = 0;
  drs->SetDelegateForReward([&] { ++delegateCalls; });
  // 600 steps of 0.1 s are 60 s. The claim must be stamped with the server time plus this minute,
  // which is why kNow + 60 s is expected below, give or take a second.
  world.Step(600, 0.1f);  // a minute of play before the claim
  drs->ShowRewardPanel(true, false, false);
  ASSERT_TRUE(Shown(drs->rewardPanel));
  ASSERT_TRUE(drs->quickClaimBtn->Click());

  // Day 1 pays 100 on top of the 500 set before the launch.
  EXPECT_EQ(SaveData::Instance->Coins, 600);
  EXPECT_EQ(SaveData::Instance->RewardDay, 2);
  EXPECT_EQ(delegateCalls, 1);
  std::optional<DateTime> claim = ParseIsoUtc(SaveData::Instance->DailyRewardClaimTime);
  ASSERT_TRUE(claim);
  EXPECT_GE(*claim, kNow + 59s);
  EXPECT_LE(*claim, kNow + 61s);
  // 86400 seconds are the 24 hours until the next reward.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Notification scheduled For Seconds: 86400"));
  EXPECT_TRUE(Shown(drs->timerTxt));
  EXPECT_TRUE(Shown(drs->rewardCloseBtn));

  // Every way in after the claim gives nothing more.
  drs->quickClaimBtn->Click();
  // Day 2 is now stored but not yet due. The quick claim, a direct claim of day 2 and that day's
  // tile must all leave coins and day alone.
  drs->QuickClaim();
  drs->ClaimReward(2);
  drs->tiles()[1]->button->Click();
  EXPECT_EQ(SaveData::Instance->Coins, 600);
  EXPECT_EQ(SaveData::Instance->RewardDay, 2);

  // Sets the values in memory aside and loads into an empty SaveData, so that the comparison shows
  // what the claim wrote to storage.
  auto saved = std::move(SaveData::Instance);
  SaveData::Instance = std::make_unique<SaveData>();
  PLX_SaveSystem::LoadProgress();
  EXPECT_EQ(SaveData::Instance->DailyRewardClaimTime, saved->DailyRewardClaimTime);
  EXPECT_EQ(SaveData::Instance->Coins, 600);

  ASSERT_TRUE(Relaunch(kNow + 1h));
  EXPECT_FALSE(drs->IsRewardReady()) << "a restart does not grant again";
  // The claim was made a minute after kNow, so this is 24 hours and 59 minutes later: past the 24
  // hours needed and well short of the 48 that would reset the ladder.
  ASSERT_TRUE(Relaunch(kNow + 25h));
  ASSERT_TRUE(drs->IsRewardReady());
  drs->ShowRewardPanel(true, false, false);
  drs->QuickClaim();
  EXPECT_EQ(SaveData::Instance->Coins, 800) << "day 2 gives 200";
  EXPECT_EQ(SaveData::Instance->RewardDay, 3);
}

// Day 7 is the last step: it pays 1000 and the stored day goes back to 1, not on to 8.
TEST_F(DrsTest, LastDayStartsTheLadderAgain) {
  SetProgress(7, FormatIsoUtc(kNow - 30h));
  SaveData::Instance->Coins = 0;
  ASSERT_TRUE(Launch());
  drs->ShowRewardPanel(true, false, false);
  // Index 6 is day 7. This claims through the tile's own button, where other tests use the quick
  // claim.
  drs->tiles()[6]->button->Click();
  EXPECT_EQ(SaveData::Instance->Coins, 1000);
  EXPECT_EQ(SaveData::Instance->RewardDay, 1);
  // The tile must still show as claimed, although the stored day already points at day 1.
  EXPECT_TRUE(Shown(drs->tiles()[6]->claimedObj));
}

TEST_F(DrsTest, SystemGoesWhenClosedAfterTheClaim) {
  ASSERT_TRUE(Launch([](DailyRewardSystem& d) { d.destroyDRSAfterClaim = true; }));
  drs->ShowRewardPanel(true, false, false);
  drs->QuickClaim();
  // The claim alone does not remove the system; closing the panel does. The step that follows lets
  // the removal finish.
  ASSERT_TRUE(drs->rewardCloseBtn && drs->rewardCloseBtn->Click());
  EXPECT_TRUE(
      log.Contains(LogLevel::Info, "Hide DRS Show Button if Any or Disable Destroy After Claim"));
  world.Step(1);
  EXPECT_EQ(DailyRewardSystem::Instance(), nullptr);
  // The progress lives in the save data, so it outlasts the system that wrote it.
  EXPECT_EQ(SaveData::Instance->RewardDay, 2);
}

TEST_F(DrsTest, TilesShowTheLadder) {
  // Day 3 is due, so indexes 0 and 1 are claimed, index 2 is the current tile and the only one
  // that can be clicked, and 3 to 6 are still to come.
  SetProgress(3, FormatIsoUtc(kNow - 30h));
  // With this switch off, all tiles after the current one read "Locked", the very next one
  // included, and not the name of their reward.
  ASSERT_TRUE(Launch([](DailyRewardSystem& d) { d.showNextRewardSprite = false; }));
  drs->ShowRewardPanel(true, false, false);
  const auto& tiles = drs->tiles();
  ASSERT_EQ(tiles.size(), 7u);
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(i);
    RewardTile& t = *tiles[i];
    EXPECT_EQ(t.day->text, "Day " + std::to_string(i + 1));
    EXPECT_EQ(Shown(t.claimedObj), i < 2);
    EXPECT_EQ(Shown(t.currentObj), i == 2);
    EXPECT_EQ(Shown(t.claimHeader), i == 2);
    EXPECT_EQ(t.button->interactable, i == 2);
    EXPECT_EQ(t.title->text, i > 2 ? "Locked" : drs->dailyRewardList[i].name);
  }
}

TEST_F(DrsTest, CountdownWhileWaiting) {
  // Ten of the 24 hours have passed, which leaves 14:00:00. The text already stands one second
  // lower when the panel opens.
  SetProgress(2, FormatIsoUtc(kNow - 10h));
  ASSERT_TRUE(Launch());
  drs->ShowRewardPanel(true, false, false);
  EXPECT_TRUE(Shown(drs->rewardPanel));
  EXPECT_TRUE(Shown(drs->rewardCloseBtn));
  EXPECT_FALSE(drs->quickClaimBtn->interactable);
  EXPECT_EQ(drs->timerTxt->text, "Reward Available In: 13:59:59");
  // 60 frames of 1/60 s make one second, so the countdown drops by one.
  world.Step(60, 1.0f / 60);
  EXPECT_EQ(drs->timerTxt->text, "Reward Available In: 13:59:58");
  drs->rewardCloseBtn->Click();
  EXPECT_FALSE(Shown(drs->rewardPanel));
  // Two more seconds with the panel closed must not change the text.
  world.Step(120, 1.0f / 60);
  EXPECT_EQ(drs->timerTxt->text, "Reward Available In: 13:59:58") << "closing stops it";
}

TEST_F(DrsTest, PanelPopsUpAtStartOnlyWithARewardWaiting) {
  // Empty scenes will do, since the system reacts to the name of the loaded scene and not to its
  // contents.
  for (const char* scene : {"MainMenu", "GamePlay", "LevelSelection"})
    world.RegisterScene(scene, [](engine::World&, const engine::Scene&) {});
  struct Case {
    const char* name;
    std::string claim;
    const char* scene;
    bool shown;
  };
  // The panel opens by itself in the main menu and in gameplay, and then only if a reward is due.
  // The waiting row has the right scene but no reward, the last row a reward but the wrong scene.
  const std::vector<Case> cases = {
      {"ready in the main menu", "", "MainMenu", true},
      {"ready in gameplay", FormatIsoUtc(kNow - 30h), "GamePlay", true},
      {"waiting", FormatIsoUtc(kNow - 10h), "MainMenu", false},
      {"another scene", "", "LevelSelection", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProgress(2, c.claim);
    ASSERT_TRUE(Relaunch(kNow));
    // The time is known by now, so loading the scene must decide about the panel at once.
    world.LoadSceneNow(c.scene);
    EXPECT_EQ(Shown(drs->rewardPanel), c.shown);
    EXPECT_FALSE(Shown(drs->timerTxt));
  }

  // The main menu arrives before the time: the panel comes once the answer does.
  if (drs) world.DestroyImmediate(&drs->gameObject());
  SetProgress(1, "");
  // Holds the answer back long enough for the main menu to load first.
  server->SetFault(Endpoint::ServerTime, {FaultMode::Slow, 300});
  // Spawned by hand, because the test has to act before the time is fetched. The previous system
  // had to be destroyed first, as a second one would remove itself.
  drs = DailyRewardSystem::Spawn(world);
  drs->debugPanel = false;
  world.Step(1);
  world.LoadSceneNow("MainMenu");
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reward Being Determined"));
  // The request to show the panel made on entering the menu must be remembered until the fetch
  // completes, and then open it without another call.
  ASSERT_TRUE(StepUntil([&] { return drs->timeFetchComplete; }));
  EXPECT_TRUE(Shown(drs->rewardPanel));
}

#ifndef NDEBUG
// Built only when NDEBUG is not defined. A claim one hour old is not ready; the button moves it
// back by 24 hours to 25 hours, which makes the reward due and opens the panel without a relaunch.
TEST_F(DrsTest, DebugPanelMovesTheClaimBack) {
  SetProgress(2, FormatIsoUtc(kNow - 1h));
  ASSERT_TRUE(Launch([](DailyRewardSystem& d) { d.debugPanel = true; }));
  ASSERT_FALSE(drs->IsRewardReady());
  engine::GameObject* day = world.Find("DRSDebugger");
  ASSERT_TRUE(day);
  // The object found above is the debugger's root; the button itself sits on its child named
  // "Day".
  auto* button = day->transform().Find("Day")->gameObject().GetComponent<engine::ui::Button>();
  ASSERT_TRUE(button && button->Click());
  EXPECT_EQ(SaveData::Instance->DailyRewardClaimTime, FormatIsoUtc(kNow - 25h));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Day Interval Added"));
  EXPECT_TRUE(drs->IsRewardReady());
  EXPECT_TRUE(Shown(drs->rewardPanel));
}
#endif

}  // namespace
}  // namespace drstest
