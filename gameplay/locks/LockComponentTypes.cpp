/*
 * Registers the code box, keypad, dial lock and button components, each under its own class name;
 * the bases LockSystemCallBack, KeyButtonBase and InputSystemChecker get no entry here.
 */
#include <engine/prefab.h>

#include "gameplay/locks/CodeLock.h"
#include "gameplay/locks/LockSystem.h"

void RegisterLockComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<InputSystemLockedBoxed>("InputSystemLockedBoxed");
  ComponentTypes::Register<CodeInteractableObject>("CodeInteractableObject");
  ComponentTypes::Register<CodePaneloff>("CodePaneloff");
  ComponentTypes::Register<Keypad>("Keypad");
  ComponentTypes::Register<KeypadButton>("KeypadButton");
  ComponentTypes::Register<LockDialSequence>("LockDialSequence");
  ComponentTypes::Register<DialButton>("DialButton");
}
