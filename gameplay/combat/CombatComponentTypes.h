#pragma once
/// Makes the combat glue components available to scene layouts by name.
void RegisterCombatComponentTypes();
