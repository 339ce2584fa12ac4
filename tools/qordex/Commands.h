// The console's commands, each run on the engine (or without it, where the command table
// says so) and printed as text or one JSON document. Their rows are in CommandLine.cpp.
#pragma once

#include "CommandLine.h"

namespace qordex {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// check only: 1 means an item needs optimizing, so a check that could not be made is 3.
constexpr int kNeedsOptimizing = 1;
constexpr int kCouldNotCheck = 3;

int RunHelp(const Options& options, Engine* engine);
int RunVersion(const Options& options, Engine* engine);
int RunList(const Options& options, Engine* engine);
int RunStatus(const Options& options, Engine* engine);
int RunCheck(const Options& options, Engine* engine);
int RunChange(const Options& options, Engine* engine);  // apply, restore and rollback
int RunMultiOS(const Options& options, Engine* engine);

}  // namespace qordex
