/*
 * Plays dialogues in simulated time and checks both when they end and what they leave behind. The
 * expected end is worked out from the texts: Duration gives the ideal time, and Waits gives the
 * frames by which it may slip. Tests look shortly before the end and again after the slack, then
 * run on through the completion wait to count reports. The others cover the talking animation and
 * the rule that one dialogue runs at a time.
 */
#include "dialogue_fixture.h"

namespace dialoguetest {
namespace {

// Scaled seconds from activation to the end of a dialogue, as the typing and pauses add up.
float Duration(float delay, const std::vector<InstructionAttribute>& lines) {
  // Each text costs 0.05 s per character plus one more such wait, then a pause of 3 s, or 2 s for
  // a reply. With delay 1, "Keep moving." has 12 characters: 1 + 13 * 0.05 + 3 = 4.65 s.
  float t = delay;
  for (const auto& l : lines) {
    t += (static_cast<float>(l.bossInstruction.size()) + 1) * 0.05f + 3;
    // Only the first reply is counted. A line that wants a reply but has none adds no time.
    if (l.isReplay && !l.replayMessage.empty())
      t += (static_cast<float>(l.replayMessage[0].size()) + 1) * 0.05f + 2;
  }
  return t;
}

// The "Talking" trigger has moved the animator into (or towards) its talking state.
bool InTalkingState(const engine::Animator& a) {
  // During a blend the new state is still the next one, so both are asked.
  return a.GetCurrentAnimatorStateInfo(0).IsName("Talking") ||
         a.GetNextAnimatorStateInfo(0).IsName("Talking");
}

// Waits on the way; each may end up to one frame late.
int Waits(const std::vector<InstructionAttribute>& lines) {
  // Starts at 1 for the opening delay. "Keep moving." gives 1 + 13 + 3 = 17 waits, or 0.17 s of
  // slack.
  int n = 1;
  for (const auto& l : lines) {
    n += static_cast<int>(l.bossInstruction.size()) + 1 + 3;
    if (l.isReplay && !l.replayMessage.empty())
      n += static_cast<int>(l.replayMessage[0].size()) + 1 + 2;
  }
  return n;
}

TEST_F(DialogueTest, DialogueTypesToItsEndAndCompletesItsObjectiveOnce) {
  struct Case {
    std::string name;
    int level;
    std::vector<InstructionAttribute> lines;
    int reports;       // after the end and the completion wait
    bool staysActive;  // the dialogue object after its end
    bool showsPunch;   // else the dialogue leaves the punch button as the day set it
    std::string lastGuard, lastPlayer;
    bool warnsEmptyReplies = false;
  };
  // Days 3, 4 and 5 report once and drop the dialogue object; days 2, 6 and 8 report nothing and
  // keep it. The first row has no lines and ends after the delay alone.
  const std::vector<Case> cases = {
      {"no lines", 3, {}, 1, false, false, "", ""},
      {"line without answer",
       4,
       {{"Keep moving.", false, {}}},
       1,
       false,
       false,
       "Keep moving.",
       ""},
      {"line with answer",
       5,
       {{"Got a smoke?", true, {"No."}}, {"Then go.", false, {}}},
       1,
       false,
       false,
       "Then go.",
       "No."},
      {"answer wanted but none given",
       3,
       {{"Well?", true, {}}},
       1,
       false,
       false,
       "Well?",
       "",
       true},
      {"day 6 keeps its dialogue", 6, {{"Hide.", false, {}}}, 0, true, false, "Hide.", ""},
      {"day 8 keeps its dialogue", 8, {{"Stay.", false, {}}}, 0, true, false, "Stay.", ""},
      {"day 2 shows the punch button", 2, {{"Fight!", false, {}}}, 0, true, true, "Fight!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartDay(c.level);
    // Drops earlier messages, so the warning check sees this row's only.
    log.Clear();
    Dialogue d = MakeDialogue("Talk" + std::to_string(c.level) + c.name, c.lines);
    d.object->SetActive(true);
    Step();
    EXPECT_TRUE(Talking());
    EXPECT_FALSE(manager->PauseButton->activeSelf());
    EXPECT_FALSE(manager->ObjectivePanel->activeSelf());
    EXPECT_TRUE(d.panel->activeSelf());

    // Read after the day has started, because the day itself may show the button.
    const bool punchBefore = manager->PunchButton->activeSelf();
    const float end = Duration(1, c.lines);
    // With the frame already stepped, a 4.65 s dialogue is checked at 4.61 s, still running, and
    // then at 4.88 s, ended.
    Run(end - 0.05f);
    EXPECT_FALSE(d.ok->activeSelf()) << "ended early";
    EXPECT_TRUE(Talking());
    Run(0.1f + static_cast<float>(Waits(c.lines)) * kDt);
    EXPECT_TRUE(d.ok->activeSelf()) << "not ended";
    EXPECT_FALSE(Talking());
    EXPECT_FALSE(d.panel->activeSelf());
    EXPECT_TRUE(manager->PauseButton->activeSelf());
    EXPECT_TRUE(manager->ObjectivePanel->activeSelf());
    EXPECT_FLOAT_EQ(joystickGroup->alpha, 1);
    EXPECT_TRUE(joystickGroup->interactable);
    EXPECT_EQ(d.guard->text, c.lastGuard);
    EXPECT_EQ(d.player->text, c.lastPlayer);
    EXPECT_EQ(manager->PunchButton->activeSelf(), c.showsPunch || punchBefore);
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "replayMessage is empty"),
              c.warnsEmptyReplies);

    // Covers the wait between the end of the dialogue and its report.
    Run(1.1f);
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(d.object->activeSelf(), c.staysActive);
    // Ending again (the ok button, a scene event) completes nothing more.
    if (d.object->activeSelf()) {
      d.im->StopChatCoroutine();
      d.im->OkButtonOnClick();
      Run(1.5f);
    } else {
      d.object->SetActive(true);
      d.im->StopChatCoroutine();
      Run(1.5f);
    }
    EXPECT_EQ(Reports(), c.reports);
    ClearDay();
  }
}

TEST_F(DialogueTest, PlayerAnswersWithATalkingTriggerAndFacesTheSpeaker) {
  StartDay(3);
  Dialogue d = MakeDialogue("Answer", {{"Hey.", true, {"Hi."}}}, 0.5f);
  d.object->SetActive(true);
  Run(0.6f);
  EXPECT_TRUE(InTalkingState(*d.speakerAnimator));
  EXPECT_FALSE(InTalkingState(*bodyAnimator));
  // "Hey." takes 5 waits of 0.05 s, then the 3 s pause, with ten frames to spare. The reply and
  // its own 2 s pause are still going on at this point.
  Run(5 * 0.05f + 3 + 10 * kDt);
  EXPECT_TRUE(InTalkingState(*bodyAnimator));
  EXPECT_NEAR(body->transform().forward().z, 1, 1e-3f);  // the speaker stands at +z
  EXPECT_NEAR(d.speaker->transform().forward().z, -1, 1e-3f);
}

TEST_F(DialogueTest, SecondDialogueIsRefusedWhileOneRuns) {
  StartDay(3);
  Dialogue a = MakeDialogue("First", {{"One.", false, {}}});
  Dialogue b = MakeDialogue("Second", {{"Two.", false, {}}});
  a.object->SetActive(true);
  // The first dialogue lasts 1 + 5 * 0.05 + 3 = 4.25 s, so at 2 s it is well under way.
  Run(2);
  log.Clear();
  b.object->SetActive(true);
  Step();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "refused"));
  EXPECT_FALSE(b.panel->activeSelf());
  EXPECT_EQ(InstructionManager::Running(), a.im);
  // Restarting the running one is refused too: one routine per dialogue.
  log.Clear();
  a.im->StartTheObjectiveInstruction();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "already running"));

  // Takes off the 2 s already run and adds 1.2 s for the completion wait plus the frame slack.
  Run(Duration(1, a.im->instructionAttributeList) + 1.2f - 2 +
      static_cast<float>(Waits(a.im->instructionAttributeList)) * kDt);
  EXPECT_EQ(Reports(), 1);
  EXPECT_EQ(InstructionManager::Running(), nullptr);
  EXPECT_EQ(b.guard->text, "");
  // Once the first has ended the second may run, and opens as it would have.
  b.im->StartTheObjectiveInstruction();
  // The second object has been active since its refusal, so it was the direct call that started
  // it.
  Step();
  EXPECT_TRUE(b.panel->activeSelf());
  EXPECT_TRUE(Talking());
  EXPECT_FALSE(manager->PauseButton->activeSelf());
  Run(Duration(1, b.im->instructionAttributeList) + 1.2f +
      static_cast<float>(Waits(b.im->instructionAttributeList)) * kDt);
  EXPECT_EQ(b.guard->text, "Two.");
  EXPECT_EQ(Reports(), 2);
}

TEST_F(DialogueTest, DialogueDeactivatedMidwayFreesTheSlot) {
  StartDay(3);
  Dialogue a = MakeDialogue("Cut", {{"Long line here.", false, {}}});
  a.object->SetActive(true);
  // The delay ends at 1 s and the 15 characters need about 0.75 s more, so the cut comes in the
  // middle of typing.
  Run(1.5f);
  a.object->SetActive(false);
  Step();
  EXPECT_EQ(InstructionManager::Running(), nullptr);
  // Having no lines, this one ends after its 1 s delay, but only if the cut dialogue no longer
  // holds the slot.
  Dialogue b = MakeDialogue("Next", {});
  b.object->SetActive(true);
  Run(1.2f);
  EXPECT_TRUE(b.ok->activeSelf());
}

}  // namespace
}  // namespace dialoguetest
