/*
 * Runs a keypad lock whose number boxes build up one code on a text display. Interacting with the
 * keypad object turns on a close-up camera and the boxes' colliders; each tapped box then appends
 * its digit, and the tap that fills the code has it checked. The digit count, the solved flag and
 * the pending clear are shared by the boxes, so any box can finish a code another began. A right
 * code opens the doors, closes the close-up and reports the objective after a wait, while a wrong
 * one blocks taps until the display is wiped. A separate component reports an objective after its
 * own delay.
 */
#include "gameplay/locks/CodeLock.h"

#include <engine/input.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <string>

#include "gameplay/level/DadoruZadiviGameManager.h"

namespace {

constexpr float kClearDelay = 0.5f;      // a wrong code stays red this long
constexpr float kObjectiveDelay = 1.0f;  // a right code reports its objective this much later
constexpr engine::ui::Color kRight{0, 1, 0, 1};
constexpr engine::ui::Color kWrong{1, 0, 0, 1};

std::string Who(const engine::Component& c, const char* type) {
  return std::string(type) + " '" + c.gameObject().name() + "'";
}

}  // namespace

// ----------------------------------------------------------------------------- checker

void InputSystemChecker::ResetShared() {
  InputCount = 0;
  clearPending_ = false;
  solved_ = false;
  objectiveReported_ = false;
}

void InputSystemChecker::Awake() {
  // The shared count starts over in each loaded level: a box that finds no live box of its own
  // scene holding the level is the first of a new one.
  engine::World* w = &world();
  InputSystemChecker* owner = levelOwner_.Get();
  if (!owner || &owner->world() != w || owner->gameObject().scene() != gameObject().scene()) {
    // Later boxes of the same scene find this owner alive and leave the count alone, so digits
    // already entered survive another box waking up.
    ResetShared();
    levelOwner_ = this;
  }
  if (!display && !displayName.empty())
    if (engine::GameObject* o =
            interaction::FindSceneObject(*w, displayName, "InputSystemChecker", "display"))
      display = o->GetComponent<engine::ui::Text>();
  ValidateCode();
}

// Makes the settings usable, length first because the key is then measured against it. The key is
// held as a number, so it can't begin with a zero: 42 with InputSize 4 gives "42", two digits, and
// is replaced.
void InputSystemChecker::ValidateCode() {
  const std::string who = Who(*this, "InputSystemChecker");
  if (InputSize < 1 || InputSize > 9) {
    engine::LogError(who + ": InputSize " + std::to_string(InputSize) + " is outside 1..9; using " +
                     std::to_string(kDefaultInputSize));
    InputSize = kDefaultInputSize;
  }
  const std::string key = std::to_string(KEY);
  if (KEY < 0 || static_cast<int>(key.size()) != InputSize) {
    engine::LogError(who + ": KEY " + key + " is not a code of " + std::to_string(InputSize) +
                     " digits; using " + std::to_string(kDefaultKey));
    // Key and length are replaced together; a default key under the old length could never match.
    KEY = kDefaultKey;
    InputSize = kDefaultInputSize;
  }
}

// Compares the display's whole text with the key once the count is full. With KEY 407 and
// InputSize 3, tapping 4, 0 and 7 builds "407" and opens the lock, while "470" starts the delayed
// clear.
void InputSystemChecker::KeyCheck() {
  engine::ui::Text* shown = Display();
  if (InputCount != InputSize || !shown) return;
  if (shown->text != std::to_string(KEY)) {
    shown->color = kWrong;
    // The count goes back to 0 together with the display, not before it.
    clearPending_ = true;
    // Marks this box as the one running the wait, so only its disabling has to finish the clear
    // early.
    ownsClear_ = true;
    StartCoroutine(ClearLater());
    return;
  }
  // Set before the doors and cameras are touched; from here on OnMouseDown ignores taps on every
  // box.
  solved_ = true;
  shown->color = kRight;
  DadoruZadiviGameManager* manager = interaction::LevelManager();
  if (manager) {
    manager->DoorOpenLockedDay();
    if (engine::GameObject* cam = manager->LockedCamera.Get()) cam->SetActive(false);
  } else {
    engine::LogWarning(Who(*this, "InputSystemChecker") +
                       ": no prison level manager; the doors stay as they are");
  }
  // The keypad object sits two levels up; a flatter scene finds it on the nearest parent.
  CodeInteractableObject* keypad = nullptr;
  if (engine::Transform* p = transform().parent())
    if (engine::Transform* gp = p->parent())
      keypad = gp->gameObject().GetComponent<CodeInteractableObject>();
  if (!keypad) keypad = GetComponentInParent<CodeInteractableObject>();
  if (keypad) {
    // The keypad may have a camera of its own, different from the manager's, so both are switched
    // off.
    if (engine::GameObject* cam = keypad->LockedCamera.Get()) cam->SetActive(false);
    keypad->SetEnabled(false);
  } else {
    engine::LogWarning(Who(*this, "InputSystemChecker") +
                       ": no CodeInteractableObject above the box; the keypad stays usable");
  }
  interaction::ShowInteractButton(false);
  if (!objectiveReported_) {
    // Set before the wait begins, so a second check can't start another report.
    objectiveReported_ = true;
    StartCoroutine(CompleteObjectiveAfterDelay());
  }
}

engine::Routine InputSystemChecker::ClearLater() {
  co_await engine::WaitForSeconds{kClearDelay};
  ClearAfterWrongCode();
}

// Reached from the delayed routine or from OnDisable, whichever comes first; the cleared flags
// make a second call harmless.
void InputSystemChecker::ClearAfterWrongCode() {
  ownsClear_ = false;
  // If a new level has reset the shared state meanwhile, its fresh count must not be touched.
  if (!clearPending_) return;
  clearPending_ = false;
  if (engine::ui::Text* shown = Display()) shown->text.clear();
  InputCount = 0;
}

engine::Routine InputSystemChecker::CompleteObjectiveAfterDelay() {
  co_await engine::WaitForSeconds{kObjectiveDelay};
  interaction::ReportObjective("InputSystemChecker");
}

void InputSystemChecker::OnDisable() {
  // A clear this box owes would never run: run it now so the lock takes taps again.
  if (ownsClear_) ClearAfterWrongCode();
}

// ----------------------------------------------------------------------------- number box

void InputSystemLockedBoxed::Awake() {
  // The base class runs first because it looks up the display by name, which the check below
  // relies on.
  InputSystemChecker::Awake();
  if (value < 0 || value > 9) {
    engine::LogError(Who(*this, "InputSystemLockedBoxed") + ": value " + std::to_string(value) +
                     " is not a digit; using 0");
    value = 0;
  }
  if (!display)
    engine::LogError(Who(*this, "InputSystemLockedBoxed") +
                     ": no code display; the code can never be checked");
}

// Adds this box's digit to the shared code. With "40" shown, a count of 2 and InputSize 3, a box
// of value 7 makes "407", raises the count to 3 and triggers the check.
void InputSystemLockedBoxed::OnMouseDown() {
  if (IsSolved() || IsClearPending()) return;
  engine::ui::Text* shown = Display();
  text = shown ? shown->text : std::string();
  numtext = std::to_string(value);
  if (InputCount >= InputSize) return;
  // Without a display the tap is still counted, but no digit is stored and no check follows; once
  // the count is full, further taps do nothing.
  if (!shown) {
    ++InputCount;
    return;
  }
  shown->text = text + numtext;
  ++InputCount;
  if (InputCount == InputSize) KeyCheck();
}

// Picks the camera the tap is seen through: the keypad's close-up, then the manager's, then the
// main camera. An inactive close-up is passed over, since a ray from it would not match what is on
// screen.
engine::Camera* InputSystemLockedBoxed::PointerCamera() const {
  auto closeUp = [](engine::GameObject* cam) -> engine::Camera* {
    if (!cam || !cam->activeInHierarchy()) return nullptr;
    return cam->GetComponentInChildren<engine::Camera>();
  };
  if (auto* keypad = GetComponentInParent<CodeInteractableObject>())
    if (engine::Camera* c = closeUp(keypad->LockedCamera.Get())) return c;
  if (DadoruZadiviGameManager* m = interaction::LevelManager())
    if (engine::Camera* c = closeUp(m->LockedCamera.Get())) return c;
  return engine::Camera::main();
}

// Every box casts its own ray on a press and reacts only if the hit is its own collider, so one
// press enters at most one digit. Trigger colliders count as hits too.
void InputSystemLockedBoxed::Update() {
  engine::InputSystem* in = engine::InputSystem::Of(world());
  if (!in || !in->GetKeyDown(engine::KeyCode::Mouse0)) return;
  auto* own = GetComponent<engine::BoxCollider>();
  if (!own || !own->enabled()) return;  // the boxes take taps only in the close-up
  engine::PhysicsWorld* physics = engine::FindPhysics(world());
  engine::Camera* cam = PointerCamera();
  if (!physics || !cam) return;
  const engine::Vec2 p = in->mousePosition();
  const engine::Ray ray = cam->ScreenPointToRay(p.x, p.y, static_cast<float>(in->screenWidth()),
                                                static_cast<float>(in->screenHeight()));
  engine::RaycastHit hit;
  if (physics->Raycast(ray.origin, ray.direction, hit, engine::kUnlimitedDistance,
                       engine::kDefaultRaycastLayers, engine::QueryTriggerInteraction::Collide) &&
      hit.collider == own)
    OnMouseDown();
}

// ----------------------------------------------------------------------------- keypad object

void CodeInteractableObject::Awake() {
  InteractableObject::Awake();
  engine::World& w = world();
  if (!LockedCamera && !LockedCameraName.empty())
    LockedCamera =
        interaction::FindSceneObject(w, LockedCameraName, "CodeInteractableObject", "LockedCamera");
  // Colliders already assigned take precedence; the names are used only when the list is empty.
  if (_colliders.empty())
    for (const std::string& n : colliderNames)
      if (engine::GameObject* o = interaction::FindSceneObject(w, n, "CodeInteractableObject",
                                                               "_colliders", &gameObject())) {
        if (auto* c = o->GetComponent<engine::BoxCollider>())
          _colliders.push_back(c);
        else
          engine::LogWarning("CodeInteractableObject: '" + n + "' has no box collider; skipped");
      }
}

void CodeInteractableObject::Start() {
  InteractableObject::Start();
  if (!LockedCamera)
    if (DadoruZadiviGameManager* m = interaction::LevelManager()) LockedCamera = m->LockedCamera;
  // The number boxes answer only once the close-up is on.
  for (auto& c : _colliders)
    if (engine::BoxCollider* box = c.Get()) box->SetEnabled(false);
}

void CodeInteractableObject::Focus() {
  interaction::ShowInteractButton(true);
}

void CodeInteractableObject::LooseFocus() {
  interaction::ShowInteractButton(false);
}

// Opens the close-up for typing. Without a camera it returns before changing anything, so the
// keypad can still be used later.
void CodeInteractableObject::Interact() {
  engine::GameObject* cam = LockedCamera.Get();
  if (!cam) {
    engine::LogWarning("CodeInteractableObject '" + gameObject().name() +
                       "': no LockedCamera; the code boxes stay closed");
    return;
  }
  // Left on, the keypad's own collider could catch the rays meant for the number boxes.
  if (auto* own = GetComponent<engine::BoxCollider>()) own->SetEnabled(false);
  cam->SetActive(true);
  for (auto& c : _colliders)
    if (engine::BoxCollider* box = c.Get()) box->SetEnabled(true);
}

// ----------------------------------------------------------------------------- delayed report

void CodePaneloff::StartCompleteAfterDelay() {
  // Repeated calls during the wait, or after the report, are ignored, so the objective is reported
  // once per component.
  if (started_ || reported_) return;
  started_ = true;
  StartCoroutine(CompleteAfterDelay());
}

void CodePaneloff::OnDisable() {
  started_ = false;  // the wait stopped with the component; a later start waits again
}

engine::Routine CodePaneloff::CompleteAfterDelay() {
  co_await engine::WaitForSeconds{waitfordelay};
  // The wait is over, so OnDisable has nothing left to undo; reported_ alone now blocks another
  // start.
  started_ = false;
  if (reported_) co_return;
  reported_ = true;
  interaction::ReportObjective("CodePaneloff");
}
