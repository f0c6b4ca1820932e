/*
 * Parses the arguments and either prints an error with the usage text (exit 2), prints the help
 * (exit 0) or returns the status of Run; errors win over --help.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string program = argc > 0 ? argv[0] : "prison-escape";
  game::ParseResult parsed = game::ParseCommandLine(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "error: %s\n\n%s", parsed.error.c_str(), game::UsageText(program).c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::printf("%s", game::UsageText(program).c_str());
    return 0;
  }
  return game::Run(parsed.options);
}
