// The command line: which command, which items, which options. Pure: it reads the words
// and the catalogue's item list, nothing else. Commands, option names, categories and "all"
// are matched without regard to case, as Windows tools do.
#pragma once

#include <string>
#include <vector>

#include "CatalogueView.h"

namespace qordex {

enum class Verb { Help, Status, Apply, Restore, MultiOS, Rollback, Check, List, Version };

struct Options {
  Verb Command = Verb::Help;
  bool Help = false;  // --help: show the command's help and do nothing else
  bool Json = false;
  bool Values = false;
  bool WhatIf = false;
  bool NoBackup = false;
  bool Force = false;  // --force: --backup may replace an existing file
  bool Original = false;
  std::string BackupFile;    // --backup FILE
  std::string RollbackFile;  // rollback FILE
  std::vector<const ToolItem*> Items;  // check without items: every item
};

// The command's name as the command line spells it for messages: "apply", ...
const char* VerbName(Verb verb);

// Reads the words after the program's name. False, with a one-line reason that names the
// command and the wrong word, for a usage error.
bool ParseCommandLine(const std::vector<std::string>& words, Options* options, std::string* error);

// The help text of a command (Verb::Help: the overview, with the list of items).
std::string HelpText(Verb verb);
// Every item: its id, category and title, one a line.
std::string ItemList();

}  // namespace qordex
