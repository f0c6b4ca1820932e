#pragma once
#include "app/cli.h"

namespace game {

/// Runs the game with parsed options; returns the process exit code.
int Run(const Options& options);

}  // namespace game
