#include "CommandLine.h"

namespace qordex {
namespace {

struct VerbName {
  const char* Name;
  Verb Command;
};
const VerbName kVerbs[] = {{"help", Verb::Help},       {"status", Verb::Status},   {"apply", Verb::Apply},
                           {"restore", Verb::Restore}, {"multios", Verb::MultiOS}, {"rollback", Verb::Rollback}};

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& words, Options* options, std::string* error) {
  Options o;
  if (words.empty()) return Fail(error, "no command given (try: qordex help)");
  const std::string& first = words[0];
  if (first == "--help" || first == "-h" || first == "/?") {
    *options = o;
    return true;
  }
  bool known = false;
  for (const VerbName& v : kVerbs)
    if (first == v.Name) o.Command = v.Command, known = true;
  if (!known) return Fail(error, "unknown command '" + first + "' (try: qordex help)");
  const std::string command = "qordex " + first;

  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool changes = o.Command == Verb::Apply || o.Command == Verb::Restore;
    if (w == "--help" || w == "-h" || w == "/?") {
      o.Help = true;
    } else if (o.Command == Verb::Help) {
      known = false;
      for (const VerbName& v : kVerbs)
        if (w == v.Name) o.Command = v.Command, known = true;
      if (!known) return Fail(error, "qordex help: unknown command '" + w + "'");
      o.Help = true;
    } else if (o.Command == Verb::Status && w == "--json") {
      o.Json = true;
    } else if (o.Command == Verb::Status && w == "--values") {
      o.Values = true;
    } else if ((changes || o.Command == Verb::Rollback) && w == "--what-if") {
      o.WhatIf = true;
    } else if (changes && w == "--force") {
      o.Force = true;
    } else if (changes && w == "--no-backup") {
      o.NoBackup = true;
    } else if (changes && w == "--backup") {
      if (i + 1 == words.size()) return Fail(error, command + ": --backup needs a FILE");
      o.BackupFile = words[++i];
    } else if (o.Command == Verb::Rollback && w == "--original") {
      o.Original = true;
    } else if (!w.empty() && w[0] == '-') {
      return Fail(error, command + ": unknown option '" + w + "'");
    } else if (changes) {
      if (!SelectItems(w, &o.Items))
        return Fail(error, command + ": unknown item or category '" + w +
                               "' (items are CATEGORY.ITEM as qordex status lists them, system, desktop, service, "
                               "network or all)");
    } else if (o.Command == Verb::Rollback && o.RollbackFile.empty()) {
      o.RollbackFile = w;
    } else {
      return Fail(error, command + ": unexpected argument '" + w + "'");
    }
  }
  if (o.Help) {
    *options = o;
    return true;
  }
  if ((o.Command == Verb::Apply || o.Command == Verb::Restore) && o.Items.empty())
    return Fail(error, command + ": no ITEM given");
  if (!o.BackupFile.empty() && o.NoBackup) return Fail(error, command + ": --backup and --no-backup exclude each other");
  if (o.Force && o.BackupFile.empty()) return Fail(error, command + ": --force goes with --backup FILE");
  if (o.Command == Verb::Rollback && o.RollbackFile.empty() && !o.Original)
    return Fail(error, command + ": give a backup FILE or --original");
  if (o.Command == Verb::Rollback && !o.RollbackFile.empty() && o.Original)
    return Fail(error, command + ": a backup FILE and --original exclude each other");
  *options = o;
  return true;
}

std::string HelpText(Verb verb) {
  switch (verb) {
    case Verb::Help:
      return "usage: qordex COMMAND [OPTIONS]\n"
             "Sees, changes and undoes the tweaks of TarnikS1.dll (loaded from this program's folder).\n"
             "  status [--json] [--values]   the OS record, every item's state, the multi-OS answer\n"
             "  apply ITEM...                apply items (CATEGORY.ITEM, system, desktop, service, network, all)\n"
             "  restore ITEM...              write the items' restore settings\n"
             "  multios                      does the boot manager list more than one system\n"
             "  rollback FILE | --original   put back the values of a backup, or the machine's originals\n"
             "  help COMMAND                 a command's own help (also: COMMAND --help)\n"
             "Exit status: 0 done, 1 failed, 2 usage error.\n";
    case Verb::Status:
      return "usage: qordex status [--json] [--values]\n"
             "Prints the OS record, then every item with its category, number, title and state:\n"
             "needs optimizing, optimized, not checked (this Windows skips the check) or not acted on.\n"
             "  --values  also every value the item touches, per registry view: type and data, or absent\n"
             "  --json    the same as one JSON object\n";
    case Verb::Apply:
    case Verb::Restore:
      return std::string("usage: qordex ") + (verb == Verb::Apply ? "apply" : "restore") +
             " ITEM... [--what-if] [--backup FILE [--force] | --no-backup]\n"
             "ITEM is CATEGORY.ITEM (e.g. 2.4), a category (system, desktop, service, network) or all.\n"
             "Before anything changes, the prior state of every value the items may touch is written\n"
             "to a backup (default: %ProgramData%\\TarnikS1\\backups\\qordex-YYYYMMDD-HHMMSS-NNN.reg),\n"
             "and values touched for the first time enter %ProgramData%\\TarnikS1\\originals.reg. Every\n"
             "value is read back afterwards; a state line per item follows, and each value that did not\n"
             "take is listed (exit status 1).\n"
             "  --what-if     print each value's current and planned state; change nothing\n"
             "  --backup FILE write the backup to FILE, which must not exist yet\n"
             "  --force       with --backup: FILE may be replaced (never the record of originals)\n"
             "  --no-backup   write no per-run backup (the record of originals is still kept)\n";
    case Verb::MultiOS:
      return "usage: qordex multios\n"
             "Prints yes when the boot manager's display order lists more than one system, else no.\n";
    case Verb::Rollback:
      return "usage: qordex rollback FILE | --original [--what-if]\n"
             "Puts back every value of a backup made by apply or restore (also the boot-menu\n"
             "timeout), or with --original every value of %ProgramData%\\TarnikS1\\originals.reg. A file\n"
             "that is not such a backup, is cut off or names a key outside the catalogue is refused,\n"
             "and nothing is written. Every value is read back; what did not take is listed (exit 1).\n"
             "`reg import FILE` (the 64-bit reg) puts back the registry part as well.\n"
             "  --what-if     print each value's current state and the one the rollback leaves\n";
  }
  return "";
}

}  // namespace qordex
