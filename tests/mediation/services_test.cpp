// The SDK clock, the consent and analytics simulations, the profiles and the installed set.
#include <engine/files.h>
#include <engine/log.h>
#include <engine/prefs.h>
#include <gtest/gtest.h>

#include <fstream>

#include "mediation/sdk/SimAnalytics.h"
#include "mediation/sdk/SimConsent.h"
#include "mediation/sdk/SimDirectAdNetwork.h"
#include "mediation/sdk/SimMediationNetwork.h"
#include "mediation_fixture.h"

using namespace VelmarGames::Zentabi::Sdk;
using engine::json::Json;

namespace {

using ServicesTest = mediationtest::MediationTest;

// Tasks run by due time, and those due together run in the order they were scheduled: 1 comes
// before 2 although it was scheduled later, and 2 before 3 because both wait 0.2 s. The values 98
// and 99 belong to cancelled tasks and would show up in the list if one ran.
TEST_F(ServicesTest, ClockRunsTasksInDueOrderAndDefersNewOnes) {
  std::vector<int> order;
  clock.Schedule(0.2, [&] { order.push_back(2); });
  clock.Schedule(0.1, [&] { order.push_back(1); });
  auto cancelled = clock.Schedule(0.1, [&] { order.push_back(99); });
  clock.Schedule(0.2, [&] {
    order.push_back(3);
    clock.Schedule(0, [&] { order.push_back(4); });  // waits for the next frame
  });
  // A group lets its tasks be cancelled together without keeping their ids.
  auto group = clock.NewGroup();
  clock.Schedule(0.1, [&] { order.push_back(98); }, {group});
  EXPECT_TRUE(clock.Cancel(cancelled));
  // The first call already removed the task, so a second has nothing to cancel and says so.
  EXPECT_FALSE(clock.Cancel(cancelled));
  clock.CancelGroup(group);
  // Twelve frames of 1/60 s make exactly 0.2 s. The task with value 4 is added during the last of
  // them with no delay, and still has to wait for the thirteenth.
  world.Step(12, 1.0f / 60);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  world.Step(1, 1.0f / 60);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(clock.PendingCount(), 0u);
}

// Held tasks that fall due during a pause wait for the resume and then run by their original due
// time, not by the order of scheduling: the one for 1 s goes before the one for 3 s.
TEST_F(ServicesTest, HeldTasksKeepTheirOrderAfterAResume) {
  std::vector<int> order;
  SdkClock::TaskOptions held{0, true, 1};
  clock.Schedule(
      3, [&] { order.push_back(2); }, held);
  clock.Schedule(
      1, [&] { order.push_back(1); }, held);
  clock.Schedule(
      10, [&] { order.push_back(3); }, held);        // not due by then: keeps its time
  clock.Schedule(1.5, [&] { order.push_back(0); });  // not held: on time
  world.SendApplicationPause(true);
  EXPECT_TRUE(clock.ApplicationPaused());
  // Four seconds pass the due times of both short held tasks, yet only the unheld one at 1.5 s may
  // run.
  StepSeconds(4);
  EXPECT_EQ(order, std::vector<int>{0});
  world.SendApplicationPause(false);
  StepSeconds(1.1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // The clock stands at about 5.1 s here and goes to 11.1 s, past the 10 s of the last held task,
  // which the pause did not move.
  StepSeconds(6);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// Turns each consent callback into a short string in the recorder, so one comparison checks which
// notifications came, in what order and with what main content.
struct ConsentTest : mediationtest::MediationTest {
  // The three delays add up to 0.7 s, so the 2 s that the tests step leave time for the form to
  // load, show and be answered.
  ConsentProfile Fast(std::string region, std::string answer = "AcceptAll") {
    ConsentProfile p;
    p.Region = std::move(region);
    p.Answer = std::move(answer);
    p.LoadLatency = 0.1f;
    p.ShowLatency = 0.1f;
    p.AnswerDelay = 0.5f;
    return p;
  }
  // The callbacks write to the fixture's recorder through this, and the payload of the additional
  // consent is left out of its entry.
  ConsentCallbacks Recording() {
    ConsentCallbacks cb;
    cb.onFormLoaded = [this](const ConsentPing& p) {
      recorder.Add(std::string("loaded:") + (p.gdprApplies ? "gdpr" : "no-gdpr"));
    };
    cb.onFormShown = [this] { recorder.Add("shown"); };
    cb.onLoadError = [this](const std::string& m) { recorder.Add("error:" + m); };
    cb.onIabConsent = [this](const IabConsent& c) { recorder.Add("iab:" + c.tcString); };
    cb.onNonIabConsent = [this](const NonIabConsent& c) {
      recorder.Add(std::string("noniab:") + (c.accepted ? "yes" : "no"));
    };
    cb.onAdditionalConsent = [this](const AdditionalConsent&) { recorder.Add("additional"); };
    cb.onCcpaConsent = [this](const CcpaConsent& c) { recorder.Add("ccpa:" + c.usPrivacyString); };
    return cb;
  }
};

// The consent string carries one digit per purpose, ten in all. Purposes that a custom answer does
// not list count as refused: true, false, true becomes 1010000000. Outside the EEA no form
// appears, and CCPA gets its own notification.
TEST_F(ConsentTest, RegionAndAnswerDecideTheNotifications) {
  struct Case {
    const char* region;
    const char* answer;
    std::vector<bool> custom;
    std::vector<std::string> seen;
    bool allAccepted;
  };
  const Case cases[] = {
      {"Other", "AcceptAll", {}, {"loaded:no-gdpr"}, false},
      {"EEA",
       "AcceptAll",
       {},
       {"loaded:gdpr", "shown", "iab:SIMTC1.1111111111", "noniab:yes", "additional"},
       true},
      {"EEA",
       "RejectAll",
       {},
       {"loaded:gdpr", "shown", "iab:SIMTC1.0000000000", "noniab:no", "additional"},
       false},
      {"EEA",
       "Custom",
       {true, false, true},
       {"loaded:gdpr", "shown", "iab:SIMTC1.1010000000", "noniab:no", "additional"},
       false},
      {"EEA", "NoAnswer", {}, {"loaded:gdpr", "shown"}, false},
      {"CCPA", "AcceptAll", {}, {"loaded:no-gdpr", "ccpa:1YNN"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.region) + " " + c.answer);
    // Answers outlive the SDK object. Without this the second EEA case would find the answer of
    // the first and skip the form.
    engine::PlayerPrefs::DeleteAll();
    ConsentProfile p = Fast(c.region, c.answer);
    p.PurposeConsents = c.custom;
    SimConsent sdk(clock, p);
    LifeToken token;
    sdk.AddListener(Recording(), token.Watch());
    recorder.Clear();
    sdk.Start("p-test-code");
    StepSeconds(2);
    EXPECT_EQ(recorder.Names(), c.seen);
    // This concerns the purposes of the consent form, so CCPA stays false even with AcceptAll.
    EXPECT_EQ(sdk.CurrentAnswer().AllPurposesAccepted(), c.allAccepted);
    // An unanswered form stays up. The std::string wrappers make these comparisons of text, not of
    // pointers.
    EXPECT_EQ(sdk.IsFormUp(),
              std::string(c.answer) == "NoAnswer" && c.region == std::string("EEA"));
  }
}

// The first object lives in its own block and is gone before the second is made, so what the
// second knows can come only from the stored answer.
TEST_F(ConsentTest, StoredAnswerSkipsTheFormAndReshowChangesIt) {
  ConsentProfile p = Fast("EEA");
  p.AnswerOnReshow = "RejectAll";
  {
    SimConsent first(clock, p);
    first.Start("p-test-code");
    StepSeconds(2);
    EXPECT_EQ(first.GetTCString(), "SIMTC1.1111111111");
  }
  SimConsent next(clock, p);  // the next start of the app
  LifeToken token;
  next.AddListener(Recording(), token.Watch());
  // Checked before Start: the stored answer is there as soon as the object is constructed.
  EXPECT_TRUE(next.CurrentAnswer().answered);
  engine::LogCapture cap;
  // Asking for the form too early only warns. The request is not remembered, as the lone
  // "loaded:gdpr" after Start shows.
  next.ForceShow();
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "before the service loads"));
  next.Start("p-test-code");
  StepSeconds(2);
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"loaded:gdpr"});
  recorder.Clear();
  // Once loaded, the form can be forced up in spite of the stored answer, and the reply now comes
  // from AnswerOnReshow.
  next.ForceShow();
  StepSeconds(2);
  EXPECT_EQ(recorder.Names(), (std::vector<std::string>{"shown", "iab:SIMTC1.0000000000",
                                                        "noniab:no", "additional"}));
  EXPECT_FALSE(next.CurrentAnswer().nonIabAccepted);
}

// FailedStarts counts attempts: with 2, the first and second Start report the error and the third
// loads. Half a second per attempt covers the 0.1 s load delay.
TEST_F(ConsentTest, FailedStartsAndBadCodesReportLoadErrors) {
  ConsentProfile p = Fast("Other");
  p.FailedStarts = 2;
  p.LoadErrorMessage = "offline";
  SimConsent sdk(clock, p);
  LifeToken token;
  sdk.AddListener(Recording(), token.Watch());
  for (int i = 0; i < 3; ++i) {
    sdk.Start("p-test-code");
    StepSeconds(0.5);
  }
  EXPECT_EQ(recorder.Names(),
            (std::vector<std::string>{"error:offline", "error:offline", "loaded:no-gdpr"}));

  recorder.Clear();
  SimConsent bad(clock, Fast("Other"));
  bad.AddListener(Recording(), token.Watch());
  engine::LogCapture cap;
  // A malformed code arrives as a load error through the listener, and the warnings must not
  // repeat the code in full.
  bad.Start("secret-publisher-code");
  StepSeconds(0.5);
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"error:Invalid publisher code"});
  EXPECT_FALSE(cap.Contains(engine::LogLevel::Warning, "secret-publisher-code"));
  // A listener whose token died is dropped, not called.
  auto gone = std::make_unique<LifeToken>();
  bad.AddListener(Recording(), gone->Watch());
  gone.reset();
  recorder.Clear();
  // Two listeners are registered, one with a dead token. A single "loaded" entry and a drop count
  // of 1 show that just the live one was called, and a valid code works after a refused one.
  bad.Start("p-test-code");
  StepSeconds(0.5);
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"loaded:no-gdpr"});
  EXPECT_EQ(bad.DroppedForDeadListener(), 1u);
}

// Reads the events file back line by line. A file that cannot be opened gives an empty list, the
// same as an empty file.
struct AnalyticsTest : mediationtest::MediationTest {
  std::vector<std::string> FileLines(const std::filesystem::path& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }
};

// An event keeps the consent state of the moment it was recorded, not of its delivery:
// "first_open" has null because no consent had been set, "app_start" has false. Until Initialize,
// events stay in the queue and no file is made.
TEST_F(AnalyticsTest, EventsBeforeInitialisationAreQueuedThenDelivered) {
  SimAnalytics sdk(clock, AnalyticsProfile{});
  sdk.DesignEvent("first_open");
  sdk.SetConsent(false);
  sdk.DesignEvent("app_start");
  StepSeconds(0.1);
  EXPECT_EQ(sdk.QueuedCount(), 2u);
  EXPECT_TRUE(sdk.EventLines().empty());
  EXPECT_FALSE(engine::FileExists(sdk.EventsFilePath()));
  sdk.AddPlatform(AnalyticsPlatform::Android);
  sdk.SetPlatformKeys(0, "test-game", "test-secret");
  sdk.Initialize();
  // Recorded after Initialize, so it is not marked as queued, though it still carries the consent
  // set earlier.
  sdk.DesignEvent("play_btn");
  auto events = sdk.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(sdk.QueuedCount(), 0u);
  struct Expect {
    const char* id;
    bool queued;
    Json consent;
  };
  const Expect expect[] = {
      {"first_open", true, nullptr}, {"app_start", true, false}, {"play_btn", false, false}};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i]["eventId"], expect[i].id);
    EXPECT_EQ(events[i]["queued"], expect[i].queued);
    EXPECT_EQ(events[i]["consent"], expect[i].consent);
    // Sequence numbers start at 1 and run on from the queued events to the direct one without a
    // gap.
    EXPECT_EQ(events[i]["seq"], i + 1);
  }
}

// Sends one event of each kind and compares the file with the lines held in memory, then looks at
// single fields of the parsed JSON.
TEST_F(AnalyticsTest, EveryEventIsOneJsonLineInTheDataFolder) {
  SimAnalytics sdk(clock, AnalyticsProfile{});
  sdk.Initialize();
  // Slots count from 1: number 2 is the middle of the three entries in "dimensions".
  sdk.SetCustomDimension(2, "prison");
  sdk.DesignEvent("interstitial_show_levelcomplete");
  sdk.ProgressionEvent(ProgressionStatus::Start, "day", 3);
  // A string as third argument is a second level, while the number in the call above is a score.
  // The same 3 therefore lands in "level2" here and in "score" there.
  sdk.ProgressionEvent(ProgressionStatus::Complete, "day", "3");
  sdk.ResourceEvent(ResourceFlow::Sink, "coins", 25.5f, "store", "rod");
  sdk.AdEvent(AdAction::Show, AdType::Video, "VelmarAd", "Cells");
  engine::LogCapture cap;
  sdk.DesignEvent("");  // refused with a warning
  // An amount that is not a number is refused like the empty id above, so neither event adds a
  // line and the file stays at five.
  sdk.ResourceEvent(ResourceFlow::Source, "coins", std::nanf(""), "x", "y");
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning, "event refused"), 2u);
  StepSeconds(kDt);  // written at the end of the frame

  auto lines = FileLines(engine::PersistentDataPath() / "analytics_events.jsonl");
  ASSERT_EQ(lines, sdk.EventLines());
  ASSERT_EQ(lines.size(), 5u);
  struct Field {
    size_t line;
    const char* key;
    Json value;
  };
  const Field fields[] = {
      {0, "category", "design"},
      {0, "eventId", "interstitial_show_levelcomplete"},
      {0, "dimensions", {"", "prison", ""}},
      {1, "category", "progression"},
      {1, "statusCode", 1},
      {1, "level1", "day"},
      {1, "score", 3},
      {2, "status", "Complete"},
      {2, "level2", "3"},
      {3, "category", "resource"},
      {3, "flowCode", 2},
      {3, "amount", 25.5},
      {3, "itemType", "store"},
      {3, "itemId", "rod"},
      {4, "category", "ad"},
      {4, "actionCode", 2},
      {4, "adTypeCode", 1},
      {4, "adSdkName", "VelmarAd"},
      {4, "placement", "Cells"},
  };
  // The index in each entry is the line in the file, counted from 0 in the order the events were
  // sent.
  for (const Field& f : fields) {
    SCOPED_TRACE(std::to_string(f.line) + " " + f.key);
    Json j = Json::parse(lines[f.line]);
    EXPECT_EQ(j[f.key], f.value);
  }
  EXPECT_FALSE(Json::parse(lines[2]).contains("score"));

  // A later run appends to the same file.
  {
    // No frame runs in this block, so the event has to reach the file by the time the object is
    // gone. Five earlier lines plus this one make six.
    SimAnalytics again(clock, AnalyticsProfile{});
    again.Initialize();
    again.DesignEvent("app_start");
  }
  EXPECT_EQ(FileLines(engine::PersistentDataPath() / "analytics_events.jsonl").size(), 6u);
}

TEST_F(AnalyticsTest, AFailedWriteIsAnErrorLineNotACrash) {
  // The data folder's place is taken by a file, so nothing can be created in it.
  ASSERT_TRUE(engine::WriteFileAtomic(data.path(), "not a folder"));
  // Creating and initialising the SDK must work even though its folder is unusable; the trouble
  // appears at the first write.
  SimAnalytics sdk(clock, AnalyticsProfile{});
  sdk.Initialize();
  engine::LogCapture cap;
  sdk.DesignEvent("app_start");
  EXPECT_FALSE(sdk.Flush());
  sdk.DesignEvent("app_pause");
  // Three frames run, yet the failures end at two, so a failed write is not tried again on every
  // frame. The log gets one error line for both, and the events stay readable in memory.
  StepSeconds(3 * kDt);
  EXPECT_EQ(cap.Count(engine::LogLevel::Error, "cannot write events"), 1u);
  EXPECT_EQ(sdk.WriteFailures(), 2u);
  EXPECT_EQ(sdk.EventLines().size(), 2u);
}

// Two requests differ only in their tokens, so a call for the dead one would add a second entry to
// the list. The answer is due at 0.5 s: nothing at 0.4 s, one entry at 0.6 s. The profile's 2
// arrives as Denied.
TEST_F(AnalyticsTest, TrackingAnswerArrivesOnlyWhileTheRequesterLives) {
  AnalyticsProfile p;
  p.TrackingAnswer = 2;
  p.TrackingLatency = 0.5f;
  SimAnalytics sdk(clock, p);
  LifeToken alive;
  auto gone = std::make_unique<LifeToken>();
  std::vector<TrackingStatus> answers;
  sdk.RequestTrackingAuthorization([&](TrackingStatus s) { answers.push_back(s); }, alive.Watch());
  sdk.RequestTrackingAuthorization([&](TrackingStatus s) { answers.push_back(s); }, gone->Watch());
  gone.reset();
  StepSeconds(0.4);
  EXPECT_TRUE(answers.empty());
  StepSeconds(0.2);
  EXPECT_EQ(answers, std::vector<TrackingStatus>{TrackingStatus::Denied});
}

// Loading without a warning means that the checks had no value to mend in a preset. The name
// inside each profile must also match the name it is loaded by.
TEST_F(ServicesTest, ShippedPresetsLoadCleanly) {
  auto names = AvailableAdProfiles();
  for (const char* expected : {"default", "no-fill", "flaky", "slow", "misbehaving", "eea"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    engine::LogCapture cap;
    auto p = LoadAdProfile(name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name, name);
    EXPECT_EQ(cap.Count(engine::LogLevel::Warning) + cap.Count(engine::LogLevel::Error), 0u);
  }
  EXPECT_EQ(LoadAdProfile("no-fill")->Direct.Rewarded.FillRate, 0);
  EXPECT_TRUE(LoadAdProfile("misbehaving")->Mediation.Misbehaviour.DuplicateRewardAndClose);
  // 14400 seconds are four hours.
  EXPECT_EQ(LoadAdProfile("default")->Direct.AppOpen.ExpirySeconds, 14400);
  EXPECT_FALSE(LoadAdProfile("manual")->Direct.Autoplay);
}

// Values under AllFormats go to every format first and a format's own section then overrides them
// field by field: Banner takes its own FillRate of 0.75 but keeps the shared LoadLatency of 2. The
// other network is untouched.
TEST_F(ServicesTest, ProfileTextIsCheckedFieldByField) {
  auto p = ParseAdProfile(R"({"Mediation":{"AllFormats":{"FillRate":0.25,"LoadLatency":2},
                                           "Banner":{"FillRate":0.75}}})",
                          "t");
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->Mediation.Interstitial.FillRate, 0.25f);
  EXPECT_FLOAT_EQ(p->Mediation.Banner.FillRate, 0.75f);
  EXPECT_FLOAT_EQ(p->Mediation.Banner.LoadLatency, 2);
  EXPECT_FLOAT_EQ(p->Direct.Interstitial.FillRate, 1);

  struct Case {
    const char* text;
    const char* warning;  // fragment of the line naming the field
    bool usable;
  };
  // A value of the right type but out of range is mended with a warning and the profile stays
  // usable; a wrong type or shape is an error and gives no profile. The shared LoadLatency of -1
  // is reported under AppOpen because it is checked after being copied to the formats. Eleven
  // purposes are one more than the consent string holds.
  const Case cases[] = {
      {R"({"Mediation":{"Rewarded":{"FillRate":3}}})", "Mediation.Rewarded.FillRate", true},
      {R"({"Direct":{"AllFormats":{"LoadLatency":-1}}})", "Direct.AppOpen.LoadLatency", true},
      {R"({"Direct":{"Mrec":{"ExpirySeconds":1e12}}})", "Direct.Mrec.ExpirySeconds", true},
      {R"({"Direct":{"Mrec":{"LoadOutcomes":["Fill","Bogus"]}}})", "unknown outcome 'Bogus'", true},
      {R"({"Direct":{"Mrec":{"FailureOutcome":"Fill"}}})", "Direct.Mrec.FailureOutcome", true},
      {R"({"Consent":{"Region":"Mars"}})", "Consent.Region", true},
      {R"({"Consent":{"PurposeConsents":[true,true,true,true,true,true,true,true,true,true,true]}})",
       "Consent.PurposeConsents", true},
      {R"({"Analytics":{"EventsFile":"../../etc/passwd"}})", "Analytics.EventsFile", true},
      {R"({"Analytics":{"TrackingAnswer":9}})", "Analytics.TrackingAnswer", true},
      {R"({"Mediation":{"Banner":{"FillRate":"high"}}})", "Mediation.Banner.FillRate", false},
      {R"({"Mediation":{"AllFormats":[]}})", "AllFormats", false},
      {"[1]", "not a JSON object", false},
      {"{", "not valid JSON", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    engine::LogCapture cap;
    auto r = ParseAdProfile(c.text, "t");
    EXPECT_EQ(r.has_value(), c.usable);
    EXPECT_TRUE(
        cap.Contains(c.usable ? engine::LogLevel::Warning : engine::LogLevel::Error, c.warning));
    if (r) {
      // Validation works on a copy of the mended profile, and a second pass must find nothing left
      // to change.
      AdProfile copy = *r;
      engine::LogCapture again;
      ValidateProfile(copy, "t");
      EXPECT_EQ(again.Count(engine::LogLevel::Warning), 0u);  // mended values stay mended
    }
  }
}

// A path, an empty name, a name with a space and a well-formed but unknown name end alike: no
// profile, and a warning that lists the known ones.
TEST_F(ServicesTest, ProfileNamesAreCheckedAndFallBackToDefault) {
  for (const char* bad : {"../VelmarGames/Zentabi/ZTSettings", "", "a b", "missing-profile"}) {
    SCOPED_TRACE(bad);
    engine::LogCapture cap;
    EXPECT_FALSE(LoadAdProfile(bad));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Warning, "known: default"));
  }
  engine::LogCapture cap;
  EXPECT_EQ(LoadAdProfileOrDefault("missing-profile").Name, "default");
  // With the assets folder pointing at the test's own data, even "default" cannot be found, and
  // the last resort is the profile built into the code. The fixture's destructor puts the path
  // back.
  engine::SetAssetsPath(data.root());  // no presets at all
  EXPECT_EQ(LoadAdProfileOrDefault("missing-profile").Name, "built-in");
}

// The fixture uninstalls any earlier set, which is why the first lookup is null. The services hand
// out the same objects that sims holds, not copies.
TEST_F(ServicesTest, SimulatedSdksAreInstalledAsASet) {
  EXPECT_EQ(SdkServices::Mediation(), nullptr);
  AdProfile profile = *LoadAdProfile("default");
  SimulatedSdks sims = MakeSimulatedSdks(clock, profile, 5);
  SdkServices::Install(sims.AsSet());
  EXPECT_EQ(SdkServices::Mediation(), sims.mediation.get());
  EXPECT_EQ(SdkServices::Direct(), sims.direct.get());
  EXPECT_EQ(SdkServices::Consent(), sims.consent.get());
  EXPECT_EQ(SdkServices::Analytics(), sims.analytics.get());
  EXPECT_EQ(sims.mediation->profile().NetworkName, "simnet-mediated");
  // Done while sims still exists: it ends with this body, before the fixture's destructor runs.
  SdkServices::Uninstall();
  EXPECT_EQ(SdkServices::Analytics(), nullptr);
  // Eight characters show the first four and the length; a text as short as five shows its length
  // alone.
  EXPECT_EQ(Redacted("3b7e21fa"), "3b7e...(8 chars)");
  EXPECT_EQ(Redacted("short"), "(5 chars)");
}

}  // namespace
