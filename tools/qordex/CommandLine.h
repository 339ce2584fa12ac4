// The command line: which command, which items, which options, read off one table of the
// commands and one of the options, from which parsing and the help are both made (and the
// command lists of README.md and docs/host-tool.md are checked against the help). Parsing is
// pure: it reads the words and the catalogue's item list, nothing else. Commands, option names,
// categories and "all" are matched without regard to case, as Windows tools do.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CatalogueView.h"
#include "Knowledge.h"

namespace qordex {

enum class Verb { Help, Status, Apply, Restore, MultiOS, Rollback, Forget, Check, List, Explain, Version };

struct Options {
  Verb Command = Verb::Help;
  bool Help = false;  // --help: show the command's help and do nothing else
  bool Json = false;
  bool Values = false;
  bool WhatIf = false;
  bool NoBackup = false;
  bool Force = false;  // --force: --backup may replace an existing file
  bool Original = false;
  bool AllUsers = false;  // --all-users: per-user items once per user (run as LocalSystem: always)
  std::string BackupFile;    // --backup FILE
  std::string RollbackFile;  // rollback FILE
  std::string User;          // forget USER
  std::string WindowsWord;   // --windows FAMILY, as given
  // explain --windows FAMILY: the Windows the advice is for (none: this machine's).
  std::optional<knowledge::MachineWindows> Windows;
  std::vector<const ToolItem*> Items;  // check without items: every item
  // The word "recommended" was given among the items: the items recommended on this machine's
  // Windows join Items (the console adds them: which they are is the machine's, not the words').
  bool Recommended = false;
  std::vector<std::string> Words;      // the words as given, for the backup's notes
};

// Exit statuses.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// check only: 1 means an item needs optimizing, so a check that could not be made is 3.
constexpr int kNeedsOptimizing = 1;
constexpr int kCouldNotCheck = 3;

// What a command takes, as bits of Command::Takes: its options (OptionRows) and its operands.
enum TakesBit : unsigned {
  kTakesJson = 1,         // --json
  kTakesValues = 2,       // --values
  kTakesWhatIf = 4,       // --what-if
  kTakesBackup = 8,       // --backup FILE, --force, --no-backup
  kTakesItems = 16,       // ITEM...
  kNeedsItems = 32,       // at least one ITEM
  kAllByDefault = 64,     // no ITEM: every item
  kTakesRollback = 128,   // FILE or --original (with kTakesItems: FILE ITEM... or --original ITEM...)
  kTakesCommand = 256,    // COMMAND (of help)
  kTakesAllUsers = 512,   // --all-users
  kTakesUser = 1024,      // USER (of forget)
  kTakesWindows = 2048,   // --windows FAMILY
};

// One option: the bit of Command::Takes that offers it, its name, the name of its value
// (nullptr: a flag, on by being given), where parsing puts it, and how a usage shows it
// (nullptr: with the option before it, or among the operands).
struct OptionRow {
  unsigned Bit;
  const char* Name;
  const char* Value;
  bool Options::*Flag;
  std::string Options::*Text;
  const char* Usage;
};
// Every option, in the order a usage shows them.
const std::vector<OptionRow>& OptionRows();

// One row per command: parsing reads what it takes, help its usage (made from what it takes),
// summary and help, dispatch (Main.cpp) its Id.
struct Command {
  const char* Name;     // as typed; "--version" is an option, not a command word
  Verb Id;
  unsigned Takes;       // TakesBit bits
  std::string Summary;  // the overview's words beside the usage
  std::string Help;     // the command's own help below its usage line: a line "  --x ..." per option
  int FailedExit;       // the exit status when the command cannot run
};
// Every command, in the overview's order.
const std::vector<Command>& Commands();
// The row of a command.
const Command& CommandOf(Verb verb);
// What follows "usage: qordex ": the name, the operands, then each option it takes:
// "apply ITEM... [--what-if] [--backup FILE [--force] | --no-backup] [--all-users] [--json]".
std::string UsageOf(const Command& command);

// The command's name as the command line spells it for messages: "apply", ...
const char* VerbName(Verb verb);

// What a command line that could not be read still tells, for the failure's report: whether
// it asks for JSON (--json in any case, anywhere) and the command its first word names.
struct Intent {
  bool Json = false;
  bool Known = false;  // the first word names a command
  Verb Command = Verb::Help;
};
Intent IntentOf(const std::vector<std::string>& words);

// True when an option's value reads as an option: it starts with "--" (also "/?", read as
// --help), or it is -h. Such a value is a usage error.
bool ReadsAsOption(const std::string& value);

// The Windows a --windows word names: a family key as the knowledge table has it
// ("vista-7-2008"), with "-server" after it for a server edition, in any case. False for a
// word that names none.
bool ParseWindows(const std::string& word, knowledge::MachineWindows* windows);

// Reads the words after the program's name. False, with a one-line reason that names the
// command and the wrong word, for a usage error.
bool ParseCommandLine(const std::vector<std::string>& words, Options* options, std::string* error);

// The help text of a command (Verb::Help: the overview, with the list of items).
std::string HelpText(Verb verb);
// Every item: its id, category and title, one a line.
std::string ItemList();

}  // namespace qordex
