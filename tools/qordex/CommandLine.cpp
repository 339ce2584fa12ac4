#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace qordex {
namespace {

struct VerbEntry {
  const char* Name;
  Verb Command;
};
const VerbEntry kVerbs[] = {{"help", Verb::Help},       {"status", Verb::Status},     {"apply", Verb::Apply},
                            {"restore", Verb::Restore}, {"multios", Verb::MultiOS},   {"rollback", Verb::Rollback},
                            {"check", Verb::Check},     {"list", Verb::List}};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool FindVerb(const std::string& word, Verb* verb) {
  for (const VerbEntry& v : kVerbs)
    if (Lower(word) == v.Name) {
      *verb = v.Command;
      return true;
    }
  return false;
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// An option's value may not be empty: "--backup ''" names no file.
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("may not be empty") : std::string(); }, "");

// CLI11's message without the command's name it may start with, and with a small first letter.
std::string Reason(const CLI::ParseError& e, const std::string& command) {
  std::string text = e.what();
  if (text.rfind(command + ": ", 0) == 0) text.erase(0, command.size() + 2);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

const char* VerbName(Verb verb) {
  for (const VerbEntry& v : kVerbs)
    if (v.Command == verb) return v.Name;
  return "version";
}

bool ParseCommandLine(const std::vector<std::string>& given, Options* options, std::string* error) {
  // "/?" is the Windows spelling of --help.
  std::vector<std::string> words;
  for (const std::string& w : given) words.push_back(w == "/?" ? "--help" : w);
  Options o;
  if (words.empty()) return Fail(error, "qordex: no command given (try: qordex help)");
  const std::string first = Lower(words[0]);
  if (first == "--version") {
    if (words.size() > 1) return Fail(error, "qordex --version: unexpected argument '" + words[1] + "'");
    o.Command = Verb::Version;
    *options = o;
    return true;
  }
  // "qordex --help [COMMAND]" is "qordex help [COMMAND]".
  if (first != "--help" && first != "-h" && !FindVerb(words[0], &o.Command)) {
    if (!first.empty() && first[0] == '-') return Fail(error, "qordex: unknown option '" + words[0] + "' (try: qordex help)");
    return Fail(error, "qordex: unknown command '" + words[0] + "' (try: qordex help)");
  }
  const std::string name = VerbName(o.Command);
  const std::string command = "qordex " + name;

  CLI::App app(command, name);
  app.set_help_flag();
  app.allow_extras(false);
  // Repeats are counted below and refused with one message.
  app.option_defaults()->ignore_case()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-h,--help", o.Help);
  const bool changes = o.Command == Verb::Apply || o.Command == Verb::Restore;
  std::vector<std::string> itemWords;
  std::string helpOf;
  if (o.Command == Verb::Help) app.add_option("COMMAND", helpOf)->check(kNotEmpty);
  if (o.Command != Verb::Help) app.add_flag("--json", o.Json);
  if (o.Command == Verb::Status) app.add_flag("--values", o.Values);
  if (changes || o.Command == Verb::Rollback) app.add_flag("--what-if", o.WhatIf);
  if (changes) {
    app.add_flag("--no-backup", o.NoBackup);
    app.add_option("--backup", o.BackupFile)->type_name("FILE")->check(kNotEmpty);
    app.add_flag("--force", o.Force);
  }
  if (changes || o.Command == Verb::Check) app.add_option("ITEM", itemWords);
  if (o.Command == Verb::Rollback) {
    app.add_flag("--original", o.Original);
    app.add_option("FILE", o.RollbackFile)->check(kNotEmpty);
  }
  std::vector<std::string> rest(words.begin() + 1, words.end());
  std::reverse(rest.begin(), rest.end());  // CLI11 takes the words last first
  try {
    app.parse(rest);
  } catch (const CLI::ParseError& e) {
    return Fail(error, command + ": " + Reason(e, name));
  }
  // A repeated option is a mistake in a script, not a choice of the last one.
  for (const CLI::Option* opt : app.get_options())
    if (!opt->get_positional() && opt->count() > 1) return Fail(error, command + ": " + opt->get_name() + " given twice");

  if (o.Command == Verb::Help && !helpOf.empty()) {
    if (!FindVerb(helpOf, &o.Command)) return Fail(error, command + ": unknown command '" + helpOf + "'");
    o.Help = true;
  }
  for (const std::string& w : itemWords)
    if (!SelectItems(w, &o.Items))
      return Fail(error, command + ": unknown item or category '" + w +
                             "' (items are CATEGORY.ITEM as qordex list shows them, system, desktop, service, "
                             "network or all)");
  if (o.Help) {
    *options = o;
    return true;
  }
  if (changes && o.Items.empty()) return Fail(error, command + ": no ITEM given");
  if (o.Command == Verb::Check && o.Items.empty()) SelectItems("all", &o.Items);
  if (!o.BackupFile.empty() && o.NoBackup) return Fail(error, command + ": --backup and --no-backup exclude each other");
  if (o.Force && o.BackupFile.empty()) return Fail(error, command + ": --force goes with --backup FILE");
  if (o.Command == Verb::Rollback && o.RollbackFile.empty() && !o.Original)
    return Fail(error, command + ": give a backup FILE or --original");
  if (o.Command == Verb::Rollback && !o.RollbackFile.empty() && o.Original)
    return Fail(error, command + ": a backup FILE and --original exclude each other");
  *options = o;
  return true;
}

std::string ItemList() {
  std::string text;
  for (const ToolItem& item : ToolItems()) {
    std::string id = ItemId(item), category = CategoryName(item.Category);
    id.resize(std::max<size_t>(id.size(), 5), ' ');
    category.resize(std::max<size_t>(category.size(), 8), ' ');
    text += "  " + id + " " + category + " " + item.Title + "\n";
  }
  return text;
}

std::string HelpText(Verb verb) {
  switch (verb) {
    case Verb::Help:
    case Verb::Version:
      return "usage: qordex COMMAND [OPTIONS]\n"
             "Sees, changes and undoes the tweaks of TarnikS1.dll (loaded from this program's folder).\n"
             "  status [--json] [--values]      the OS record, every item's state, the multi-OS answer\n"
             "  check [ITEM...] [--json]        exit 0 when no item needs optimizing, 1 when one does\n"
             "  apply ITEM...                   apply items (CATEGORY.ITEM, system, desktop, service, network, all)\n"
             "  restore ITEM...                 write the items' restore settings\n"
             "  rollback FILE | --original      put back the values of a backup, or the machine's originals\n"
             "  multios [--json]                does the boot manager list more than one system\n"
             "  list [--json]                   the items\n"
             "  help COMMAND                    a command's own help (also: COMMAND --help, COMMAND /?)\n"
             "  --version                       this program's version and build, and the library's version\n"
             "Commands, options, categories and all may be written in any case.\n"
             "Exit status: 0 done, 1 failed (check: an item needs optimizing), 2 usage error,\n"
             "3 check could not check.\n"
             "Items:\n" +
             ItemList();
    case Verb::Status:
      return "usage: qordex status [--json] [--values]\n"
             "Prints the OS record, then every item with its category, number, title and state:\n"
             "needs optimizing, optimized, not checked (this Windows skips the check) or not acted on.\n"
             "  --values  also every value the item touches, per registry view: type and data, or absent\n"
             "  --json    the same as one JSON document\n";
    case Verb::Check:
      return "usage: qordex check [ITEM...] [--json]\n"
             "Checks the items (default: all) and lists those that need optimizing.\n"
             "Exit status: 0 none needs optimizing (each is optimized, or this Windows does not check or\n"
             "act on it), 1 one or more need optimizing, 2 usage error, 3 could not check (e.g. the\n"
             "library is missing or of another version).\n"
             "  --json    the result as one JSON document\n";
    case Verb::Apply:
    case Verb::Restore:
      return std::string("usage: qordex ") + VerbName(verb) +
             " ITEM... [--what-if] [--backup FILE [--force] | --no-backup] [--json]\n"
             "ITEM is CATEGORY.ITEM (e.g. 2.4), a category (system, desktop, service, network) or all.\n"
             "Before anything changes, the prior state of every value the items may touch is written\n"
             "to a backup (default: %ProgramData%\\TarnikS1\\backups\\qordex-YYYYMMDD-HHMMSS-NNN.reg),\n"
             "and values touched for the first time enter %ProgramData%\\TarnikS1\\originals.reg. Every\n"
             "value is read back afterwards; a state line per item follows, and each value that did not\n"
             "take is listed (exit status 1).\n"
             "  --what-if     print each value's current and planned state; change nothing\n"
             "  --backup FILE write the backup to FILE, which must not exist yet\n"
             "  --force       with --backup: FILE may be replaced (never the record of originals)\n"
             "  --no-backup   write no per-run backup (the record of originals is still kept)\n"
             "  --json        the values before and after, and whether each write took, as one JSON document\n";
    case Verb::MultiOS:
      return "usage: qordex multios [--json]\n"
             "Prints yes when the boot manager's display order lists more than one system, else no.\n";
    case Verb::List:
      return "usage: qordex list [--json]\n"
             "Prints every item: its CATEGORY.ITEM, category and title.\n";
    case Verb::Rollback:
      return "usage: qordex rollback FILE | --original [--what-if] [--json]\n"
             "Puts back every value of a backup made by apply or restore (also the boot-menu\n"
             "timeout), or with --original every value of %ProgramData%\\TarnikS1\\originals.reg. A file\n"
             "that is not such a backup, is cut off or names a key outside the catalogue is refused,\n"
             "and nothing is written. Every value is read back; what did not take is listed (exit 1).\n"
             "`reg import FILE` (the 64-bit reg) puts back the registry part as well.\n"
             "  --what-if     print each value's current state and the one the rollback leaves\n"
             "  --json        the values before and after, and whether each write took, as one JSON document\n";
  }
  return "";
}

}  // namespace qordex
