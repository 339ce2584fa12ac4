// qordex: the library's companion tool for scripts. It reads the command line against the
// command table, opens the engine as far as the command needs it, and runs the command's
// row. With --json every command prints one JSON document on stdout and nothing else there;
// diagnostics go to stderr.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "Engine.h"
#include "Library.h"
#include "Users.h"

namespace qordex {
namespace {

int Run(const std::vector<std::string>& words) {
  Options options;
  std::string error;
  if (!ParseCommandLine(words, &options, &error)) {
    PrintError(error);
    return kUsage;
  }
  if (options.Help) return RunHelp(options, nullptr);
  const Command& command = CommandOf(options.Command);
  if (command.Requires == Needs::Nothing) return command.Run(options, nullptr);
  ReportLibraryErrors(command.FailedExit);
  Engine engine;
  Failure failure;
  // Run as LocalSystem (a fleet's agent), the per-user items are every user's: SYSTEM's own
  // hive is no person's.
  if (!engine.Open(&failure, command.Requires == Needs::Library, options.AllUsers || RunsAsSystem())) {
    PrintError("qordex: " + failure.Text());
    return command.FailedExit;
  }
  return command.Run(options, &engine);
}

}  // namespace
}  // namespace qordex

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  int code = qordex::kFailed;
  try {
    code = qordex::Run(words);
  } catch (const std::exception& e) {
    qordex::PrintError(std::string("qordex: ") + e.what());
  }
  std::fflush(stdout);
  return code;
}
