// Ads on screen: the simulated networks draw each ad as a UI panel. A person closes a
// full-screen ad with its button, which waits for the countdown (a rewarded ad may be skipped
// before, without its reward); banners and MRECs follow their show, hide and destroy calls; a
// panel outlives a scene load, and an ad whose panel is taken away ends with it.
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mediation/sdk/SimAdSurface.h"
#include "zentabi_fixture.h"

using namespace zentabitest;
using Sdk::SimAdPanel;
using VelmarGames::Zentabi::BannerPositions;
namespace ui = engine::ui;

namespace {

/// No simulated user: every full-screen ad waits for a click on its close button.
Sdk::AdProfile PersonProfile() {
  Sdk::AdProfile p = QuickProfile();
  p.Mediation.Autoplay = p.Direct.Autoplay = false;
  return p;
}

const char* Name(Networks n) {
  return n == Networks::ADMOB ? "ADMOB" : "MEDIATION";
}

SimAdPanel* PanelOf(const Rig& rig, Networks n) {
  return n == Networks::ADMOB ? rig.sims.direct->FullScreenPanel()
                              : rig.sims.mediation->FullScreenPanel();
}

/// Presses and releases a pointer on the centre of `button`, as a person's tap.
bool Tap(ui::UiEventSystem& events, engine::World& world, ui::Button* button) {
  ui::LayoutCanvases(world, events.screenSize());
  auto* rt = button->gameObject().GetComponent<ui::RectTransform>();
  engine::Vec2 at = rt->ScreenRect().center();
  bool down = events.PointerDown(1, at);
  bool up = events.PointerUp(1, at);
  return down && up;
}

/// The root canvas a panel is drawn on.
ui::Canvas* CanvasOf(engine::GameObject& panel) {
  engine::Transform* t = &panel.transform();
  while (t->parent())
    t = t->parent();
  return t->gameObject().GetComponent<ui::Canvas>();
}

class SurfacesTest : public ZentabiTest {
 protected:
  SurfacesTest() { placements[PlacementNames::AppOpen] = false; }  // no start-up ad in the way
};

TEST_F(SurfacesTest, InterstitialClosesByItsButtonOnlyOnceTheCountdownEnded) {
  for (Networks first : {Networks::MEDIATION, Networks::ADMOB}) {
    SCOPED_TRACE(Name(first));
    Settings().NetworkPriority = {first};
    OwnRig own;
    Rig& rig = own.rig;
    ui::UiEventSystem events(own.world);
    rig.StartReady(PersonProfile());
    ASSERT_TRUE(rig.StepUntil([&] { return rig.z->IsInterstitialAvailable(0); }, 5));
    int closes = 0;
    Zentabi::OnInterstitialAdClosedEvent.Subscribe([&] { ++closes; });
    rig.z->ShowInterstitial("LevelComplete", 0);
    ASSERT_TRUE(rig.StepUntil([&] { return PanelOf(rig, first) != nullptr; }, 2));
    SimAdPanel* panel = PanelOf(rig, first);

    const std::string network = first == Networks::ADMOB ? "simnet-direct" : "simnet-mediated";
    EXPECT_NE(panel->label()->text.find(network), std::string::npos) << panel->label()->text;
    EXPECT_NE(panel->label()->text.find("Interstitial"), std::string::npos);
    EXPECT_EQ(panel->countdownText()->text, "Ad ends in 3 s");

    ui::Button* close = panel->closeButton();
    EXPECT_FALSE(close->IsInteractable());
    EXPECT_TRUE(Tap(events, own.world, close)) << "the panel takes the tap from the game";
    rig.StepSeconds(1);
    EXPECT_FALSE(panel->closed());
    EXPECT_EQ(panel->countdownText()->text, "Ad ends in 2 s");

    // An MREC that comes up while the ad is on screen stays under it.
    placements[PlacementNames::MediumRectangle] = true;
    rig.z->ShowMRECBanner(0);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.z->IsMRECBannerShowing(); }, 2));
    ui::Canvas* canvas = CanvasOf(panel->gameObject());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(ui::Canvas::RootCanvases(own.world).back(), canvas) << "drawn above all else";

    // Past its end it waits for the person, however long.
    rig.StepSeconds(5);
    ASSERT_EQ(PanelOf(rig, first), panel);
    EXPECT_TRUE(close->IsInteractable());
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(rig.z->pauseBackgroundAds);

    Tap(events, own.world, close);
    rig.StepSeconds(0.1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(PanelOf(rig, first), nullptr) << "the panel goes with its ad";
    rig.StepSeconds(5);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(rig.z->pauseBackgroundAds);
    EXPECT_FALSE(first == Networks::ADMOB ? rig.sims.direct->IsFullScreenAdShowing()
                                          : rig.sims.mediation->IsFullScreenAdShowing());
  }
  world.MakeCurrent();
}

TEST_F(SurfacesTest, RewardedClosedBeforeItsCountdownEndsIsASkip) {
  struct Case {
    const char* name;
    double closeAfter;  // seconds after the panel appears; the countdown is 3
    int rewards;
  };
  const Case cases[] = {
      {"closed at once", 0, 0},
      {"closed a second before the end", 2, 0},
      {"closed after the end", 3.5, 1},
  };
  for (Networks first : {Networks::MEDIATION, Networks::ADMOB}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + Name(first));
      Settings().NetworkPriority = {first};
      OwnRig own;
      Rig& rig = own.rig;
      ui::UiEventSystem events(own.world);
      rig.StartReady(PersonProfile());
      ASSERT_TRUE(rig.StepUntil([&] { return rig.z->IsRewardedVideoAvailable(0); }, 5));
      int rewards = 0;
      Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] { ++rewards; });
      rig.z->ShowRewardedVideo("FreeCoins", 0);
      ASSERT_TRUE(rig.StepUntil([&] { return PanelOf(rig, first) != nullptr; }, 2));
      SimAdPanel* panel = PanelOf(rig, first);
      EXPECT_TRUE(panel->closeButton()->IsInteractable()) << "a rewarded ad may be skipped";
      rig.StepSeconds(c.closeAfter);
      EXPECT_EQ(panel->completed(), c.rewards > 0);
      Tap(events, own.world, panel->closeButton());
      rig.StepSeconds(5);
      EXPECT_EQ(rewards, c.rewards);
      EXPECT_EQ(PanelOf(rig, first), nullptr);
      // The close is handled either way: background ads back on, the next video asked for.
      EXPECT_FALSE(rig.z->pauseBackgroundAds);
      EXPECT_TRUE(rig.z->IsRewardedVideoAvailable(0));
    }
  }
  world.MakeCurrent();
}

TEST_F(SurfacesTest, ViewPanelsFollowShowHideAndDestroyAtTheirPosition) {
  struct Case {
    const char* name;
    Networks network;
    AdFormat format;
    BannerPositions banner;
    MRECPositions mrec;
    engine::Vec2 anchor;
  };
  const Case cases[] = {
      {"banner at the bottom",
       Networks::MEDIATION,
       AdFormat::Banner,
       BannerPositions::BOTTOM,
       MRECPositions::CENTER,
       {0.5f, 0}},
      {"banner at the top",
       Networks::MEDIATION,
       AdFormat::Banner,
       BannerPositions::TOP,
       MRECPositions::CENTER,
       {0.5f, 1}},
      {"MREC in the centre (direct)",
       Networks::ADMOB,
       AdFormat::Mrec,
       BannerPositions::TOP,
       MRECPositions::CENTER,
       {0.5f, 0.5f}},
      {"MREC top left (mediated)",
       Networks::MEDIATION,
       AdFormat::Mrec,
       BannerPositions::TOP,
       MRECPositions::TOPLEFT,
       {0, 1}},
  };
  placements[PlacementNames::Banner] = true;
  placements[PlacementNames::MediumRectangle] = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().NetworkPriority = {c.network};
    Settings().BannerPosition = c.banner;
    Settings().MRECPosition = c.mrec;
    OwnRig own;
    Rig& rig = own.rig;
    rig.StartReady(PersonProfile());
    rig.StepSeconds(0.1);  // AdMob takes its MREC position at the update after its start
    Zentabi* z = rig.z;
    const bool banner = c.format == AdFormat::Banner;
    auto panel = [&]() -> engine::GameObject* {
      if (c.network == Networks::ADMOB)
        return rig.sims.direct->ViewPanel(rig.AdMob()->mrecBannerAd);
      auto* a = rig.AppLovin();
      return rig.sims.mediation->ViewPanel(c.format, banner ? a->BannerAdUnitId : a->MRECAdUnitId);
    };
    auto show = [&] { banner ? z->ShowBanner(0) : z->ShowMRECBanner(0); };
    auto showing = [&] { return banner ? z->IsBannerShowing() : z->IsMRECBannerShowing(); };
    if (banner) z->RequestBanner(0);  // a loaded banner shows itself
    if (!banner && c.network == Networks::MEDIATION) {
      ASSERT_TRUE(rig.StepUntil([&] { return z->IsMRECBannerAvailable(0); }, 5));
    }
    if (!banner) show();
    ASSERT_TRUE(rig.StepUntil([&] { return showing(); }, 5));
    rig.StepSeconds(0.1);
    ASSERT_NE(panel(), nullptr);
    engine::Handle<engine::GameObject> kept(panel());
    EXPECT_TRUE(kept->activeInHierarchy());
    auto* rt = kept->GetComponent<ui::RectTransform>();
    EXPECT_EQ(rt->anchorMin, c.anchor);
    EXPECT_EQ(rt->anchorMax, c.anchor);
    EXPECT_NE(kept->GetComponentInChildren<ui::Text>()->text.find(banner ? "Banner" : "Mrec"),
              std::string::npos);

    banner ? z->HideBanner() : z->HideMRECBanner();
    rig.StepSeconds(0.1);
    EXPECT_FALSE(kept->activeSelf());
    show();
    ASSERT_TRUE(rig.StepUntil([&] { return showing(); }, 5));
    EXPECT_TRUE(kept->activeSelf());

    banner ? z->DestroyBanner() : z->DestroyMRECBanner();
    rig.StepSeconds(0.1);
    EXPECT_FALSE(kept.IsAlive());
  }
  world.MakeCurrent();
}

TEST_F(SurfacesTest, PanelsOutliveSceneLoadsAndAnAdEndsWithItsPanel) {
  world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
  Settings().NetworkPriority = {Networks::ADMOB};
  ui::UiEventSystem events(world);
  StartReady(PersonProfile());
  ASSERT_TRUE(StepUntil([&] { return z->IsRewardedVideoAvailable(0); }, 5));
  int rewards = 0, closes = 0;
  Zentabi::OnRewardedVideoCompleteEvent.Subscribe([&] { ++rewards; });
  // After the show, which puts the facade's own handlers in place of earlier ones.
  auto countCloses = [&] { AdMob()->OnRewardedCloseEvent.Subscribe([&] { ++closes; }); };

  // An ad on screen stays up through a scene load (the splash leaves under its app-open ad).
  z->ShowRewardedVideo("FreeCoins", 0);
  countCloses();
  ASSERT_TRUE(StepUntil([&] { return sims.direct->FullScreenPanel() != nullptr; }, 2));
  engine::Handle<SimAdPanel> panel(sims.direct->FullScreenPanel());
  world.LoadScene("MainMenu");
  StepSeconds(0.5);
  ASSERT_TRUE(panel.IsAlive());
  EXPECT_FALSE(panel->closed());
  Tap(events, world, panel->closeButton());
  StepSeconds(0.5);
  EXPECT_FALSE(panel.IsAlive());
  EXPECT_EQ(closes, 1);

  // Taken away from outside (its canvas destroyed), the ad ends once, unpaid before its end.
  ASSERT_TRUE(StepUntil([&] { return z->IsRewardedVideoAvailable(0); }, 5));
  z->ShowRewardedVideo("FreeCoins", 0);
  countCloses();
  ASSERT_TRUE(StepUntil([&] { return sims.direct->FullScreenPanel() != nullptr; }, 2));
  world.Destroy(&CanvasOf(sims.direct->FullScreenPanel()->gameObject())->gameObject());
  StepSeconds(5);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(rewards, 0);
  EXPECT_FALSE(sims.direct->IsFullScreenAdShowing());
  EXPECT_FALSE(z->pauseBackgroundAds);
  // The next ad gets a canvas of its own again.
  ASSERT_TRUE(StepUntil([&] { return z->IsRewardedVideoAvailable(0); }, 5));
  z->ShowRewardedVideo("FreeCoins", 0);
  ASSERT_TRUE(StepUntil([&] { return sims.direct->FullScreenPanel() != nullptr; }, 2));
  EXPECT_NE(CanvasOf(sims.direct->FullScreenPanel()->gameObject()), nullptr);
}

}  // namespace
