// The console's commands, each run on the engine (or without it, where dispatch in Main.cpp
// says so) and printed as text or one JSON document. Their rows are in CommandLine.cpp.
#pragma once

#include "CommandLine.h"

namespace qordex {

class Engine;
struct DoneBefore;

// A command that could not be done: line (one line, "qordex ...: what failed") on stderr and,
// with json, the failure's document on stdout (command: null where none could be read; code:
// the system's error code, or ERROR_SUCCESS). Answers exitCode.
int ReportFailure(const char* command, bool json, const std::string& line, DWORD code, int exitCode,
                  const DoneBefore& done);
// A command whose output was lost (Console.h) fails with its own failure code; other codes
// stay as they are. done: what the command did anyway, for the line that tells it.
int ExitCodeAfterOutput(Verb command, int code, const std::string& done = "");

// With the word "recommended" among the items, the items recommended on this machine's
// Windows (by its true version) join options->Items, each once, in the catalogue's order.
void AddRecommendedItems(Options* options);

int RunHelp(const Options& options, Engine* engine);
int RunVersion(const Options& options, Engine* engine);
int RunList(const Options& options, Engine* engine);
int RunStatus(const Options& options, Engine* engine);
int RunCheck(const Options& options, Engine* engine);
int RunChange(const Options& options, Engine* engine);  // apply, restore and rollback
int RunForget(const Options& options, Engine* engine);
int RunMultiOS(const Options& options, Engine* engine);
int RunExplain(const Options& options, Engine* engine);

}  // namespace qordex
