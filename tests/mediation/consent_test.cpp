// Privacy consent and the tracking prompt: what is stored, when mediation may start, what the
// networks are told, re-showing the form, a service that never loads, and the region query.
#include <engine/log.h>
#include <engine/net.h>
#include <engine/prefs.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mediation/consent/ZT_AppTracking.h"
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/sdk/SimAnalytics.h"
#include "mediation/sdk/SimConsent.h"
#include "mediation/sdk/SimMediationNetwork.h"
#include "mediation_fixture.h"
#include "tools/backend/backend.h"

using namespace VelmarGames::Zentabi;
using engine::PlayerPrefs;

namespace {

using mediationtest::Sub;

// Plays the consent flow and the tracking prompt against simulated SDKs and checks what is stored,
// what is announced and what the networks hear. Install sets up the simulators from a profile,
// StartConsent creates the component and starts it, and stepping time lets the service load and
// the simulated user answer. The fixture's subscriptions write the component's static events into
// recorder in the order they are raised. Stored preferences carry over from one component to the
// next, which is how a test plays a second start of the app or prepares an earlier answer.
class PrivacyConsentTest : public mediationtest::MediationTest {
 protected:
  // The tracking popup's template is looked up under this path. One test later points it at an
  // empty folder.
  PrivacyConsentTest() { engine::SetAssetsPath(GAME_TEST_ASSETS_DIR); }

  // Has to run before StartConsent. A test that leaves it out gets the flow without a consent
  // service.
  void Install(const Sdk::ConsentProfile& consent, const Sdk::AnalyticsProfile& analytics = {}) {
    Sdk::AdProfile profile;
    profile.Consent = consent;
    profile.Analytics = analytics;
    sims = Sdk::MakeSimulatedSdks(clock, profile, 7);
    Sdk::SdkServices::Install(sims.AsSet());
  }
  ZT_PrivacyConsent* StartConsent() {
    engine::GameObject* o = world.CreateObject("Zentabi");
    auto* c = o->AddComponent<ZT_PrivacyConsent>();
    c->Initialize();
    return c;
  }
  // The consent flag the analytics SDK attaches to the next event.
  engine::json::Json AnalyticsConsent() {
    // The probe is made before the service is started, so Initialize has an event to deliver and
    // there is a last event to read. It carries whatever consent flag the flow has set by then.
    sims.analytics->DesignEvent("probe");
    sims.analytics->Initialize();
    return sims.analytics->Events().back()["consent"];
  }

  Sdk::SimulatedSdks sims;
  // Declared after sims because its handler reads sims: members are destroyed in reverse order, so
  // the subscription ends first.
  Sub<engine::Event<>, std::function<void()>> initialized{
      ZT_PrivacyConsent::OnInitialized, [this] {
        // The networks must already know the decision when mediation starts.
        auto* m = sims.mediation.get();
        // HasUserConsent returns an optional, and this tests whether it holds a value, not whether
        // that value is yes. A network told "no" therefore counts as told. Without installed
        // simulators the pointer is null and the entry reads untold.
        recorder.Add(m && m->HasUserConsent() ? "initialized(told)" : "initialized(untold)");
      }};
  Sub<engine::Event<>, std::function<void()>> paused{ZT_PrivacyConsent::OnPauseBackgroundAds,
                                                     [this] { recorder.Add("pause"); }};
  Sub<engine::Event<>, std::function<void()>> resumed{ZT_PrivacyConsent::OnResumeBackgroundAds,
                                                      [this] { recorder.Add("resume"); }};
};

TEST_F(PrivacyConsentTest, RegionAndAnswerDecideWhatIsStoredAndWhatTheNetworksAreTold) {
  struct Case {
    const char* name;
    std::string region;
    std::string answer;
    bool ccpaOptOut;
    // The number of times the service fails to load before it succeeds; -1 means that it never
    // loads.
    int failedStarts;
    int storedState;  // "ConsentState" after the flow
    bool started;     // OnInitialized raised within the run
    bool consent;     // told to the mediation SDK and analytics
    bool doNotSell;
    size_t resumes;  // background-ads resumes: one per answer or load error
  };
  // Two results are easily confused: storedState says that the flow was completed, consent says
  // that the user agreed. A rejection in the EEA stores 1 with consent false, and a service that
  // never loads stores 0 although mediation starts.
  const std::vector<Case> cases = {
      {"outside GDPR: no form", "Other", "AcceptAll", false, 0, 1, true, true, false, 0},
      {"CCPA, no opt-out", "CCPA", "AcceptAll", false, 0, 1, true, true, false, 1},
      {"CCPA opt-out", "CCPA", "AcceptAll", true, 0, 1, true, false, true, 1},
      {"EEA accepts all", "EEA", "AcceptAll", false, 0, 1, true, true, false, 3},
      // The flow is answered ("ConsentState" 1), yet the user did not agree.
      {"EEA rejects all", "EEA", "RejectAll", false, 0, 1, true, false, true, 3},
      {"EEA accepts some purposes", "EEA", "Custom", false, 0, 1, true, false, true, 3},
      {"EEA never answers", "EEA", "NoAnswer", false, 0, 0, false, false, true, 0},
      {"service loads on the second try", "Other", "AcceptAll", false, 1, 1, true, true, false, 1},
      // Given up after the retries: ads go on, without consent, and the flow stays unanswered.
      {"service never loads", "EEA", "AcceptAll", false, -1, 0, true, false, true, 3},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer stored by the row before would skip the form in this one.
    PlayerPrefs::DeleteAll();
    recorder.Clear();
    Sdk::ConsentProfile p;
    p.Region = c.region;
    p.Answer = c.answer;
    p.CcpaOptOut = c.ccpaOptOut;
    p.FailedStarts = c.failedStarts;
    // For the row that accepts some purposes, one of the three is refused, and that is enough for
    // the result to be no consent.
    p.PurposeConsents = {true, true, false};
    Install(p);
    engine::LogCapture log;
    ZT_PrivacyConsent* consent = StartConsent();
    // The default of -1 tells a missing key from a stored 0: starting the flow must write the 0
    // itself.
    EXPECT_EQ(PlayerPrefs::GetInt("ConsentState", -1), 0);
    // Long enough for the slowest row, in which the retries run out before the flow goes on.
    StepSeconds(20);

    EXPECT_EQ(PlayerPrefs::GetInt("ConsentState", -1), c.storedState);
    // Adding both counts shows that mediation was started no more than once. The check below then
    // requires that this one start came after the networks had been told.
    EXPECT_EQ(recorder.Count("initialized(told)") + recorder.Count("initialized(untold)"),
              c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(recorder.Count("initialized(told)"), 1u);
    }
    EXPECT_EQ(consent->HasUserConsent(), c.consent);
    // Comparing with a filled optional also fails when the network was told nothing. The row
    // without an answer therefore expects an explicit false, not an empty value.
    EXPECT_EQ(sims.mediation->HasUserConsent(), std::optional<bool>(c.consent));
    EXPECT_EQ(sims.mediation->DoNotSell(), std::optional<bool>(c.doNotSell));
    EXPECT_EQ(AnalyticsConsent(), engine::json::Json(c.consent));
    // The region comes from the service, so if it never loads the form is not reported as
    // required, even with EEA in the profile.
    EXPECT_EQ(consent->IsConsentRequired(), c.region == "EEA" && c.failedStarts >= 0);
    if (c.failedStarts < 0) {
      EXPECT_EQ(sims.consent->StartCount(), ZT_InMobiChoice::kStartAttempts);
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ads go on without consent"));
    }
    EXPECT_EQ(recorder.Count("resume"), c.resumes);
    EXPECT_EQ(recorder.Count("pause"), 0u);
    // The publisher code reaches the log only redacted.
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, ZTSettings::GetConsentPublisherCode()));
    // The component goes first, while the simulators it talks to still exist. They are then
    // uninstalled and released so that the next row starts with new ones.
    world.DestroyImmediate(&consent->gameObject());
    Sdk::SdkServices::Uninstall();
    sims = {};
  }
}

TEST_F(PrivacyConsentTest, EeaMediationWaitsForTheAnswer) {
  Sdk::ConsentProfile p;
  p.Region = "EEA";
  // The form stays open for 3 s. After 2 s it is up and unanswered, and after 5 s in total the
  // answer has arrived.
  p.AnswerDelay = 3;
  Install(p);
  StartConsent();
  StepSeconds(2);  // the form is up, unanswered
  EXPECT_TRUE(sims.consent->IsFormUp());
  EXPECT_EQ(recorder.Count("initialized(told)"), 0u);
  // The stored state stays 0 while the form is open, so an app closed at this point would have no
  // answer on record.
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentState"), 0);
  StepSeconds(3);
  EXPECT_EQ(recorder.Count("initialized(told)"), 1u);
}

TEST_F(PrivacyConsentTest, AStoredAnswerSkipsTheFormAndLaterChangesReachTheNetworks) {
  // First start: the user accepts everything.
  Sdk::ConsentProfile p;
  p.Region = "EEA";
  Install(p);
  ZT_PrivacyConsent* first = StartConsent();
  StepSeconds(5);
  ASSERT_EQ(recorder.Count("initialized(told)"), 1u);
  world.DestroyImmediate(&first->gameObject());
  Sdk::SdkServices::Uninstall();

  // Second start: the loaded notification starts mediation at once, without a form.
  recorder.Clear();
  // Set between the two starts: the second run begins with the stored acceptance, and the
  // rejection comes when the form is shown again.
  p.AnswerOnReshow = "RejectAll";
  Install(p);
  std::vector<bool> changes;
  // Subscribed before the second start so that the first notification is caught too. It is
  // declared after the list it fills and so is destroyed before it.
  Sub changed(ZT_PrivacyConsent::OnConsentChanged,
              std::function<void(const ConsentDecision&)>(
                  [&](const ConsentDecision& d) { changes.push_back(d.hasUserConsent); }));
  ZT_PrivacyConsent* second = StartConsent();
  // Stops 0.05 s after the service has loaded, early enough to show that the loaded notification
  // alone started mediation.
  StepSeconds(p.LoadLatency + 0.05);
  // Compares the whole record, so a pause or resume at this point would fail the test too.
  EXPECT_EQ(recorder.Names(), std::vector<std::string>{"initialized(told)"});
  EXPECT_FALSE(sims.consent->IsFormUp());
  EXPECT_EQ(sims.mediation->HasUserConsent(), std::optional<bool>(true));

  // The privacy button: background ads pause while the form is up, the new answer reaches the
  // networks, and mediation is not started again.
  second->ShowConsent();
  StepSeconds(3);
  EXPECT_EQ(recorder.Count("pause"), 1u);
  EXPECT_GE(recorder.Count("resume"), 1u);
  EXPECT_EQ(recorder.Count("initialized(told)"), 1u);
  // The first entry is the stored acceptance announced at the start, the second the rejection
  // given through the privacy button.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(sims.mediation->HasUserConsent(), std::optional<bool>(false));
  EXPECT_EQ(sims.mediation->DoNotSell(), std::optional<bool>(true));
  // Still 1 after a rejection, because the value records that the user answered and not what the
  // answer was.
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentState"), 1);
  ASSERT_TRUE(second->GetTCFString().has_value());
  // A rejection leaves a consent string with no purposes in it, not a missing string.
  EXPECT_EQ(*second->GetTCFString(), Sdk::SimConsent::EncodeTcString({}));
}

TEST_F(PrivacyConsentTest, AnsweredFlowInEeaStartsAtOnceButWithoutConsentUntilTheUserAgrees) {
  // "ConsentState" 1 from an earlier CCPA-only answer: mediation may start, but the service has
  // no GDPR answer yet, so nothing is consented until the form is answered.
  PlayerPrefs::SetInt("ConsentState", 1);
  Sdk::ConsentProfile p;
  p.Region = "EEA";
  p.AnswerDelay = 2;
  Install(p);
  ZT_PrivacyConsent* consent = StartConsent();
  StepSeconds(p.LoadLatency + 0.05);
  // One entry is recorded and it is not the untold one. Mediation has started, and the network
  // already holds an explicit no.
  EXPECT_EQ(recorder.Count("initialized(untold)"), 0u);
  EXPECT_EQ(recorder.entries.size(), 1u);
  EXPECT_FALSE(consent->HasUserConsent());
  EXPECT_EQ(sims.mediation->HasUserConsent(), std::optional<bool>(false));
  StepSeconds(3);
  EXPECT_TRUE(consent->HasUserConsent());
  EXPECT_EQ(sims.mediation->HasUserConsent(), std::optional<bool>(true));
  // The answer changed the consent flags but did not start mediation a second time.
  EXPECT_EQ(recorder.Count("initialized(told)") + recorder.Count("initialized(untold)"), 1u);
}

TEST_F(PrivacyConsentTest, StoredConsentStateIsReadSafely) {
  struct Case {
    const char* name;
    std::function<void()> store;
    int after;  // what Initialize leaves
    bool warned;
  };
  // The values 0 and 1 are kept. Anything else, such as 7 or a text, is replaced by 0 with a
  // warning, so the user counts as not having answered. A missing key also becomes 0, but
  // silently.
  const std::vector<Case> cases = {
      {"missing", [] {}, 0, false},
      {"zero", [] { PlayerPrefs::SetInt("ConsentState", 0); }, 0, false},
      {"one", [] { PlayerPrefs::SetInt("ConsentState", 1); }, 1, false},
      {"out of range", [] { PlayerPrefs::SetInt("ConsentState", 7); }, 0, true},
      {"not a number", [] { PlayerPrefs::SetString("ConsentState", "yes"); }, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::DeleteAll();
    c.store();
    // Has to exist before StartConsent, because the warning is logged while the component starts.
    engine::LogCapture log;
    ZT_PrivacyConsent* consent = StartConsent();  // no consent SDK installed
    EXPECT_EQ(PlayerPrefs::GetInt("ConsentState", -1), c.after);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "ConsentState"), c.warned);
    // Without a consent service the flow goes on at once, without consent.
    EXPECT_EQ(recorder.Count("initialized(untold)"), 1u);
    EXPECT_FALSE(consent->HasUserConsent());
    EXPECT_FALSE(consent->GetTCFString().has_value());
    // The recorder belongs to the fixture and outlives the row. Without this the next row would
    // count two starts.
    recorder.Clear();
    world.DestroyImmediate(&consent->gameObject());
  }
}

TEST_F(PrivacyConsentTest, ReshowBeforeTheServiceLoadsLeavesBackgroundAdsAlone) {
  Sdk::ConsentProfile p;
  // The service needs a full second to load and no time has passed when ShowConsent is called, so
  // there is no form to show yet.
  p.LoadLatency = 1;
  Install(p);
  ZT_PrivacyConsent* consent = StartConsent();
  engine::LogCapture log;
  consent->ShowConsent();
  // A pause here would have no form behind it, and so no answer to bring the ads back.
  EXPECT_EQ(recorder.Count("pause"), 0u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be shown"));
  // A second start is refused rather than adding a second consent service.
  consent->Initialize();
  StepSeconds(2);
  EXPECT_EQ(sims.consent->StartCount(), 1);
  EXPECT_EQ(recorder.Count("initialized(told)"), 1u);
}

TEST_F(PrivacyConsentTest, DestroyedConsentHearsNothingMore) {
  Sdk::ConsentProfile p;
  p.Region = "EEA";
  p.AnswerDelay = 2;
  Install(p);
  ZT_PrivacyConsent* consent = StartConsent();
  StepSeconds(0.5);
  // Half a second in, the answer is still outstanding. The five seconds after it would bring that
  // answer, and a component still subscribed would then raise its events.
  world.Destroy(&consent->gameObject());
  StepSeconds(5);
  EXPECT_EQ(recorder.entries.size(), 0u);
}

// ---------------------------------------------------------------- region query

TEST_F(PrivacyConsentTest, RegionAnswerIsRead) {
  struct Case {
    const char* body;
    EEARegionStatus region;
  };
  // A region is accepted only from a JSON true or false under this key. A missing key, null, text,
  // an array, broken JSON and an empty body all give Unknown, so a bad answer is never taken for
  // being outside the EEA.
  const std::vector<Case> cases = {
      {R"({"is_request_in_eea_or_unknown": true})", EEARegionStatus::InEEA},
      {R"({"is_request_in_eea_or_unknown": false})", EEARegionStatus::NotInEEA},
      {R"({})", EEARegionStatus::Unknown},
      {R"({"is_request_in_eea_or_unknown": null})", EEARegionStatus::Unknown},
      {R"({"is_request_in_eea_or_unknown": "yes"})", EEARegionStatus::Unknown},
      {R"([true])", EEARegionStatus::Unknown},
      {"<html>", EEARegionStatus::Unknown},
      {"", EEARegionStatus::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ZT_PrivacyConsent::ParseRegionAnswer(c.body), c.region);
  }
}

TEST_F(PrivacyConsentTest, RegionQueryAsksTheEndpointOnlyWhenStarted) {
  engine::NetSystem net(world);
  backend::ReferenceBackend server;
  ASSERT_TRUE(server.Start());
  server.SetFile("pubvendors", R"({"is_request_in_eea_or_unknown": true})");
  // The endpoint is static and would stay changed for later tests, so its value is kept here and
  // put back at the end.
  const std::string saved = ZT_PrivacyConsent::regionEndpoint;
  ZT_PrivacyConsent::regionEndpoint = server.Url(backend::Endpoint::Files) + "pubvendors";

  Sdk::ConsentProfile p;
  Install(p);
  ZT_PrivacyConsent* consent = StartConsent();
  StepSeconds(1);
  EXPECT_TRUE(server.Received(backend::Endpoint::Files).empty());  // nothing starts it

  struct Case {
    const char* name;
    backend::FaultMode fault;
    EEARegionStatus region;
  };
  const std::vector<Case> cases = {
      {"answered", backend::FaultMode::None, EEARegionStatus::InEEA},
      {"server error", backend::FaultMode::Fail, EEARegionStatus::Unknown},
      {"garbage", backend::FaultMode::Garbage, EEARegionStatus::Unknown},
      {"connection closed", backend::FaultMode::Close, EEARegionStatus::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault(backend::Endpoint::Files, {c.fault});
    // No row expects this value, so an Unknown afterwards must have been written by the query and
    // cannot be left over.
    consent->Region = EEARegionStatus::NotInEEA;
    auto id = consent->DetectRegionViaGoogleService();
    // The request runs over a real local connection, so the loop waits for network activity and
    // then steps the world to let the routine continue. With 500 turns of up to 10 ms it gives up
    // after about 5 s of waiting, and the check below reports a routine that is still running.
    for (int i = 0; i < 500 && consent->IsRoutineRunning(id); ++i) {
      net.WaitForActivity(std::chrono::milliseconds(10));
      world.Step(1, kDt);
    }
    EXPECT_FALSE(consent->IsRoutineRunning(id));
    EXPECT_EQ(consent->Region, c.region);
  }
  ZT_PrivacyConsent::regionEndpoint = saved;
}

// ---------------------------------------------------------------- tracking prompt

class AppTrackingTest : public PrivacyConsentTest {
 protected:
  ZT_AppTracking* NewTracking() {
    return world.CreateObject("Zentabi")->AddComponent<ZT_AppTracking>();
  }
  std::vector<int32_t> answers;
  // Declared after the list it writes to, so that the subscription ends before the list is
  // destroyed.
  Sub<engine::Event<int32_t>, std::function<void(int32_t)>> completed{
      ZT_AppTracking::OnAuthorizationRequestCompleted, [this](int32_t v) { answers.push_back(v); }};
};

TEST_F(AppTrackingTest, ThePromptStoresTheSystemsAnswer) {
  struct Case {
    const char* name;
    int32_t systemAnswer;
  };
  const std::vector<Case> cases = {
      {"not determined", 0}, {"authorized", 1}, {"denied", 2}, {"restricted", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::DeleteAll();
    answers.clear();
    Sdk::AnalyticsProfile a;
    a.TrackingAnswer = c.systemAnswer;
    Install({}, a);
    // The open popup changes the time scale, so each row sets it back to 1 before the next popup
    // is checked.
    world.SetTimeScale(1);
    ZT_AppTracking* tracking = NewTracking();
    tracking->Initialize();
    // An ASSERT, because the lines below use the popup.
    ASSERT_TRUE(tracking->IsPopupShown());
    EXPECT_FLOAT_EQ(world.time().timeScale, ZT_AppTracking::kPopupTimeScale);
    StepSeconds(1);
    EXPECT_TRUE(answers.empty());  // nothing is asked before the user reads the popup

    auto* button = tracking->Popup()->GetComponentInChildren<engine::ui::Button>();
    ASSERT_NE(button, nullptr);
    button->Click();
    // The click stores 0 at once, before the system has answered. If the app closes in between,
    // the next start finds that 0 and does not show the popup again, as the next test checks.
    EXPECT_EQ(PlayerPrefs::GetInt("app_tracking", -1), 0);  // asked, not answered yet
    StepSeconds(1);
    EXPECT_FALSE(tracking->IsPopupShown());
    EXPECT_EQ(answers, std::vector<int32_t>{c.systemAnswer});
    EXPECT_EQ(PlayerPrefs::GetInt("app_tracking", -1), c.systemAnswer);
    // The popup is gone by now and its button with it, so the pointer is cleared.
    button = nullptr;
    world.DestroyImmediate(&tracking->gameObject());
    Sdk::SdkServices::Uninstall();
  }
}

TEST_F(AppTrackingTest, AStoredAnswerSkipsThePrompt) {
  struct Case {
    const char* name;
    std::function<void()> store;
    bool popup;
    std::vector<int32_t> raised;
  };
  // Statuses run from 0 to 3. A stored one is announced again without a popup, and that includes
  // 0, which means asked but not answered. The value 9 is outside the range, so the user is
  // prompted as if nothing were stored, and nothing is announced yet.
  const std::vector<Case> cases = {
      {"denied before", [] { PlayerPrefs::SetInt("app_tracking", 2); }, false, {2}},
      {"asked, never answered", [] { PlayerPrefs::SetInt("app_tracking", 0); }, false, {0}},
      {"unreadable", [] { PlayerPrefs::SetInt("app_tracking", 9); }, true, {}},
  };
  Install({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerPrefs::DeleteAll();
    answers.clear();
    c.store();
    ZT_AppTracking* tracking = NewTracking();
    tracking->Initialize();
    EXPECT_EQ(tracking->IsPopupShown(), c.popup);
    EXPECT_EQ(answers, c.raised);
    world.DestroyImmediate(&tracking->gameObject());
  }
  // The last row leaves its popup unanswered, so the slowed time scale has to be undone here.
  world.SetTimeScale(1);
}

TEST_F(AppTrackingTest, AMissingPopupTemplateStillAsksTheSystem) {
  testsupport::TempDir emptyAssets;
  // Replaces the path set by the fixture. The folder is empty, so the template cannot be found.
  engine::SetAssetsPath(emptyAssets.path());
  Install({});
  engine::LogCapture log;
  ZT_AppTracking* tracking = NewTracking();
  tracking->Initialize();
  EXPECT_FALSE(tracking->IsPopupShown());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "PrePopup (Landscape)"));
  StepSeconds(1);
  // With no popup there is no button to wait for: the system is asked directly, and the default
  // profile answers 1, authorized.
  EXPECT_EQ(answers, std::vector<int32_t>{1});
  // A second answer from the system is ignored.
  tracking->OnAuthorizationAnswer(Sdk::TrackingStatus::Denied);
  EXPECT_EQ(answers, std::vector<int32_t>{1});
  EXPECT_EQ(PlayerPrefs::GetInt("app_tracking"), 1);
}

}  // namespace
