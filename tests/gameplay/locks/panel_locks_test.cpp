/*
 * Runs the keypad and dial lock panels from their prefab layouts, pressing the buttons by object
 * name as a player would. Spawn loads a layout, optionally replaces the dial sequences, and steps
 * one frame. Type and Press then click buttons, and Run or WaitForEntry lets the timed messages
 * and events happen. Each fixture counts grants and denials through its subscriptions, while
 * Reports shows what reached the session's objectives.
 */
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/resources.h>

#include <string>
#include <vector>

#include "gameplay/locks/LockSystem.h"
#include "locks_fixture.h"

namespace {

using engine::LogLevel;
using lockstest::LockDayTest;

// A shipped lock panel on a prison day, pressed through its own buttons.
class PanelLockTest : public LockDayTest {
 protected:
  // The asset path and component types have to be in place before the first Spawn, which reads a
  // layout and builds components from it.
  PanelLockTest() {
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
    engine::ui::RegisterUiComponentTypes();
    RegisterLockComponentTypes();
    StartDay(4);
  }

  engine::GameObject* Spawn(const char* path, const std::vector<std::string>* sequences = nullptr) {
    auto json = engine::Resources::LoadJson(path, true);
    EXPECT_TRUE(json.has_value());
    if (!json) return nullptr;
    // The sequences are written into the layout, not the live lock, so they go through the same
    // loading checks as shipped data. The path follows the prefab's nesting, so moving the lock
    // component within the layout means changing it here.
    if (sequences)
      (*json)["children"][0]["children"][0]["children"][0]["components"][1]["dailSequenceList"] =
          *sequences;
    engine::GameObject* o = engine::Instantiate(world, *json);
    Step();
    return o;
  }
  // A missing button fails the test under its name but doesn't stop it. The result is that of
  // Click, or false when there is no button.
  bool Press(engine::GameObject* root, const std::string& name) {
    engine::Transform* t = root->transform().FindDeep(name);
    auto* b = t ? t->gameObject().GetComponent<engine::ui::Button>() : nullptr;
    EXPECT_NE(b, nullptr) << name;
    return b && b->Click();
  }
  // Each key is an object named with that one character. Click results are dropped because several
  // tests press keys that the lock is meant to ignore.
  void Type(engine::GameObject* root, const std::string& keys) {
    for (char c : keys)
      Press(root, std::string(1, c));
  }
};

// ----------------------------------------------------------------------------- keypad

class KeypadTest : public PanelLockTest {
 protected:
  void Open() {
    canvas = Spawn("Prison/Prefabs/KeypadPanel");
    ASSERT_NE(canvas, nullptr);
    panel = &canvas->transform().FindDeep("KeypadPanel")->gameObject();
    keypad = canvas->GetComponentInChildren<Keypad>();
    ASSERT_NE(keypad, nullptr);
    display = &canvas->transform().FindDeep("Display")->gameObject();
    keypad->onAccessGranted.Subscribe([this] { ++granted; });
    keypad->onAccessDenied.Subscribe([this] { ++denied; });
  }
  std::string Shown() { return display->GetComponent<engine::ui::Text>()->text; }

  engine::GameObject *canvas = nullptr, *panel = nullptr, *display = nullptr;
  Keypad* keypad = nullptr;
  // Kept by the fixture, not the panel, so a test that opens several panels must zero them between
  // cases.
  int granted = 0, denied = 0;
};

TEST_F(KeypadTest, CodesAreComparedAsNumbersAfterEnter) {
  struct Case {
    const char* name;
    const char* typed;
    bool grants;
    const char* input;  // what the keypad kept
  };
  // "0040917" is the number 40917 and is granted, though the zeros stay on the display. Of
  // "4091712345" the first nine digits are kept, and 409171234 doesn't match. Nine digits also
  // always fit a 32-bit int.
  const Case cases[] = {
      {"right", "40917", true, "40917"},
      {"leading zeros", "0040917", true, "0040917"},
      {"wrong", "40918", false, "40918"},
      {"too short", "4091", false, "4091"},
      {"too long: the tenth key is ignored", "4091712345", false, "409171234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // The level is not rebuilt between cases, so the objective count keeps growing and only the
    // difference is meaningful.
    const int reportsBefore = Reports();
    Type(canvas, c.typed);
    EXPECT_EQ(keypad->currentInput, c.input);
    EXPECT_EQ(Shown(), c.input);
    Press(canvas, "Enter");
    EXPECT_EQ(Shown(), c.grants ? "ACCESS GRANTED" : "ACCESS DENIED");
    EXPECT_EQ(denied, c.grants ? 0 : 1) << "a denial fires at once";
    // 0.9 s is just short of the one-second delay and the further 0.2 s passes it, which brackets
    // both the grant and the closing of the panel.
    Run(0.9f);
    EXPECT_EQ(granted, 0) << "a grant fires a second after its message";
    EXPECT_TRUE(panel->activeSelf());
    Run(0.2f);
    EXPECT_EQ(granted, c.grants ? 1 : 0);
    EXPECT_EQ(panel->activeSelf(), c.grants) << "a denial closes the panel";
    EXPECT_EQ(Reports() - reportsBefore, c.grants ? 1 : 0);
    world.Destroy(canvas);
    Step();
    granted = denied = 0;
  }
}

// An empty entry must not count as a shown result, because that would block the keys. The code
// typed afterwards is still accepted.
TEST_F(KeypadTest, EnterWithNothingTypedOnlyWarns) {
  Open();
  Press(canvas, "Enter");
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "Couldn'timeToDeactiveSound process input for some reason.."));
  EXPECT_FALSE(keypad->displayingResult);
  EXPECT_EQ(Shown(), "");
  Type(canvas, "40917");
  Press(canvas, "Enter");
  EXPECT_EQ(Shown(), "ACCESS GRANTED");
}

TEST_F(KeypadTest, AGrantedKeypadStaysGrantedAndReportsOnce) {
  Open();
  Type(canvas, "40917");
  Press(canvas, "Enter");
  Run(1.5f);
  ASSERT_EQ(granted, 1);
  // Reopening clears the message, but the keypad remembers its grant: digits typed now are not
  // even stored, so Enter has nothing to check.
  panel->SetActive(false);
  panel->SetActive(true);
  Step();
  EXPECT_EQ(Shown(), "");
  Type(canvas, "40917");
  Press(canvas, "Enter");
  EXPECT_EQ(keypad->currentInput, "");
  Run(2);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Reports(), 1);
}

// Time spent closed doesn't count towards the grant. Reopening has to schedule it again, or a
// player who had entered the right code would never receive it.
TEST_F(KeypadTest, AGrantCutOffByAClosedPanelIsDeliveredOnReopening) {
  Open();
  Type(canvas, "40917");
  Press(canvas, "Enter");
  Run(0.5f);
  panel->SetActive(false);  // the timed call stops with the keypad
  Run(2);
  EXPECT_EQ(granted, 0);
  panel->SetActive(true);
  Run(1.1f);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Reports(), 1);
}

// Keys are ignored while a result shows, and closing the panel stops the timed call that would end
// it. Reopening must therefore lift the block and drop the old "1", or the input would read
// "140917".
TEST_F(KeypadTest, APanelClosedWhileAResultShowsTakesInputAgain) {
  Open();
  Type(canvas, "1");
  Press(canvas, "Enter");
  ASSERT_TRUE(keypad->displayingResult);
  panel->SetActive(false);
  panel->SetActive(true);
  Step();
  Type(canvas, "40917");
  EXPECT_EQ(keypad->currentInput, "40917");
}

// A code of ten digits can't be entered on a keypad that keeps nine, and digit keys can't produce
// a negative number. Either would leave a lock that never opens, so the default replaces it.
TEST_F(KeypadTest, ACombinationThatCannotBeTypedIsLoggedAndFallsBack) {
  struct Case {
    const char* name;
    int combo;
    const char* line;
  };
  const Case cases[] = {
      {"ten digits", 1234567890, "keypadCombo 1234567890 is longer than 9 digits"},
      {"negative", -5, "keypadCombo -5 is negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    engine::json::Json entry = {{"name", "Pad"},
                                {"components", {{{"type", "Keypad"}, {"keypadCombo", c.combo}}}}};
    engine::GameObject* o = engine::Instantiate(world, entry);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.line));
    EXPECT_EQ(o->GetComponent<Keypad>()->keypadCombo, Keypad::kDefaultCombo);
  }
}

// ----------------------------------------------------------------------------- dial lock

class DialLockTest : public PanelLockTest {
 protected:
  void Open(std::vector<std::string> sequences, int rounds = 5) {
    canvas = Spawn("Prison/Prefabs/DialLockPanel", &sequences);
    ASSERT_NE(canvas, nullptr);
    lock = canvas->GetComponentInChildren<LockDialSequence>();
    ASSERT_NE(lock, nullptr);
    // Set on the live lock after its first frame. It is the number of retries allowed, not the
    // number of sequences.
    lock->totalRounds = rounds;
    lock->onAccessGranted.Subscribe([this] { ++granted; });
    lock->onAccessDenied.Subscribe([this] { ++denied; });
  }
  const std::string& Shown() { return lock->dailKeyUI.keypadDisplayText->text; }
  /// Waits until the lock asks for the sequence; false when it never does.
  bool WaitForEntry(float seconds = 10) {
    // The text is read before each step, so a prompt already on show returns without any time
    // passing. Calls made after typing rely on the keys having replaced the prompt.
    for (float t = 0; t < seconds; t += lockstest::kDt) {
      if (Shown() == "Enter the sequence.") return true;
      Step();
    }
    return false;
  }

  engine::GameObject* canvas = nullptr;
  LockDialSequence* lock = nullptr;
  int granted = 0, denied = 0;
};

TEST_F(DialLockTest, EachSequenceInOrderGrantsAccessOnce) {
  Open({"31", "590"});
  ASSERT_TRUE(WaitForEntry());
  EXPECT_EQ(lock->currentSequence, "31");
  Type(canvas, "31");
  ASSERT_TRUE(WaitForEntry());
  // Counted from zero, so 1 is the second sequence, "590".
  EXPECT_EQ(lock->currentIndex, 1);
  Type(canvas, "590");
  Run(2.5f);
  EXPECT_EQ(Shown(), "ACCESS GRANTED");
  EXPECT_TRUE(lock->isAccessGuarenteed);
  EXPECT_EQ(lock->dailKeyUI.keypadDisplayImage->color, lock->dailKeyUI.successColor);
  Run(1);
  EXPECT_EQ(granted, 0) << "the grant fires a second after the success sound";
  Run(0.6f);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Reports(), 1);
  // Entering the last sequence again after the grant must neither fire the event nor report a
  // second time.
  Type(canvas, "590");
  Run(4);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Reports(), 1);
}

TEST_F(DialLockTest, AWrongEntryReplaysTheSameSequence) {
  struct Case {
    const char* name;
    const char* first;  // the first try at sequence 2 ("5902")
  };
  // "5092" has the right digits in the wrong order and "5903" differs only in its last digit, so
  // neither a comparison of digit sets nor one that stops early would pass.
  const Case cases[] = {{"out of order", "5092"}, {"wrong last digit", "5903"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({"318", "5902", "714"});
    ASSERT_TRUE(WaitForEntry());
    Type(canvas, "318");
    ASSERT_TRUE(WaitForEntry());
    Type(canvas, c.first);
    Run(1.1f);
    // The message counts sequences from 1, so it says 2 while the lock is at index 1. currentRound
    // rises by one for the failed try.
    EXPECT_EQ(Shown(), "Try again sequence: 2");
    EXPECT_EQ(lock->currentRound, 1);
    Run(1);
    EXPECT_EQ(Shown(), "SEQUENCE : 2");
    ASSERT_TRUE(WaitForEntry());
    EXPECT_EQ(lock->currentSequence, "5902") << "the sequence is never skipped";
    Type(canvas, "5902");
    ASSERT_TRUE(WaitForEntry());
    EXPECT_EQ(lock->currentSequence, "714");
    world.Destroy(canvas);
    Step();
  }
}

// With one retry in total, the mistake on "12" uses it up. The first mistake on "34" is then
// denied, although that sequence had not been failed before.
TEST_F(DialLockTest, RetriesCountOverTheWholeLock) {
  Open({"12", "34"}, 1);
  ASSERT_TRUE(WaitForEntry());
  Type(canvas, "21");  // the one retry
  ASSERT_TRUE(WaitForEntry());
  Type(canvas, "12");
  ASSERT_TRUE(WaitForEntry());
  Type(canvas, "43");  // none left
  Run(3.1f);
  EXPECT_EQ(Shown(), "ACCESS DENIED");
  EXPECT_EQ(lock->dailKeyUI.keypadDisplayImage->color, lock->dailKeyUI.failColor);
  EXPECT_EQ(denied, 0);
  Run(1);
  EXPECT_EQ(denied, 1);
  EXPECT_EQ(granted, 0);
  EXPECT_EQ(Reports(), 0);
}

TEST_F(DialLockTest, PressesBeyondTheSequenceOrDuringItsPlayChangeNothing) {
  Open({"318"});
  Run(2.2f);  // the pattern is playing
  ASSERT_TRUE(lock->IsPlaying());
  // Calls the lock directly, so the refusal comes from AddInput itself and not from a button.
  lock->AddInput("3");
  EXPECT_EQ(lock->compareString, "");
  ASSERT_TRUE(WaitForEntry());
  // The 9 comes after the three digits of "318" are complete, so it is dropped and doesn't spoil
  // the entry.
  Type(canvas, "3189");
  EXPECT_EQ(lock->compareString, "318");
  lock->AddInput("x");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "input \"x\" is not a digit"));
  EXPECT_EQ(lock->compareString, "318");
}

TEST_F(DialLockTest, EnablingAgainRestartsFromTheFirstSequence) {
  Open({"12", "34"});
  ASSERT_TRUE(WaitForEntry());
  Type(canvas, "12");
  ASSERT_TRUE(WaitForEntry());
  ASSERT_EQ(lock->currentIndex, 1);
  // Disabled while the second sequence is waiting for input. The opening text is back without a
  // Step, so the restart happens in the enabling itself.
  lock->gameObject().SetActive(false);
  lock->gameObject().SetActive(true);
  EXPECT_EQ(Shown(), "Watch The Sequence, then Repeat it.");
  ASSERT_TRUE(WaitForEntry());
  EXPECT_EQ(lock->currentIndex, 0);
  EXPECT_EQ(lock->currentSequence, "12");
}

TEST_F(DialLockTest, ASequenceThatIsNotDigitsIsSkippedWithALogLine) {
  Open({"3a1", "27"});
  // The line is there as soon as Open returns, so the list is checked before any sequence plays.
  // It numbers sequences from 1, and the lock goes on with "27" instead of asking for a character
  // that has no key.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "sequence 1 \"3a1\" is not a string of digits"));
  ASSERT_TRUE(WaitForEntry());
  EXPECT_EQ(lock->currentSequence, "27");
}

}  // namespace
