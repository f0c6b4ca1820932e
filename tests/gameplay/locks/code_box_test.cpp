/*
 * Checks the three-digit boxes of the day-7 keypad, from single taps to the objective they
 * complete. Build makes a loaded level with ten boxes that share one key and one display, and Tap
 * feeds digits straight to their mouse handlers. The digit count and the pending clear are static
 * state in InputSystemChecker, so they are shared by the boxes and outlive one level's objects.
 * Delayed effects, the clear and the objective report, appear only after Run has moved the clock.
 */
#include <engine/camera.h>
#include <engine/prefab.h>

#include <array>
#include <string>
#include <vector>

#include "gameplay/locks/CodeLock.h"
#include "gameplay/locks/LockSystem.h"
#include "locks_fixture.h"

namespace {

using engine::LogLevel;
using engine::Vec3;
using lockstest::LockDayTest;

// The day-7 keypad: its object with a collider for the interaction ray, a row of ten number
// boxes two levels below it, the shared code display.
class CodeBoxTest : public LockDayTest {
 protected:
  CodeBoxTest() {
    world.RegisterScene("Day7", [](engine::World&, const engine::Scene&) {});
  }

  /// A fresh level each time, as a loaded day would be.
  void Build(int key = 472) {
    world.LoadSceneNow("Day7");
    StartDay(7);
    displayText = world.CreateObject("CodeDisplay")->AddComponent<engine::ui::Text>();
    keypadObject = world.CreateObject("CodeKeypad");
    keypadObject->AddComponent<engine::BoxCollider>();
    keypad = keypadObject->AddComponent<CodeInteractableObject>();
    engine::GameObject* row = world.CreateObject("Boxes", keypadObject);
    for (int d = 0; d < 10; ++d) {
      engine::GameObject* o = world.CreateObject("Box" + std::to_string(d), row);
      o->SetActive(false);  // fields first, as a layout would
      // Box d sits at x = d - 4.5, so 0 is at -4.5 and 9 at 4.5. With boxes 0.8 wide and 1 apart,
      // a ray along z can meet only one of them.
      o->transform().SetPosition({static_cast<float>(d) - 4.5f, 20, 10});
      auto* collider = o->AddComponent<engine::BoxCollider>();
      collider->SetSize({0.8f, 0.8f, 0.2f});
      auto* box = o->AddComponent<InputSystemLockedBoxed>();
      box->value = d;
      box->KEY = key;
      box->display = displayText;
      keypad->_colliders.push_back(collider);
      boxes[static_cast<size_t>(d)] = box;
      o->SetActive(true);
    }
    // Set before the first Step, so the keypad's first frame already finds its camera and box
    // colliders in place.
    keypad->LockedCamera = closeUp;
    Step();
  }
  // Skips the camera and the pointer ray, so it works whether or not the keypad has been used.
  // Pass digits only: the character minus '0' is the index into boxes.
  void Tap(const std::string& digits) {
    for (char c : digits)
      boxes[static_cast<size_t>(c - '0')]->OnMouseDown();
  }
  std::string Shown() const { return displayText->text; }
  // A right code shows doorClosed and hides doorOpen, so true means the way has been opened,
  // despite the field names.
  bool DoorsSwapped() const { return doorClosed->activeSelf() && !doorOpen->activeSelf(); }

  engine::ui::Text* displayText = nullptr;
  engine::GameObject* keypadObject = nullptr;
  CodeInteractableObject* keypad = nullptr;
  // Indexed by digit. The boxes belong to the world, and Build replaces the pointers for each new
  // level.
  std::array<InputSystemLockedBoxed*, 10> boxes{};
};

TEST_F(CodeBoxTest, CodesOfEveryLengthAreCheckedOnlyAtThreeDigits) {
  struct Case {
    const char* name;
    const char* taps;
    bool opens;
    const char* shownAtOnce;  // right after the taps
    const char* shownLater;   // once the wrong code's clear has run
    int countLater;
  };
  // The fourth tap is dropped in both long cases. "4721" has already opened at 472, while "1234"
  // fails at 123 and the 4 arrives with the clear still pending.
  const Case cases[] = {
      {"right", "472", true, "472", "472", 3},
      {"wrong in the last place", "473", false, "473", "", 0},
      {"too short", "47", false, "47", "47", 2},
      {"too long, right start", "4721", true, "472", "472", 3},
      {"too long, wrong start", "1234", false, "123", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each case because Reports is compared with 0 or 1 outright, so the objective
    // count has to start over along with the doors and digits.
    Build();
    ASSERT_FALSE(DoorsSwapped());
    Tap(c.taps);
    EXPECT_EQ(Shown(), c.shownAtOnce);
    // The colour is set by a check, and two digits never reach one, so "47" gets no colour test.
    const bool checked = std::string(c.shownAtOnce).size() == 3;
    if (checked) {
      const engine::ui::Color expected =
          c.opens ? engine::ui::Color{0, 1, 0, 1} : engine::ui::Color{1, 0, 0, 1};
      EXPECT_EQ(displayText->color, expected);
    }
    Run(0.6f);
    EXPECT_EQ(Shown(), c.shownLater);
    EXPECT_EQ(InputSystemChecker::InputCount, c.countLater);
    EXPECT_EQ(DoorsSwapped(), c.opens);
    EXPECT_EQ(keypad->enabled(), !c.opens);
    Run(1);
    EXPECT_EQ(Reports(), c.opens ? 1 : 0);
  }
}

// 0.2 s falls inside the wait and 0.2 + 0.4 = 0.6 s lies past it. The final 472 opens the doors,
// which shows that no digit from the ignored taps was kept.
TEST_F(CodeBoxTest, TapsDuringTheDelayedClearAreIgnored) {
  Build();
  Tap("473");
  ASSERT_TRUE(InputSystemChecker::IsClearPending());
  Run(0.2f);
  Tap("47");  // would make "47" + a stale count without the wait
  EXPECT_EQ(Shown(), "473");
  EXPECT_EQ(InputSystemChecker::InputCount, 3);
  Run(0.4f);
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(InputSystemChecker::InputCount, 0);
  Tap("472");
  EXPECT_TRUE(DoorsSwapped());
}

// The clear is a timed call of the box tapped last. If it were lost with that box, the count would
// stay at 3 and the other boxes would go on ignoring taps.
TEST_F(CodeBoxTest, AClearOwedByADisabledBoxRunsAtOnce) {
  Build();
  Tap("473");  // the box of 3 owns the clear
  boxes[3]->gameObject().SetActive(false);
  EXPECT_FALSE(InputSystemChecker::IsClearPending());
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(InputSystemChecker::InputCount, 0);
}

TEST_F(CodeBoxTest, ARightCodeOpensTheWayAndCompletesTheObjectiveOnce) {
  Build();
  keypad->Interact();
  ASSERT_TRUE(closeUp->activeSelf());
  Tap("472");
  EXPECT_FALSE(closeUp->activeSelf());
  EXPECT_FALSE(button->activeSelf());
  EXPECT_FALSE(keypad->CanTakeFocus());
  Run(0.5f);
  EXPECT_EQ(Reports(), 0);  // a second after the code
  Run(0.6f);
  EXPECT_EQ(Reports(), 1);
  Tap("472");
  // Calls the check directly as well, since a tap on a full display may be dropped before it gets
  // that far. Neither path may report a second time.
  boxes[2]->KeyCheck();
  Run(2);
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(Shown(), "472");
}

TEST_F(CodeBoxTest, BoxesTakePointerPressesThroughTheCloseUpOnly) {
  Build();
  // The close-up looks down +z at the box of 4 (x = -0.5).
  closeUp->transform().SetPosition({-0.5f, 20, 0});
  // Holds the button for one frame and releases it for the next, so each call is a separate press.
  auto press = [&] {
    input->SetMousePosition({640, 360});  // the middle of the default 1280 x 720 screen
    input->SetKey(engine::KeyCode::Mouse0, true);
    Step();
    input->SetKey(engine::KeyCode::Mouse0, false);
    Step();
  };
  press();
  EXPECT_EQ(InputSystemChecker::InputCount, 0) << "the boxes wait for the keypad to be used";
  keypad->Interact();
  // Gives the close-up a frame to take effect before the next press is aimed through it.
  Step();
  EXPECT_FALSE(keypadObject->GetComponent<engine::BoxCollider>()->enabled());
  press();
  EXPECT_EQ(Shown(), "4");
  EXPECT_EQ(InputSystemChecker::InputCount, 1);
}

// A count of 2 carried into the new level would make its first tap count as the third digit and
// trigger a check.
TEST_F(CodeBoxTest, TheCountStartsOverInEachLevel) {
  Build();
  Tap("47");
  ASSERT_EQ(InputSystemChecker::InputCount, 2);
  Build();
  EXPECT_EQ(InputSystemChecker::InputCount, 0);
}

TEST_F(CodeBoxTest, ABadCodeInLevelDataIsLoggedAndFallsBack) {
  struct Case {
    const char* name;
    const char* entry;
    const char* line;
    int key, digit;
  };
  const Case cases[] = {
      {"four digits", R"({"type": "InputSystemLockedBoxed", "KEY": 1234, "value": 1})",
       "KEY 1234 is not a code of 3 digits", InputSystemChecker::kDefaultKey, 1},
      {"two digits", R"({"type": "InputSystemLockedBoxed", "KEY": 47, "value": 2})",
       "KEY 47 is not a code of 3 digits", InputSystemChecker::kDefaultKey, 2},
      {"not a digit", R"({"type": "InputSystemLockedBoxed", "KEY": 123, "value": 12})",
       "value 12 is not a digit", 123, 0},
  };
  // Instantiate finds components by their type name, so the types must be registered before the
  // layouts are parsed.
  RegisterLockComponentTypes();
  engine::ui::RegisterUiComponentTypes();
  StartDay(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a line logged by an earlier case could satisfy the check.
    log.Clear();
    const std::string layout = std::string(R"({"name": "Box", "components": [)") +
                               R"({"type": "BoxCollider"}, )" + c.entry + "]}";
    engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(layout));
    ASSERT_NE(o, nullptr);
    auto* box = o->GetComponent<InputSystemLockedBoxed>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.line));
    // Each field falls back alone: a bad KEY keeps its value, and a value of 12 becomes 0 while
    // KEY 123 stays.
    EXPECT_EQ(box->KEY, c.key);
    EXPECT_EQ(box->value, c.digit);
    EXPECT_EQ(box->InputSize, 3);
  }
}

}  // namespace
