// The analytics adapter: what each operation sends under which name, "first_open" once per
// installation, events made before the start, consent and custom dimensions.
#include <engine/log.h>
#include <engine/prefs.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mediation/analytics/ZT_GameAnalytics.h"
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/sdk/SimAnalytics.h"
#include "mediation_fixture.h"

using namespace VelmarGames::Zentabi;
using engine::json::Json;

namespace {

// Checks which events the analytics adapter sends by reading them back from a simulated service.
// The constructor installs that service, a test creates an adapter and calls its operations, and
// Sent turns the recorded events into short strings that are compared as a list. Most tests start
// the adapter first, while one calls it before Initialize to see the events wait in the service.
// To look at a single call, a test notes the number of events before it and passes that number to
// Sent.
class GameAnalyticsTest : public mediationtest::MediationTest {
 protected:
  GameAnalyticsTest() {
    sdk = std::make_shared<Sdk::SimAnalytics>(clock, Sdk::AnalyticsProfile{});
    // The other three services stay null, so the adapter is tested with analytics alone.
    Sdk::SdkServices::Install({nullptr, nullptr, nullptr, sdk});
  }
  // Leaves Initialize to the caller, because some tests need to act before the start or to count
  // the start-up events.
  ZT_GameAnalytics* NewAdapter() {
    return world.CreateObject("Zentabi")->AddComponent<ZT_GameAnalytics>();
  }
  // The events after the start-up ones, in a compact form.
  std::vector<std::string> Sent(size_t from = 0) const {
    // The index decides what is included: 0 also lists the start-up events, while the count taken
    // before a call lists what that call added.
    std::vector<std::string> out;
    // This is a local copy, so the references taken in the loop stay valid.
    auto events = sdk->Events();
    for (size_t i = from; i < events.size(); ++i) {
      const Json& e = events[i];
      // An event whose category matches none of the branches below is left out of the result, so a
      // new category needs its own branch before a test can notice it.
      std::string cat = e["category"];
      if (cat == "design") {
        out.push_back("design " + e["eventId"].get<std::string>());
      } else if (cat == "progression") {
        std::string s =
            "progression " + e["status"].get<std::string>() + " " + e["level1"].get<std::string>();
        // Score and level2 are optional and are added when present, which shows how an index was
        // sent: a start with 3 gives "score 3", a completion gives level2 "3" with quotes because
        // it is text.
        if (e.contains("score")) s += " score " + std::to_string(e["score"].get<int>());
        if (e.contains("level2")) s += " level2 \"" + e["level2"].get<std::string>() + "\"";
        out.push_back(s);
      } else if (cat == "resource") {
        // std::to_string writes a float with six decimals, so an amount of 250 appears as
        // 250.000000 in the expected strings.
        out.push_back("resource " + e["flow"].get<std::string>() + " " +
                      e["currency"].get<std::string>() + " " +
                      std::to_string(e["amount"].get<float>()) + " " +
                      e["itemType"].get<std::string>() + " " + e["itemId"].get<std::string>());
      } else if (cat == "ad") {
        out.push_back("ad " + e["action"].get<std::string>() + " " +
                      e["adType"].get<std::string>() + " " + e["adSdkName"].get<std::string>() +
                      " " + e["placement"].get<std::string>());
      }
    }
    return out;
  }

  // The fixture holds its own reference, so the recorded events can still be read after the
  // adapter is destroyed or the services are uninstalled.
  std::shared_ptr<Sdk::SimAnalytics> sdk;
};

TEST_F(GameAnalyticsTest, FirstOpenIsSentOncePerInstallationBeforeAppStart) {
  ZT_GameAnalytics* first = NewAdapter();
  first->Initialize();
  first->Initialize();  // a second call sends nothing more
  EXPECT_EQ(Sent(), (std::vector<std::string>{"design first_open", "design app_start"}));
  // This stored value is what a later start looks at, and it outlives the adapter that is
  // destroyed next.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("first_open"), 1);
  world.DestroyImmediate(&first->gameObject());

  // The next start of the app.
  size_t before = sdk->Events().size();
  // The first start left two events, so reading begins at index 2 and finds app_start without
  // another first_open.
  NewAdapter()->Initialize();
  EXPECT_EQ(Sent(before), std::vector<std::string>{"design app_start"});
}

TEST_F(GameAnalyticsTest, OperationsMapToTheServicesEvents) {
  // The sent list must match exactly, in order and with nothing extra. The log line may be a
  // fragment, as "Value : 3" is.
  struct Case {
    const char* name;
    std::function<void(ZT_GameAnalytics&)> call;
    std::vector<std::string> sent;
    std::string logLine;
  };
  // The three generic progression operations go out as plain design events. Those without
  // "generic" in the name make real progression events, and of these the start passes its number
  // as a score while complete and fail pass it as text in level2.
  const std::vector<Case> cases = {
      {"design",
       [](auto& a) { a.GenericDesignEvent("play_btn"); },
       {"design play_btn"},
       "GameAnalytics: Design Event -> Event Name : play_btn"},
      {"generic progression start is a design event",
       [](auto& a) { a.GenericProgressionStart("level_3"); },
       {"design level_3"},
       "GameAnalytics: Progression Start Event -> Event Name : level_3"},
      {"generic progression complete",
       [](auto& a) { a.GenericProgressionComplete("day1"); },
       {"design day1"},
       "GameAnalytics: Progression Complete Event -> Event Name : day1"},
      {"generic progression fail",
       [](auto& a) { a.GenericProgressionFail("day1"); },
       {"design day1"},
       "GameAnalytics: Progression Fail Event -> Event Name : day1"},
      {"progression start carries a score",
       [](auto& a) { a.ProgressionStart("level", 3); },
       {"progression Start level score 3"},
       "GameAnalytics: Progression Event -> Event Name : level | Value : 3"},
      {"progression complete carries the index as text",
       [](auto& a) { a.ProgressionComplete("level", 3); },
       {"progression Complete level level2 \"3\""},
       "Value : 3"},
      {"progression fail",
       [](auto& a) { a.ProgressionFail("level", -1); },
       {"progression Fail level level2 \"-1\""},
       "Value : -1"},
      {"resource added",
       [](auto& a) { a.ResourceAddedEvent("coins", 250, "reward", "day_1"); },
       {"resource Source coins 250.000000 reward day_1"},
       "GameAnalytics: Resource Event -> Currency : coins | Amount : 250 | Resource Type : "
       "reward | Item Id : day_1"},
      {"resource spent",
       [](auto& a) { a.ResourceSpentEvent("gems", 2.5f, "shop", "rifle"); },
       {"resource Sink gems 2.500000 shop rifle"},
       "Amount : 2.5"},
      {"cross-promotion impression",
       [](auto& a) { a.VelmarAdDisplayed("Jail Break 2"); },
       {"ad Show Video VelmarAd Jail Break 2"},
       "GameAnalytics: VelmarAds Event -> App Name : Jail Break 2"},
      {"cross-promotion click",
       [](auto& a) { a.VelmarAdClicked("Jail Break 2"); },
       {"ad Clicked Video VelmarAd Jail Break 2"},
       "VelmarAds Event"},
  };
  ZT_GameAnalytics* a = NewAdapter();
  a->Initialize();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One adapter serves the whole table, so this count keeps the start-up events and the earlier
    // rows out of the comparison.
    size_t before = sdk->Events().size();
    engine::LogCapture log;
    c.call(*a);
    EXPECT_EQ(Sent(before), c.sent);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, c.logLine));
  }
}

TEST_F(GameAnalyticsTest, AdEventsSendDesignEventsOnly) {
  struct Case {
    const char* name;
    // The ad operations share this signature, so a member pointer lets one loop call them all.
    void (ZT_GameAnalytics::*op)(const std::string&, const std::string&);
    std::string type, placement;
    std::vector<std::string> sent;
    std::string logLine;
  };
  // The event name is built from format, type and placement. A "show" sends two events,
  // interstitial_show and interstitial_show_levelcomplete, while the other types send just the
  // longer one. An empty type sends nothing.
  const std::vector<Case> cases = {
      {"interstitial shown at level complete",
       &ZT_GameAnalytics::InterstitialEvent,
       "show",
       "levelcomplete",
       {"design interstitial_show", "design interstitial_show_levelcomplete"},
       "GameAnalytics: Ad Show Event -> Ad Network : mediation | Ad Type : Interstitial | Ad "
       "Placement : levelcomplete"},
      {"banner without fill",
       &ZT_GameAnalytics::BannerEvent,
       "fail",
       "generic",
       {"design banner_fail_generic"},
       "GameAnalytics: Ad FailedShow Event -> Ad Network : mediation | Ad Type : Banner | Ad "
       "Placement : generic"},
      {"app-open in the background",
       &ZT_GameAnalytics::AppOpenEvent,
       "fail",
       "background",
       {"design appopen_fail_background"},
       "Ad Type : AppOpen | Ad Placement : background"},
      {"MREC names its network in quotes",
       &ZT_GameAnalytics::MRECEvent,
       "show",
       "levelfail",
       {"design mrec_show", "design mrec_show_levelfail"},
       "GameAnalytics: Ad Show Event -> Ad Network : \"mediation\" | Ad Type : MREC | Ad "
       "Placement : levelfail"},
      {"rewarded video",
       &ZT_GameAnalytics::RewardedVideoEvent,
       "show",
       "revive",
       {"design rewardedvideo_show", "design rewardedvideo_show_revive"},
       "Ad Type : RewardedVideo | Ad Placement : revive"},
      {"any other type is logged as a load",
       &ZT_GameAnalytics::BannerEvent,
       "loaded",
       "generic",
       {"design banner_loaded_generic"},
       "GameAnalytics: Ad Loaded Event"},
      {"no event type", &ZT_GameAnalytics::BannerEvent, "", "generic", {}, ""},
  };
  ZT_GameAnalytics* a = NewAdapter();
  a->Initialize();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = sdk->Events().size();
    engine::LogCapture log;
    (a->*c.op)(c.type, c.placement);
    EXPECT_EQ(Sent(before), c.sent);
    // An empty log line marks the row without an event type. That row expects a warning, the
    // others an info line.
    if (c.logLine.empty())
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "without an event type"));
    else
      EXPECT_TRUE(log.Contains(engine::LogLevel::Info, c.logLine));
  }
}

TEST_F(GameAnalyticsTest, EventsBeforeTheStartAreDeliveredInOrder) {
  ZT_GameAnalytics* a = NewAdapter();
  a->GenericDesignEvent("app_focus");
  a->ProgressionStart("level", 1);
  // Before the start the service holds the events back: two are queued and none is recorded.
  EXPECT_TRUE(sdk->Events().empty());
  EXPECT_EQ(sdk->QueuedCount(), 2u);
  a->Initialize();
  // The waiting events come out first and in the order they were made, ahead of the start-up
  // events that Initialize adds.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"design app_focus", "progression Start level score 1",
                                              "design first_open", "design app_start"}));
  auto events = sdk->Events();
  // Index 0 is app_focus, made before the start. Index 3 is app_start, sent once the service was
  // running, so it is not marked as queued.
  EXPECT_TRUE(events[0]["queued"].get<bool>());
  EXPECT_FALSE(events[3]["queued"].get<bool>());
}

TEST_F(GameAnalyticsTest, ConsentAndDimensionsTravelWithTheEvents) {
  ZT_GameAnalytics* a = NewAdapter();
  a->Initialize();  // no consent component: no consent
  EXPECT_EQ(sdk->Events().back()["consent"], Json(false));

  ConsentDecision agreed;
  agreed.known = true;
  agreed.hasUserConsent = true;
  agreed.doNotSell = false;
  // Raising the static event directly stands in for a consent component, which this test does not
  // create. The adapter has to be subscribed by now, or the decision would be lost.
  ZT_PrivacyConsent::OnConsentChanged.Invoke(agreed);
  a->SetCustomDimension(1, "tutorial");
  a->GenericDesignEvent("shop_open");
  EXPECT_EQ(sdk->Events().back()["consent"], Json(true));
  // Slots count from 1 while the array counts from 0, so slot 1 is found at index 0.
  EXPECT_EQ(sdk->Events().back()["dimensions"][0], Json("tutorial"));

  engine::LogCapture log;
  // Zero and one past the last slot are the nearest invalid values on either side. Each of them
  // gives one warning.
  a->SetCustomDimension(0, "x");
  a->SetCustomDimension(Sdk::kCustomDimensionSlots + 1, "x");
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "custom dimension slot"), 2u);

  // A destroyed adapter no longer follows consent changes.
  world.DestroyImmediate(&a->gameObject());
  // The event is static and outlives the adapter, so a subscription left behind would point at a
  // destroyed component. Nothing else subscribes in this test, which is why no subscriber may
  // remain.
  EXPECT_FALSE(ZT_PrivacyConsent::OnConsentChanged.HasSubscribers());
}

TEST_F(GameAnalyticsTest, WithoutAnAnalyticsServiceEventsAreDroppedWithOneWarning) {
  // Removes the service that the constructor installed, before the adapter exists.
  Sdk::SdkServices::Uninstall();
  engine::LogCapture log;
  ZT_GameAnalytics* a = NewAdapter();
  a->Initialize();
  a->GenericDesignEvent("play_btn");
  a->BannerEvent("show", "generic");
  // The start and the two operations each have something to send, yet the warning appears once.
  // The adapter still counts as initialized, so callers need no special case for a missing
  // service.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no analytics service"), 1u);
  EXPECT_TRUE(a->IsInitialized());
}

}  // namespace
