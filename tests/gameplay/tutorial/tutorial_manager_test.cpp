/*
 * Drives the tutorial manager from its first step to its end and checks the markers, hints,
 * objective text and save at each stage. The tests reach it through its own members or through the
 * hooks it installs in the shared GameLinks, which is how the humanoid controls talk to it. The
 * hooks exist only after the manager has been activated and stepped once, so each test does that
 * before using them. The last test replaces the direct calls with touch input and camera yaw in
 * the humanoid test yard.
 */
#include "humanoid/camera/CameraCore.h"
#include "humanoid/player/GameLinks.h"
#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/TestYard.h"
#include "tutorial_fixture.h"

namespace tutorialtest {
namespace {

using Zerezevo_Zezezo::Player::GameLinks;

// Runs the start once for each value of the saved flag. When the tutorial was already played, the
// start goes straight to the end: controls and next object shown, manager switched off, the
// level's own objective text back, and the save written.
TEST_F(TutorialDay, StartShowsTheFirstStepOrSkipsAFinishedTutorial) {
  struct Case {
    const char* name;
    bool istetorial;
    bool controlsShown, nextShown, managerActive, markerShown;
    const char* text;
    bool saved;
  };
  const Case cases[] = {
      {"tutorial to play", true, false, false, true, true, "Push the joystick", false},
      {"tutorial played", false, true, true, false, false, "Leave the cell", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save().istetorial = c.istetorial;
    // Clears what setup or the previous case left, so the file and the text below can come only
    // from this start.
    RemoveSaveFile();
    objectiveText->text.clear();
    Steps s = BuildTutorial();
    s.manager->gameObject().SetActive(true);
    world.Step(1, kDt);
    for (engine::GameObject* o : {s.joystick, s.touchpad, s.punch, s.sprint})
      EXPECT_EQ(o->activeSelf(), c.controlsShown) << o->name();
    EXPECT_EQ(s.next->activeSelf(), c.nextShown);
    EXPECT_EQ(s.manager->gameObject().activeSelf(), c.managerActive);
    EXPECT_EQ(s.markers[0]->activeSelf(), c.markerShown);
    EXPECT_EQ(s.hints[0]->activeSelf(), c.markerShown);
    // BuildTutorial creates markers and hints active, so a hidden one was hidden by the manager.
    EXPECT_FALSE(s.markers[1]->activeSelf());
    EXPECT_FALSE(s.hints[2]->activeSelf());
    EXPECT_EQ(objectiveText->text, c.text);
    EXPECT_EQ(SaveFileExists(), c.saved);
    EXPECT_EQ(save().istetorial, c.istetorial);  // a played tutorial stays played
    if (c.saved) {
      // The end happens once: asking again writes nothing.
      RemoveSaveFile();
      s.manager->ReturnObjectOn();
      s.manager->checkState();
      world.Step(2, kDt);
      EXPECT_FALSE(SaveFileExists());
    }
    // Takes this manager and its hooks away before the next case builds its own.
    world.DestroyImmediate(&s.manager->gameObject());
  }
}

TEST_F(TutorialDay, AnUnreachableObjectiveTextIsNamedInTheLog) {
  struct Case {
    const char* name;
    void (*breakIt)(TutorialDay&);
    const char* line;
  };
  // The order matters, since each case leaves its damage in place and breaks a link further out:
  // the text, then the level flow, then the session. The session goes last because the other cases
  // need it to reach their own link.
  const Case cases[] = {
      {"no objective text", [](TutorialDay& t) { t.gc->Interface.ObjectiveText.Reset(); },
       "PLX_GameManager.Instance.GC.Interface.ObjectiveText == null"},
      {"no level flow", [](TutorialDay& t) { t.gm().GC.Reset(); }, "PLX_GameController == null"},
      {"no session", [](TutorialDay&) { VelmarGames::Pellux::PLX_GameManager::DestroyInstance(); },
       "PLX_GameManager.Instance == null"},
  };
  // Started while everything is still intact, so the warnings come from OpenObects and not from
  // the start.
  Steps s = BuildTutorial();
  s.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt(*this);
    engine::LogCapture log;
    s.manager->OpenObects(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.line));
    EXPECT_TRUE(s.hints[1]->activeSelf());  // the hint shows all the same
  }
}

TEST_F(TutorialDay, TheHooksMoveOnlyOneStepForwardFromTheirOwnState) {
  Steps s = BuildTutorial();
  HoldingLevelManager(s.punch);
  s.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  GameLinks& l = GameLinks::Get();
  ASSERT_TRUE(l.getTutorialState && l.setTutorialState && l.checkState);
  EXPECT_EQ(l.getTutorialState(), 0);

  // The joystick step acted on: no step waits until its state moves on.
  l.deactivateCurrentTutorialObject();
  EXPECT_FALSE(s.markers[0]->activeSelf());
  // The hook reports -1 while a step that was acted on waits to move on.
  EXPECT_EQ(l.getTutorialState(), -1);

  struct Case {
    const char* name;
    int state, index;
    Tutorial_State expect;
    int expectIndex;
  };
  // Each row starts from the state the row before it left. From step 0 a request for 2 is refused,
  // 1 is taken, 1 again changes nothing, 2 is taken, and a late 1 cannot go back.
  const Case cases[] = {
      {"a skip ahead", 2, 2, Tutorial_State::Joystick, 0},
      {"the next step", 1, 1, Tutorial_State::TouchPad, 1},
      {"the same step again (a second routine)", 1, 1, Tutorial_State::TouchPad, 1},
      {"the touch pad step", 2, 2, Tutorial_State::PunchButton, 2},
      {"a late joystick routine", 1, 1, Tutorial_State::PunchButton, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // State and index are both requested before checkState, which then shows the step that was
    // reached.
    l.setTutorialState(c.state);
    l.setTetorialindex(c.index);
    l.checkState();
    EXPECT_EQ(s.manager->_Tutorial_State, c.expect);
    EXPECT_EQ(s.manager->Tetorialindex, c.expectIndex);
    EXPECT_TRUE(s.hints[static_cast<size_t>(c.expectIndex)]->activeSelf());
  }
  EXPECT_EQ(objectiveText->text, "Punch");
  EXPECT_TRUE(engine::IsTweening(*s.punch));
  // Reaching the last step does not end the tutorial; the manager stays on until the punch.
  EXPECT_TRUE(s.manager->gameObject().activeSelf());
}

// Here nothing follows the deactivation, as if the routine that should move the step on had died.
// The manager gives the step back by itself between 2.5 s and 4.5 s, so the player can try again.
TEST_F(TutorialDay, AStepWhoseRoutineWasLostWaitsForThePlayerAgain) {
  Steps s = BuildTutorial();
  s.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  GameLinks& l = GameLinks::Get();
  l.deactivateCurrentTutorialObject();
  StepFor(2.5f);
  EXPECT_EQ(l.getTutorialState(), -1);  // its own wait may still be running
  StepFor(2);
  EXPECT_EQ(l.getTutorialState(), 0);
  EXPECT_TRUE(s.markers[0]->activeSelf());
}

TEST_F(TutorialDay, TheHooksGoWithTheManagerThatInstalledThem) {
  Steps first = BuildTutorial();
  first.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  Steps second = BuildTutorial();
  second.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  // The second manager has replaced the first one's hooks, so destroying the first must leave them
  // alone.
  world.DestroyImmediate(&first.manager->gameObject());
  GameLinks& l = GameLinks::Get();
  ASSERT_TRUE(l.setTutorialState);  // still the second one's
  l.setTutorialState(1);
  EXPECT_EQ(second.manager->_Tutorial_State, Tutorial_State::TouchPad);
  world.DestroyImmediate(&second.manager->gameObject());
  // Emptied with their owner, so nobody can call into a destroyed manager.
  EXPECT_FALSE(l.getTutorialState);
  EXPECT_FALSE(l.checkState);
}

// The whole sequence as a player plays it, through the controls of the humanoid test yard.
TEST_F(TutorialDay, TheControlsWalkTheTutorialFromJoystickToCompleted) {
  Zerezevo_Zezezo::Player::RegisterHumanoidTestScene(world);
  // Additive loading keeps the session objects that the fixture has already created.
  ASSERT_TRUE(world.LoadSceneNow(Zerezevo_Zezezo::Player::kHumanoidTestYard,
                                 engine::LoadSceneMode::Additive));
  auto* controls = world.FindObjectOfType<Zerezevo_Zezezo::Player::ThirdPersonControls>();
  ASSERT_NE(controls, nullptr);
  // The test plays through the touch kit, so the controls have to read mobile input.
  controls->controls = GameplayControls::Mobile;
  engine::TouchKit& kit = engine::InputSystem::Of(world)->touch();
  world.Step(10, kDt);
  auto* cam = Zerezevo_Zezezo::Camera::CameraCore::Instance();
  ASSERT_NE(cam, nullptr);

  Steps s = BuildTutorial();
  HoldingLevelManager(s.punch);
  bool tutorialObjectActive = true;
  // The controls ask this hook before they react to the view, and the test answers through the
  // local flag.
  GameLinks::Get().istetorialobjectActive = [&] { return tutorialObjectActive; };
  s.manager->gameObject().SetActive(true);
  world.Step(1, kDt);
  ASSERT_EQ(s.manager->_Tutorial_State, Tutorial_State::Joystick);

  engine::LogCapture log;
  kit.SetAxisOverride("Joystick", engine::Vec2{0, 1});
  world.Step(3, kDt);
  // The marker hides at once, while the state moves on only after the wait.
  EXPECT_FALSE(s.markers[0]->activeSelf());
  kit.SetAxisOverride("Joystick", std::nullopt);
  StepFor(1);
  kit.SetAxisOverride("Joystick", engine::Vec2{0, 1});  // pushed again during the wait
  StepFor(0.5f);
  kit.SetAxisOverride("Joystick", std::nullopt);
  EXPECT_EQ(s.manager->_Tutorial_State, Tutorial_State::Joystick);
  // The steps since the first push add up to 3 + 60 + 30 + 66 = 159, about 2.65 s. Had the second
  // push restarted the wait, it would be only 96 steps or 1.6 s old and the state would still be
  // Joystick.
  StepFor(1.1f);  // 2.5 s after the first push
  EXPECT_EQ(s.manager->_Tutorial_State, Tutorial_State::TouchPad);
  EXPECT_EQ(s.manager->Tetorialindex, 1);
  EXPECT_TRUE(s.markers[1]->activeSelf());
  EXPECT_EQ(objectiveText->text, "Look around");
  StepFor(3);  // no second routine arrives late
  EXPECT_EQ(s.manager->_Tutorial_State, Tutorial_State::TouchPad);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "TetorialManager"), 0u);

  // The view turns far enough left only while the tutorial object is out.
  tutorialObjectActive = false;
  cam->cameraXAxis = -60;
  world.Step(2, kDt);
  EXPECT_EQ(s.manager->_Tutorial_State, Tutorial_State::TouchPad);
  // The yaw is still -60 from before, so the flag alone makes the difference.
  tutorialObjectActive = true;
  world.Step(2, kDt);
  EXPECT_EQ(s.manager->_Tutorial_State, Tutorial_State::PunchButton);
  EXPECT_EQ(s.manager->Tetorialindex, 2);
  EXPECT_TRUE(s.hints[2]->activeSelf());
  EXPECT_TRUE(engine::IsTweening(*s.punch));
  StepFor(0.25f);
  EXPECT_GT(s.punch->transform().localScale().x, 1.1f);  // pulsing towards 1.5

  kit.PressButton("Punch", true);
  world.Step(1, kDt);
  kit.PressButton("Punch", false);
  world.Step(2, kDt);
  EXPECT_TRUE(s.manager->IsOver());
  EXPECT_FALSE(s.manager->gameObject().activeSelf());
  EXPECT_FALSE(save().istetorial);
  EXPECT_TRUE(s.next->activeSelf());
  EXPECT_FALSE(s.hints[2]->activeSelf());
  // The pulse must not leave the button enlarged: the tween ends and the scale returns to 1.
  EXPECT_EQ(s.punch->transform().localScale(), (engine::Vec3{1, 1, 1}));
  EXPECT_FALSE(engine::IsTweening(*s.punch));
  EXPECT_EQ(objectiveText->text, "Leave the cell");
  // One past the last step, 2. The hook still answers although the manager is now inactive.
  EXPECT_EQ(GameLinks::Get().getTutorialState(), 3);
}

}  // namespace
}  // namespace tutorialtest
