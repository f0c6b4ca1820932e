// Toasts and the rating dialog, built from their shipped templates; design events are read from
// the simulated analytics service behind a started mediation package.
#include <engine/application.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefs.h>
#include <engine/tween.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/settings/PLXSettings.h"
#include "framework/ui/NotificationSystem.h"
#include "framework/ui/RateSystem.h"
#include "mediation/zentabi_fixture.h"
#include "support/session_fixture.h"

using engine::LogLevel;
using VelmarGames::Pellux::NotificationPosition;
using VelmarGames::Pellux::NotificationSystem;
using VelmarGames::Pellux::NotificationType;
using VelmarGames::Pellux::PLX_NotificationToast;
using VelmarGames::Pellux::PLX_RateDialog;
using VelmarGames::Pellux::RateSystem;
using VelmarGames::Shared::Platforms;
using VelmarGames::Shared::SharedUtils;
using VelmarGames::Zentabi::Zentabi;
using VelmarGames::Zentabi::ZTSettings;
namespace Sdk = VelmarGames::Zentabi::Sdk;

namespace {

// Drives the toast and the rating dialog through their static entry points in a simulated world,
// then reads back widgets, stored preferences, log lines, opened URLs and design events. UiTest
// supplies a scene with a canvas and clears the statics the two systems keep; RateTest adds an
// initialized mediation package whose simulated analytics collects the events. Nothing moves until
// a test steps the world, so time passes only as the test asks. The statics outlive a test, which
// is why the fixtures clean up both on entry and on exit.
constexpr float kDt = 1.0f / 60;

// Each scene names its canvas differently, so a test can tell from a toast's parent which scene it
// was attached to.
void CanvasScene(engine::World& w, const char* name) {
  engine::GameObject* root = w.CreateObject(name);
  root->AddComponent<engine::ui::Canvas>();
  root->AddComponent<engine::ui::RectTransform>();
}

class UiTest : public testsupport::SessionTest {
 protected:
  UiTest() {
    // These statics are shared by the whole process, so they are cleared before the scene is
    // loaded and a test never starts with a canvas or subscriber of an earlier one.
    NotificationSystem::_canvas.Reset();
    RateSystem::OnGoodRating.Clear();
    RateSystem::OnFeedbackSubmitted.Clear();
    engine::Application::ClearOpenedUrls();
    world.RegisterScene(
        "MainMenu", [](engine::World& w, const engine::Scene&) { CanvasScene(w, "MenuCanvas"); });
    world.RegisterScene(
        "GamePlay", [](engine::World& w, const engine::Scene&) { CanvasScene(w, "HudCanvas"); });
    world.LoadSceneNow("MainMenu");
  }
  // Clears again on the way out: the cached canvas belongs to this test's world, and a subscriber
  // may capture a test's local by reference, as the skip test's counter does.
  ~UiTest() override {
    NotificationSystem::_canvas.Reset();
    RateSystem::OnGoodRating.Clear();
    RateSystem::OnFeedbackSubmitted.Clear();
    engine::Application::ClearOpenedUrls();
  }
  // Runs whole frames until the target is reached. The small margin keeps rounding in the running
  // sum from adding a frame, so 1.5 seconds is 90 steps.
  void Seconds(double seconds) {
    for (double t = 0; t < seconds - 1e-6; t += kDt)
      world.Step(1, kDt);
  }
  // A missing toast or label reads as an empty string, so a comparison fails with a message
  // instead of dereferencing null.
  std::string ToastText() const {
    auto* t = PLX_NotificationToast::Instance();
    return t && t->notificationText ? t->notificationText->text : "";
  }

  // Initialized before the constructor body runs, so tweens are already driven when the first
  // scene loads.
  engine::TweenSystem tweens{world};
};

// ---------------------------------------------------------------- toasts

TEST_F(UiTest, ToastTakesItsKindsColourAndItsPlaceAtTheTopOrBottom) {
  struct Case {
    const char* name;
    NotificationType type;
    NotificationPosition position;
    // A pointer to member, so the panel is compared with the colour the toast itself holds and the
    // test doesn't repeat the template's values.
    engine::ui::Color PLX_NotificationToast::*color;
    float anchorY;
    float y;
  };
  // Bottom anchors at 0 and sits 100 up; top anchors at 1 and sits 150 down. The value 9 stands
  // for a position the switch of cases doesn't know, and is expected to land at the top.
  const Case cases[] = {
      {"info at the bottom", NotificationType::Info, NotificationPosition::Bottom,
       &PLX_NotificationToast::infoColor, 0, 100},
      {"warning at the top", NotificationType::Warning, NotificationPosition::Top,
       &PLX_NotificationToast::warningColor, 1, -150},
      {"error, unknown position", NotificationType::Error, static_cast<NotificationPosition>(9),
       &PLX_NotificationToast::errorColor, 1, -150},
  };
  // No frame is stepped between cases, so each toast is requested while the last is still up. The
  // text, colour and place of the earlier one must not carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationSystem::ShowToast(c.name, c.type, c.position);
    PLX_NotificationToast* toast = PLX_NotificationToast::Instance();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->transform().parent(), &world.Find("MenuCanvas")->transform());
    EXPECT_EQ(ToastText(), c.name);
    EXPECT_EQ(toast->notificationPanel->color, (*toast).*c.color);
    EXPECT_FLOAT_EQ(toast->rectTransform->anchorMin.y, c.anchorY);
    EXPECT_FLOAT_EQ(toast->rectTransform->anchoredPosition.y, c.y);
    EXPECT_TRUE(toast->isShowing());
  }
}

// On the test's clock the second toast comes at 1.5 s. It must still be up at 3.0 s, be going at
// 3.6 s, which is 2.1 s after the second call, and be invisible at 3.9 s. If the wait used scaled
// time, 3.6 s would count as only 0.036 s and the toast would stay.
TEST_F(UiTest, ASecondToastRestartsTheWaitOnRealTime) {
  world.SetTimeScale(0.01f);  // a paused game: the toast still goes on time
  NotificationSystem::ShowToast("first");
  Seconds(1.5);
  NotificationSystem::ShowToast("second");
  EXPECT_EQ(ToastText(), "second");
  Seconds(1.5);
  PLX_NotificationToast* toast = PLX_NotificationToast::Instance();
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isShowing()) << "2 s after the first, but only 1.5 s after the second";
  EXPECT_FLOAT_EQ(toast->animator->alpha, 1);
  Seconds(0.6);
  EXPECT_FALSE(toast->isShowing());
  // The showing flag drops before the fade has finished, so alpha is checked only after a further
  // 0.3 s.
  Seconds(0.3);
  EXPECT_FLOAT_EQ(toast->animator->alpha, 0);
}

TEST_F(UiTest, ToastFindsACanvasAgainAfterASceneChange) {
  NotificationSystem::ShowToast("in the menu");
  ASSERT_NE(PLX_NotificationToast::Instance(), nullptr);
  // Loading the scene takes the menu canvas away, which leaves the cached handle with nothing live
  // to point at. The next toast has to look up a canvas again.
  world.LoadSceneNow("GamePlay");
  world.Step(1, kDt);
  EXPECT_EQ(world.Find("MenuCanvas"), nullptr) << "the menu's canvas is not kept alive";
  NotificationSystem::ShowToast("in the game");
  PLX_NotificationToast* toast = PLX_NotificationToast::Instance();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->transform().parent(), &world.Find("HudCanvas")->transform());
  EXPECT_EQ(ToastText(), "in the game");
  // The new canvas must also replace the old one in the cache, not just serve this one toast.
  EXPECT_EQ(NotificationSystem::_canvas.Get(),
            world.Find("HudCanvas")->GetComponent<engine::ui::Canvas>());
}

TEST_F(UiTest, MissingTemplateOrCanvasIsAnErrorAndNoToast) {
  {
    SCOPED_TRACE("no template");
    // An empty directory makes the template lookups fail without touching the real assets.
    testsupport::TempDir empty;
    const auto previous = engine::AssetsPath();
    engine::SetAssetsPath(empty.path());
    engine::LogCapture cap;
    NotificationSystem::ShowToast("lost");
    RateSystem::ShowRatePopup();
    // The assets path is global, so it goes back before the second block, which needs the
    // templates to be there for the missing canvas to be the only fault.
    engine::SetAssetsPath(previous);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, NotificationSystem::kTemplatePath));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Rate-Dialog (Landscape)"));
    EXPECT_EQ(PLX_NotificationToast::Instance(), nullptr);
    EXPECT_EQ(PLX_RateDialog::Instance(), nullptr);
  }
  {
    SCOPED_TRACE("no canvas");
    // Both sources of a canvas are removed: the live object a search would find and the handle
    // kept from earlier toasts.
    world.DestroyImmediate(world.Find("MenuCanvas"));
    NotificationSystem::_canvas.Reset();
    engine::LogCapture cap;
    NotificationSystem::ShowToast("nowhere");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no active canvas"));
    EXPECT_EQ(PLX_NotificationToast::Instance(), nullptr);
  }
}

// ---------------------------------------------------------------- rating dialog

class RateTest : public UiTest {
 protected:
  // The order matters: leftovers of an earlier test go first, then settings, queries and simulated
  // services are put in place, and only then is the package initialized, since it works with what
  // is installed by that time.
  RateTest() {
    Zentabi::ClearStaticEvents();
    ZTSettings::Unload();
    PLXSettings::InstallMediationQueries();
    PLXSettings::Instance().EnableAdvertisements = true;
    PLXSettings::Instance().AdPlacement = {
        PLXSettings::AdPlacements(false, VelmarGames::Shared::PlacementNames::AppOpen)};
    // The id contains a space, an ampersand and an equals sign so that the store page test can see
    // each of them escaped.
    PLXSettings::Instance().ProjectData_Google =
        PLXSettings::ProjectInfo("Prison Escape", {}, {}, "com.example.prison escape&x=1");
    sims = Sdk::MakeSimulatedSdks(clock, zentabitest::QuickProfile(), 9);
    Sdk::SdkServices::Install(sims.AsSet());
    auto* z = world.CreateObject("Zentabi")->AddComponent<Zentabi>();
    z->Initialize(std::nullopt, std::nullopt);
    // Start-up takes several frames. The loop stops as soon as it is done and gives up after 600
    // steps, ten simulated seconds.
    for (int i = 0; i < 600 && !z->IsInitialized(); ++i)
      world.Step(1, kDt);
    // A time-out is recorded as a failure here, but the test body still runs, because a
    // constructor can't use the fatal form.
    EXPECT_TRUE(z->IsInitialized());
  }
  // This body runs before the members are destroyed, so the services are uninstalled while the
  // simulated SDKs behind them still exist.
  ~RateTest() override {
    Sdk::SdkServices::Uninstall();
    Zentabi::ClearStaticEvents();
    ZTSettings::SetFrameworkQueries({});
    ZTSettings::Unload();
  }

  /// The rating dialog's design events since the last call, in order.
  std::vector<std::string> Events() {
    // One frame passes first, so that events sent on the next update are included.
    world.Step(1, kDt);
    std::vector<std::string> out;
    const auto& all = sims.analytics->Events();
    for (size_t i = seen_; i < all.size(); ++i) {
      std::string id = all[i].value("eventId", "");
      if (all[i].value("category", "") == "design" &&
          (id.starts_with("rateus_") || id.starts_with("feedback_")))
        out.push_back(id);
    }
    // The cursor moves past the filtered-out events too. A bare call to Events() therefore
    // discards all that has happened so far, which tests use to narrow the next comparison.
    seen_ = all.size();
    return out;
  }
  // Returns a value, so it can't use a fatal assertion; a test that goes on to use the pointer
  // asserts on it itself.
  PLX_RateDialog* Open() {
    RateSystem::ShowRatePopup();
    PLX_RateDialog* d = PLX_RateDialog::Instance();
    EXPECT_NE(d, nullptr);
    return d;
  }
  // Goes through the slider and the button as a player would, so the widget wiring is tested along
  // with the dialog. A click that isn't accepted fails the test.
  void Rate(PLX_RateDialog* d, float stars) {
    d->ratingSlider->SetValue(stars);
    EXPECT_TRUE(d->submitratingButton->Click());
  }
  // Looks at the object's own flag and not its parents', so background and panels have to be
  // checked separately. An empty handle counts as inactive.
  static bool Active(const engine::Handle<engine::GameObject>& o) { return o && o->activeSelf(); }

  // Declared before the SDKs that are built on it, so it is destroyed after them.
  Sdk::SdkClock clock{world};
  Sdk::SimulatedSdks sims;
  size_t seen_ = 0;
};

TEST_F(RateTest, ShippedTemplatesBuildCleanlyInBothOrientations) {
  using VelmarGames::Shared::Orientation;
  for (Orientation o : {Orientation::Landscape, Orientation::Portrait}) {
    SCOPED_TRACE(static_cast<int>(o));
    SharedUtils::GameOrientation = o;
    // Capturing starts before the dialog is built, so a single warning or error while either
    // template loads fails the case.
    engine::LogCapture cap;
    PLX_RateDialog* d = Open();
    NotificationSystem::ShowToast("hello");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Warning) + cap.Count(LogLevel::Error), 0u);
    EXPECT_TRUE(d->ratingPanel && d->bgPanel && d->feedbackPanel && d->loaderObject);
    EXPECT_TRUE(d->ratingSlider && d->defaultStar && d->filledStar && d->reviewInputField);
    EXPECT_TRUE(d->submitratingButton && d->closeRateButton && d->submitFeedbackButton &&
                d->skipFeedbackButton && d->closeFeedbackButton);
    EXPECT_EQ(d->starImages.size(), 5u);
    PLX_NotificationToast* toast = PLX_NotificationToast::Instance();
    ASSERT_NE(toast, nullptr);
    EXPECT_NE(toast->infoColor, toast->errorColor) << "the template's colours were read";
    // An existing dialog is reused by the next popup, so both objects are destroyed to make the
    // second orientation build from its own template.
    world.DestroyImmediate(&d->gameObject());
    world.DestroyImmediate(&toast->gameObject());
  }
}

TEST_F(RateTest, FiveStarsThanksStoresAndOpensTheEscapedStorePage) {
  PLX_RateDialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Events(), std::vector<std::string>{"rateus_open"});
  EXPECT_TRUE(Active(d->bgPanel) && Active(d->ratingPanel));
  EXPECT_FALSE(Active(d->feedbackPanel) || Active(d->loaderObject));

  Rate(d, 5);
  EXPECT_EQ(ToastText(), "Thank you for your rating.");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Rating"), 5);
  // Closing reports both panels, even though the feedback form was never opened here, and the
  // rating is reported after that.
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"rateus_close", "feedback_close", "rateus_submited"}));
  EXPECT_FALSE(Active(d->bgPanel) || Active(d->ratingPanel) || Active(d->feedbackPanel));
  // The space becomes %20, the ampersand %26 and the equals sign %3D, so the id can't spill into
  // further query parameters.
  EXPECT_EQ(
      engine::Application::OpenedUrls(),
      std::vector<std::string>{
          "https://play.google.com/store/apps/details?id=com.example.prison%20escape%26x%3D1"});
}

TEST_F(RateTest, LowRatingAsksForFeedbackWhoseTextIsNeverLogged) {
  PLX_RateDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // Drops the opening event, so the next list starts with what the rating causes.
  Events();
  Rate(d, 2);
  EXPECT_TRUE(Active(d->feedbackPanel) && Active(d->bgPanel));
  EXPECT_FALSE(Active(d->ratingPanel));
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"rateus_close", "feedback_open", "rateus_submited"}));
  EXPECT_FALSE(d->submitFeedbackButton->Click()) << "disabled until something is typed";
  d->reviewInputField->SetText("the guards see through walls");
  EXPECT_TRUE(d->submitFeedbackButton->IsInteractable());
  // Clearing the text must disable the button again: its state follows each change and isn't
  // latched by the first character.
  d->reviewInputField->SetText("");
  EXPECT_FALSE(d->submitFeedbackButton->IsInteractable());
  d->reviewInputField->SetText("the guards see through walls");

  engine::LogCapture cap;
  EXPECT_TRUE(d->submitFeedbackButton->Click());
  for (const auto& line : cap.Lines())
    EXPECT_EQ(line.text.find("guards"), std::string::npos) << line.text;
  // The log gives the length of the text, 28 for this sentence, in place of its words.
  EXPECT_TRUE(cap.Contains(LogLevel::Info, "Submitting Rating: 2 Feedback: (28 bytes)"));
  EXPECT_EQ(ToastText(), "Thank you for your feedback.");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Rating"), 2);
  EXPECT_TRUE(d->reviewInputField->text().empty());
  EXPECT_TRUE(engine::Application::OpenedUrls().empty()) << "only a good rating opens the store";
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"feedback_submitted", "rateus_close", "feedback_close"}));

  // After a good rating in this run, the thanks are for the rating.
  Open();
  // The 4 is a good rating, and the 1 that follows takes the feedback path. The final toast still
  // thanks for the rating, so the earlier good one is remembered across openings.
  Rate(d, 4);
  Open();
  Rate(d, 1);
  d->reviewInputField->SetText("x");
  d->submitFeedbackButton->Click();
  EXPECT_EQ(ToastText(), "Thank you for your rating.");
}

TEST_F(RateTest, SkippingSubmitsOnlyARatingThatChanged) {
  struct Case {
    const char* name;
    int stored;
    bool submits;
  };
  // The player picks 3 in both cases. Against a stored 3 nothing is submitted; against a stored 5
  // the submit event fires once and the preference goes from 5 to 3.
  const Case cases[] = {{"same as stored: only closes", 3, false},
                        {"stored 5: the 3 is submitted", 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::PlayerPrefs::SetInt("Rating", c.stored);
    PLX_RateDialog* d = Open();
    ASSERT_NE(d, nullptr);
    Rate(d, 3);
    Events();
    int submitted = 0;
    // The previous pass subscribed a lambda holding a reference to its own counter, which is gone
    // by now, so it must be removed before anything fires.
    RateSystem::OnFeedbackSubmitted.Clear();
    RateSystem::OnFeedbackSubmitted.Subscribe([&] { ++submitted; });
    EXPECT_TRUE(d->skipFeedbackButton->Click());
    EXPECT_EQ(submitted, c.submits ? 1 : 0);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Rating"), 3);
    // The design events are the same in both cases: a rating submitted by skipping sends no
    // feedback_submitted.
    EXPECT_EQ(Events(), (std::vector<std::string>{"rateus_close", "feedback_close"}));
    EXPECT_FALSE(Active(d->bgPanel) || Active(d->feedbackPanel));
  }
}

TEST_F(RateTest, SliderRoundsHalvesToEvenAndFillsThatManyStars) {
  PLX_RateDialog* d = Open();
  ASSERT_NE(d, nullptr);
  struct Case {
    float value;
    int rating;
  };
  // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. The 9 is above the range
  // and is held to 5.
  for (const Case& c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{0.4f, 0}, Case{9, 5}}) {
    SCOPED_TRACE(c.value);
    // Called directly and not through the slider, so 9 reaches the method whatever limits the
    // widget has.
    d->SetRatingFromSlider(c.value);
    EXPECT_EQ(d->currentRating, c.rating);
    ASSERT_EQ(d->starImages.size(), 5u);
    // Star i is filled when i is below the rating: a rating of 2 fills stars 0 and 1 and leaves 2
    // to 4 in the default colour.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(d->starImages[i]->color, (i < c.rating ? d->filledStar : d->defaultStar)->color)
          << "star " << i;
  }
}

TEST_F(RateTest, UserIdIsMadeOnceAndTheFeedbackFormOpensDirectly) {
  // No rating popup came before, so this call has to create the dialog itself, and it must not
  // report rateus_open.
  RateSystem::ShowFeedbackPopup();
  PLX_RateDialog* d = PLX_RateDialog::Instance();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Events(), std::vector<std::string>{"feedback_open"});
  EXPECT_TRUE(d->skipRating);
  const std::string id = engine::PlayerPrefs::GetString("UserId");
  ASSERT_EQ(id.size(), 32u);
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // hold.
  EXPECT_TRUE(std::all_of(id.begin(), id.end(),
                          [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }));
  EXPECT_EQ(d->userId, id);
  // Opened directly, skipping only closes even when the rating differs.
  engine::PlayerPrefs::SetInt("Rating", 5);
  d->SkipFeedback();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("Rating"), 5);

  // A second popup must reuse both the dialog and the stored id; a new id would make the same
  // player look like another one.
  RateSystem::ShowRatePopup();
  EXPECT_EQ(PLX_RateDialog::Instance(), d);
  EXPECT_EQ(engine::PlayerPrefs::GetString("UserId"), id);
  EXPECT_NE(RateSystem::GenerateRandomUserId(), RateSystem::GenerateRandomUserId());
}

TEST_F(RateTest, StorePageFollowsThePlatformAndNeedsAnId) {
  struct Case {
    const char* name;
    Platforms platform;
    const char* appleId;
    std::vector<std::string> urls;
  };
  // An empty list means no page may open. The UDP case does have an id, so it is the platform
  // alone that stops it.
  const Case cases[] = {
      {"Apple uses the App Store id",
       Platforms::Apple,
       "123 456",
       {"itms-apps://itunes.apple.com/app/id123%20456"}},
      {"Apple without an id", Platforms::Apple, nullptr, {}},
      {"UDP has no page", Platforms::UDP, "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::ClearOpenedUrls();
    // The platform is held in two places. Both are set, so the result doesn't depend on which one
    // is read.
    PLXSettings::Instance().Platform = c.platform;
    SharedUtils::Platform = c.platform;
    // A null id is turned into nullopt by hand, because building a std::string from a null pointer
    // is undefined.
    PLXSettings::Instance().AppleID =
        c.appleId ? std::optional<std::string>(c.appleId) : std::nullopt;
    RateSystem::OpenStorePage();
    EXPECT_EQ(engine::Application::OpenedUrls(), c.urls);
  }
}

}  // namespace
