/*
 * Gives dialogue and guidance tests a small level and moves its time in fixed frames. A test calls
 * StartDay first, since MakeDialogue hands the day's manager to each dialogue it builds, and then
 * activates the dialogue object and runs time forward. ClearDay removes the day again, so one test
 * can go through several. Links and flags that live outside the world are reset on construction
 * and destruction, which keeps tests independent of their order.
 */
#pragma once
// A prison day with one player body, the level manager's buttons and panels, and a level flow
// that counts objective reports; dialogues and guidance are built on top of it.
#include <engine/anim.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/ui.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/level/LevelLinks.h"
#include "framework/level/PLX_GameController.h"
#include "gameplay/dialogue/InstructionManager.h"
#include "gameplay/guidance/Guidance.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/player/GameLinks.h"
#include "support/counting_level_flow.h"
#include "support/session_fixture.h"

namespace dialoguetest {

using engine::Vec3;
using VelmarGames::Pellux::PLX_GameController;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::SaveData;

// Seconds per frame. Waits can end only on a frame, so tests add whole multiples of this as slack.
constexpr float kDt = 0.01f;

// The raw pointers at the end are null until StartDay and dangle after ClearDay until the next
// StartDay. Talking() goes through one of them and needs a day.
class DialogueTest : public testsupport::SessionTest {
 public:
  DialogueTest() {
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);  // the animator controllers
    engine::Physics(world);
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
    DialogueLinks::Reset();
    // This static flag survives a test. Left true, it would make the next test's first panel
    // closer close at once instead of showing its panel for a period.
    DeactivateObjectivePanel::isInstructionpanelfalse = false;
    SaveData::Instance = std::make_unique<SaveData>();
    SaveData::Instance->istetorial = false;
  }
  // Runs before the base class is torn down, so the static links let go of their objects while the
  // session still exists.
  ~DialogueTest() override {
    Zerezevo_Zezezo::Player::GameLinks::Reset();
    VelmarGames::Pellux::LevelLinks::Reset();
    DialogueLinks::Reset();
    DeactivateObjectivePanel::isInstructionpanelfalse = false;
  }

  PLX_GameManager& gm() { return PLX_GameManager::Instance(); }

  void StartDay(int level, int objectives = 5) {
    // Filled on the first call only, before the day adds anything. Whatever a test created earlier
    // counts as kept too and survives ClearDay.
    if (kept.empty())
      for (engine::GameObject* o : world.AllObjects())
        kept.push_back(o);
    testsupport::AddCountingLevelFlow(world, level, objectives);

    body = world.CreateObject("Inmate");
    body->SetTag("Player");
    // The body stands at z = -3 and a dialogue's speaker at z = 3, so facing each other means
    // looking along +z and -z.
    body->transform().SetPosition({0, 0, -3});
    bodyAnimator = body->AddComponent<engine::Animator>();
    bodyAnimator->SetRuntimeAnimatorController(engine::AnimatorController::Load("Humanoid"));
    virtualCamera = world.CreateObject("PlayerVirtualCamera");
    virtualCamera->SetActive(false);
    lineOrigin = world.CreateObject("LineOrigin", body);

    engine::GameObject* managerObject = world.CreateObject("DadoruZadiviGameManager");
    // Inactive until every reference below is set, so the manager starts fully wired.
    managerObject->SetActive(false);
    manager = managerObject->AddComponent<DadoruZadiviGameManager>();
    PlayerRequiredData p;
    p.PlayersGameObject = body;
    p.AnimatorPlayers = body;
    p.PlayerVirtualCamera = virtualCamera;
    p.PlayerLineRayCastObject = lineOrigin;
    manager->PlayerDatas.push_back(p);
    manager->_Weapon.emplace_back();
    auto button = [&](const char* name) {
      engine::GameObject* o = world.CreateObject(name);
      return engine::Handle<engine::GameObject>(o);
    };
    manager->PauseButton = button("PauseButton");
    manager->SettingButton = button("SettingButton");
    manager->ObjectivePanel = button("ObjectivePanel");
    manager->PunchButton = button("PunchButton");
    // Hidden before the manager starts, so a visible punch button was switched on by the day or by
    // a dialogue.
    manager->PunchButton->SetActive(false);
    engine::GameObject* joystick = world.CreateObject("Joystick");
    joystickGroup = joystick->AddComponent<engine::ui::CanvasGroup>();
    // The opposite of the state expected after a dialogue (alpha 1, interactable), so the change
    // can be seen.
    joystickGroup->alpha = 0;
    joystickGroup->interactable = false;
    manager->Joystickgroup = joystickGroup;
    engine::GameObject* controls = world.CreateObject("Controls");
    controlsComponent = controls->AddComponent<Zerezevo_Zezezo::Player::ThirdPersonControls>();
    controlsComponent->SetEnabled(false);  // only its conversation flag is read
    manager->playerController = controlsComponent;
    managerObject->SetActive(true);
    Step();
  }

  /// Removes everything the day built (the session's own objects stay), for the next case.
  void ClearDay() {
    // Roots are gathered first because destroying objects while walking the world's list would
    // disturb the walk. Children go with their parents, and a handle whose object has already gone
    // gives null and is skipped.
    std::vector<engine::Handle<engine::GameObject>> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent() && std::find(kept.begin(), kept.end(), o) == kept.end())
        roots.push_back(o);
    for (auto& h : roots)
      if (engine::GameObject* o = h.Get()) world.Destroy(o);
    Step();
  }

  // Pointers into the world, which owns the objects; they are valid until ClearDay. The ok object
  // becoming active is the tests' sign that the dialogue has ended.
  struct Dialogue {
    InstructionManager* im = nullptr;
    engine::GameObject* object = nullptr;
    engine::GameObject* panel = nullptr;
    engine::ui::Text* guard = nullptr;
    engine::ui::Text* player = nullptr;
    engine::GameObject* ok = nullptr;
    engine::Animator* speakerAnimator = nullptr;
    engine::GameObject* speaker = nullptr;
  };

  /// An inactive dialogue object; activating it starts the dialogue.
  Dialogue MakeDialogue(const std::string& name, std::vector<InstructionAttribute> lines,
                        float delay = 1) {
    Dialogue d;
    d.object = world.CreateObject(name);
    d.object->SetActive(false);
    d.im = d.object->AddComponent<InstructionManager>();
    d.panel = world.CreateObject(name + "Panel");
    d.panel->SetActive(false);
    d.guard = world.CreateObject(name + "Guard", d.panel)->AddComponent<engine::ui::Text>();
    d.player = world.CreateObject(name + "Player", d.panel)->AddComponent<engine::ui::Text>();
    // Created outside the panel, because it has to appear when the panel closes.
    engine::GameObject* ok = world.CreateObject(name + "Ok");
    d.im->okButton = ok->AddComponent<engine::ui::Button>();
    ok->SetActive(false);
    d.ok = ok;
    d.speaker = world.CreateObject(name + "Speaker");
    d.speaker->transform().SetPosition({0, 0, 3});
    d.speakerAnimator = d.speaker->AddComponent<engine::Animator>();
    d.speakerAnimator->SetRuntimeAnimatorController(engine::AnimatorController::Load("Humanoid"));
    d.im->instructionGameObject = d.panel;
    d.im->GuardinstructionText = d.guard;
    d.im->PlayerinstructionText = d.player;
    d.im->CriminalObject = d.speaker;
    d.im->CriminalAnimator = d.speakerAnimator;
    d.im->_PrisonerGameManager = manager;
    d.im->instructionDelay = delay;
    d.im->instructionAttributeList = std::move(lines);
    return d;
  }

  void Step(int frames = 1) { world.Step(frames, kDt); }
  // Rounds to the nearest frame: 1.1 s gives 110 frames even if the division comes out slightly
  // below 110, where plain truncation would give 109.
  void Run(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
  bool Talking() const { return controlsComponent->istalkingCon; }
  int Reports() { return gm().CurrentObjective; }

  engine::LogCapture log;
  // Objects found at the first StartDay, which ClearDay leaves alone.
  std::vector<engine::Handle<engine::GameObject>> kept;
  DadoruZadiviGameManager* manager = nullptr;
  engine::GameObject* body = nullptr;
  engine::Animator* bodyAnimator = nullptr;
  engine::GameObject* virtualCamera = nullptr;
  engine::GameObject* lineOrigin = nullptr;
  engine::ui::CanvasGroup* joystickGroup = nullptr;
  Zerezevo_Zezezo::Player::ThirdPersonControls* controlsComponent = nullptr;
};

}  // namespace dialoguetest
