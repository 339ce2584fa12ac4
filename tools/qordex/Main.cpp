// qordex: the library's companion tool for scripts. It reads the command line (UTF-16, as
// Windows gives it) against the command table, opens the engine as far as the command needs
// it, and runs the command's function (RunnerOf: the one place a command meets its code). With --json every command prints one JSON document on stdout
// and nothing else there, a failure too; diagnostics go to stderr. Output that could not be
// written fails the command.
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "Engine.h"
#include "Library.h"
#include "Report.h"
#include "Text.h"
#include "Users.h"

namespace qordex {
namespace {

// What the command line asks for, for a failure that has no command row to report through.
Intent gIntent;

const char* CommandName() { return gIntent.Known ? VerbName(gIntent.Command) : nullptr; }

// An error that left one of the library's exports ends the program through here: the hives
// the run loaded are unloaded first (the process ends without unwinding), and the failure
// says what the change had written by then.
void ReportLibraryError(const std::string& text) {
  LetGoOfHivesNow();
  const WrittenSoFar written = WrittenByTheChange();
  ReportFailure(CommandName(), gIntent.Json, "qordex: " + text, ERROR_SUCCESS,
                gIntent.Known ? CommandOf(gIntent.Command).FailedExit : kFailed,
                DoneBefore{!written.Anything, written.Backup});
}

// Ctrl+C, Ctrl+Break and a closed console end the process without unwinding: the hives the
// run loaded are unloaded first, so that none is left behind.
BOOL WINAPI StopAsked(DWORD) {
  LetGoOfHivesNow();
  return FALSE;  // the system's handler ends the process
}

// What a command needs before it runs: nothing, the OS record (rollback writes the values
// itself), or the library too.
enum class Needs { Nothing, OsRecord, Library };

// The dispatch: a parsed command's function and what it needs.
struct Runner {
  Needs Requires;
  int (*Run)(const Options& options, Engine* engine);  // engine: nullptr for Needs::Nothing
};
Runner RunnerOf(Verb verb) {
  switch (verb) {
    case Verb::Help: return {Needs::Nothing, RunHelp};
    case Verb::Version: return {Needs::Nothing, RunVersion};
    case Verb::List: return {Needs::Nothing, RunList};
    case Verb::Explain: return {Needs::Nothing, RunExplain};
    case Verb::Status: return {Needs::Library, RunStatus};
    case Verb::Check: return {Needs::Library, RunCheck};
    case Verb::Apply:
    case Verb::Restore: return {Needs::Library, RunChange};
    case Verb::Rollback: return {Needs::OsRecord, RunChange};
    case Verb::Forget: return {Needs::OsRecord, RunForget};
    case Verb::MultiOS: return {Needs::Library, RunMultiOS};
  }
  return {Needs::Nothing, RunHelp};
}

int Run(const std::vector<std::string>& words) {
  Options options;
  std::string error;
  if (!ParseCommandLine(words, &options, &error)) return ReportFailure(CommandName(), gIntent.Json, error, 0, kUsage, {});
  if (options.Help) return RunHelp(options, nullptr);
  AddRecommendedItems(&options);
  const Command& command = CommandOf(options.Command);
  const Runner runner = RunnerOf(options.Command);
  if (runner.Requires == Needs::Nothing) return runner.Run(options, nullptr);
  ReportLibraryErrors(command.FailedExit, ReportLibraryError);
  SetConsoleCtrlHandler(StopAsked, TRUE);
  Engine engine;
  Failure failure;
  // Run as LocalSystem (a fleet's agent), the per-user items are every user's: SYSTEM's own
  // hive is no person's.
  if (!engine.Open(&failure, runner.Requires == Needs::Library, options.AllUsers || RunsAsSystem()))
    return ReportFailure(CommandName(), options.Json, "qordex: " + failure.Text(), failure.Code, command.FailedExit,
                         {failure.NothingWritten, L""});
  return runner.Run(options, &engine);
}

}  // namespace
}  // namespace qordex

int wmain(int argc, wchar_t** argv) {
  using namespace qordex;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(Utf8(argv[i]));
  gIntent = IntentOf(words);
  int code = kFailed;
  try {
    code = Run(words);
  } catch (const std::exception& e) {
    const WrittenSoFar written = WrittenByTheChange();
    code = ReportFailure(CommandName(), gIntent.Json, std::string("qordex: ") + e.what(), 0,
                         gIntent.Known ? CommandOf(gIntent.Command).FailedExit : kFailed,
                         DoneBefore{!written.Anything, written.Backup});
  }
  return gIntent.Known ? ExitCodeAfterOutput(gIntent.Command, code) : code;
}
