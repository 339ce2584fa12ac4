// The command line: which command, which items, which options. Pure: it reads the words
// and the catalogue's item list, nothing else.
#pragma once

#include <string>
#include <vector>

#include "CatalogueView.h"

namespace qordex {

enum class Verb { Help, Status, Apply, Restore, MultiOS, Rollback };

struct Options {
  Verb Command = Verb::Help;
  bool Help = false;  // --help: show the command's help and do nothing else
  bool Json = false;
  bool Values = false;
  bool WhatIf = false;
  bool NoBackup = false;
  bool Force = false;  // --force: --backup FILE may replace an existing file
  bool Original = false;
  std::string BackupFile;    // --backup FILE
  std::string RollbackFile;  // rollback FILE
  std::vector<const ToolItem*> Items;
};

// Reads the words after the program's name. False, with a one-line reason that names the
// wrong word, for a usage error.
bool ParseCommandLine(const std::vector<std::string>& words, Options* options, std::string* error);

// The help text of a command (Verb::Help: the overview).
std::string HelpText(Verb verb);

}  // namespace qordex
