#include "CommandLine.h"

#include "HiveNames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace qordex {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool FindVerb(const std::string& word, Verb* verb) {
  for (const Command& c : Commands())
    if (c.Name[0] != '-' && Lower(word) == c.Name) {
      *verb = c.Id;
      return true;
    }
  return false;
}

// Words joined by ", " into lines of at most 90 columns.
std::string Wrapped(const std::vector<std::string>& words, std::string line) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i] + (i + 1 < words.size() ? "," : "");
    if (line.size() + 1 + word.size() > 90) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line;
}

std::string StatusWordsList() {
  std::vector<std::string> words;
  for (const StatusWords& w : kStatuses) words.push_back(w.Text);
  return Wrapped(words, "Prints the OS record, then every item with its category, number, title and state:");
}

const std::string kSetHelp =
    "ITEM is CATEGORY.ITEM (e.g. 2.4), a category (" + CategoryList() + "), all, or\n"
    "recommended (the items recommended on this Windows, as qordex status shows them).\n"
    "Before anything changes, the prior state of every value the items may touch is written\n"
    "to a backup (default: %ProgramData%\\TarnikS1\\backups\\qordex-YYYYMMDD-HHMMSS-NNN.reg),\n"
    "and values touched for the first time enter %ProgramData%\\TarnikS1\\originals.reg. Every\n"
    "value is read back afterwards; a state line per item follows, and each value that did not\n"
    "take is listed (exit status 1).\n"
    "  --what-if     print each value's current and planned state; change nothing\n"
    "  --backup FILE write the backup to FILE, which must not exist yet; never the state\n"
    "                folder's own (its folders, lock, record) nor a name ending in .partial;\n"
    "                a FILE named --x is given as .\\--x\n"
    "  --force       with --backup: FILE may be replaced (never the record of originals)\n"
    "  --no-backup   write no per-run backup (the record of originals is still kept)\n"
    "  --all-users   per-user items for every user's profile and the default profile\n"
    "                (always so when run as LocalSystem); a profile not reached fails\n"
    "  --json        the values before and after, and whether each write took, as one JSON document\n";

const std::vector<OptionRow> kOptions = {
    {kTakesRollback, "--original", nullptr, &Options::Original, nullptr, nullptr},
    {kTakesValues, "--values", nullptr, &Options::Values, nullptr, "[--values]"},
    {kTakesWhatIf, "--what-if", nullptr, &Options::WhatIf, nullptr, "[--what-if]"},
    {kTakesBackup, "--backup", "FILE", nullptr, &Options::BackupFile, "[--backup FILE [--force] | --no-backup]"},
    {kTakesBackup, "--force", nullptr, &Options::Force, nullptr, nullptr},
    {kTakesBackup, "--no-backup", nullptr, &Options::NoBackup, nullptr, nullptr},
    {kTakesWindows, "--windows", "FAMILY", nullptr, &Options::WindowsWord, "[--windows FAMILY]"},
    {kTakesAllUsers, "--all-users", nullptr, &Options::AllUsers, nullptr, "[--all-users]"},
    {kTakesJson, "--json", nullptr, &Options::Json, nullptr, "[--json]"},
};

const std::vector<Command> kCommands = {
    {"status", Verb::Status, kTakesJson | kTakesValues | kTakesAllUsers,
     "the OS record, every item's state, the multi-OS answer",
     StatusWordsList() + ".\n" +
         "Drifted: the library's check finds nothing, but apply would still change the values listed.\n"
         "Not checked: this Windows skips the check; not acted on: this Windows neither checks nor sets it.\n"
     "  --values  also every value the item touches, per registry view: type and data, or absent\n"
     "  --all-users  per-user items' state for every user's profile and the default profile\n"
     "            (always so when run as LocalSystem); exit 1 when a profile is not reached\n"
     "  --json    the same as one JSON document\n",
     kFailed},
    {"check", Verb::Check, kTakesJson | kTakesItems | kAllByDefault | kTakesAllUsers,
     "exit 0 when no item needs optimizing, 1 when one does",
     "Checks the items (default: all) and lists those that need optimizing, and those that have\n"
     "drifted: the library's check finds nothing, but apply would still change a value (listed).\n"
     "Exit status: 0 none needs optimizing or has drifted (each is optimized, or this Windows\n"
     "does not check or act on it), 1 one or more do, 2 usage error, 3 could not check (e.g.\n"
     "the library is missing or of another version, a user's profile was not reached, or the\n"
     "output could not be written).\n"
     "  --all-users  per-user items for every user's profile and the default profile (always\n"
     "            so when run as LocalSystem): compliant only when every user's is\n"
     "  --json    the result as one JSON document\n",
     kCouldNotCheck},
    {"apply", Verb::Apply, kTakesJson | kTakesWhatIf | kTakesBackup | kTakesItems | kNeedsItems | kTakesAllUsers,
     "apply items (CATEGORY.ITEM, " + CategoryList() + ", all)", kSetHelp, kFailed},
    {"restore", Verb::Restore, kTakesJson | kTakesWhatIf | kTakesBackup | kTakesItems | kNeedsItems | kTakesAllUsers,
     "write the items' restore settings", kSetHelp, kFailed},
    {"rollback", Verb::Rollback, kTakesJson | kTakesWhatIf | kTakesRollback | kTakesItems | kTakesAllUsers,
     "put back a backup's values or the machine's originals, all or ITEM...",
     "Puts back every value of a backup made by apply or restore (also the boot-menu\n"
     "timeout), or with --original every value of %ProgramData%\\TarnikS1\\originals.reg. A file\n"
     "that is not such a backup, is cut off or names a key outside the catalogue is refused,\n"
     "and nothing is written. Every value is read back; what did not take is listed (exit 1).\n"
     "`reg import FILE` (the 64-bit reg) puts back the registry part as well.\n"
     "With ITEM (as apply takes them: 2.2, a category, all) only those items' values are put\n"
     "back (the timeout only with 1.6); an item the backup holds nothing of is named. A key\n"
     "that was absent goes only when every catalogue value below it is of those items; else\n"
     "their values there are deleted and the key stays. The record itself never changes.\n"
     "Values of a user (HKEY_USERS\\SID) are put back where that user's hive is loaded; with\n"
     "--all-users (always so when run as LocalSystem) every profile's hive is loaded for the run.\n"
     "  --original    the record of originals instead of a backup FILE\n"
     "  --what-if     print each value's current state and the one the rollback leaves\n"
     "  --all-users   every profile's hive loaded for the run (above)\n"
     "  --json        the values before and after, and whether each write took, as one JSON document\n",
     kFailed},
    {"forget", Verb::Forget, kTakesJson | kTakesWhatIf | kTakesUser,
     "take a user whose profile is gone out of the record of originals",
     "Takes every value and absent key the record of originals names for USER (a SID as\n"
     "HKEY_USERS names it, or TarnikS1.DefaultProfile) out of the record, after writing them to a\n"
     "backup in %ProgramData%\\TarnikS1\\backups. For a user whose profile was deleted: its\n"
     "entries would fail every rollback --original --all-users. A user whose hive is loaded or\n"
     "whose profile still lists its hive is refused.\n"
     "  --what-if     print how many entries would leave the record; change nothing\n"
     "  --json        the result as one JSON document\n",
     kFailed},
    {"multios", Verb::MultiOS, kTakesJson, "does the boot manager list more than one system",
     "Prints yes when the boot manager's display order lists more than one system, else no.\n"
     "  --json    the answer as one JSON document\n",
     kFailed},
    {"list", Verb::List, kTakesJson, "the items",
     "Prints every item: its CATEGORY.ITEM, category and title.\n"
     "  --json    the items as one JSON document\n",
     kFailed},
    {"explain", Verb::Explain, kTakesJson | kTakesItems | kAllByDefault | kTakesWindows,
     "what each item does, which Windows read it, when it takes effect, who says so",
     "For each ITEM (all when none): the advice and verdict for this Windows, what the setting\n"
     "does, what optimize and restore change, on which Windows the system is documented to read\n"
     "it, when a change takes effect (at once, at the next logon, after a restart, not known),\n"
     "its risks, and the public pages that say so. \"not documented\" marks what no public\n"
     "source supports. Reads nothing on this machine but its Windows version.\n"
     "  --windows FAMILY  the advice and verdict for that Windows instead: 2000-xp-2003,\n"
     "            vista-7-2008, 8-2012 or 10-on, with -server after it for a server edition\n"
     "            (10-on-server)\n"
     "  --json    one JSON document: every field, each source with its address and passage\n",
     kFailed},
    {"help", Verb::Help, kTakesCommand, "a command's own help (also: COMMAND --help, COMMAND /?)", "", kFailed},
    {"--version", Verb::Version, 0, "this program's version and build, and the library's version", "", kFailed},
};

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// An option's value may not be empty: "--backup ''" names no file.
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("may not be empty") : std::string(); }, "");

// A value that reads as an option is an option swallowed: "--backup --what-if 2.2" would
// change the registry for real and name its backup "--what-if". Such a file is given as
// ".\--what-if". One dash is a file's own name, except -h, the one short option.
const CLI::Validator kNotAnOption(
    [](std::string& value) {
      return ReadsAsOption(value) ? "its value '" + value + "' reads as an option (a file of that name is .\\" +
                                        value + ")"
                                  : std::string();
    },
    "");

// The flag a word gives a value to ("--what-if=false" gives the --what-if flag), or null: a flag
// takes no value, and CLI11's "--what-if=false" would turn off what a script meant on.
const CLI::Option* FlagGivenAValue(const CLI::App& app, const std::string& word) {
  const size_t eq = word.find('=');
  if (word.rfind("--", 0) != 0 || eq == std::string::npos) return nullptr;
  const CLI::Option* option = app.get_option_no_throw(word.substr(0, eq));
  return option && option->get_expected_min() == 0 ? option : nullptr;
}

// CLI11's message without the command's name it may start with, and with a small first letter.
std::string Reason(const CLI::ParseError& e, const std::string& command) {
  std::string text = e.what();
  if (text.rfind(command + ": ", 0) == 0) text.erase(0, command.size() + 2);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

const std::vector<Command>& Commands() { return kCommands; }

const std::vector<OptionRow>& OptionRows() { return kOptions; }

std::string UsageOf(const Command& c) {
  std::string usage = c.Name;
  if (c.Takes & kTakesCommand) usage += " [COMMAND]";
  if (c.Takes & kTakesUser) usage += " USER";
  if (c.Takes & kTakesRollback) usage += " FILE | --original";
  if (c.Takes & kTakesItems) usage += c.Takes & kNeedsItems ? " ITEM..." : " [ITEM...]";
  for (const OptionRow& row : kOptions)
    if ((c.Takes & row.Bit) && row.Usage) usage += std::string(" ") + row.Usage;
  return usage;
}

bool ParseWindows(const std::string& word, knowledge::MachineWindows* windows) {
  static const std::string kServer = "-server";
  std::string key = Lower(word);
  const bool server = key.size() > kServer.size() && key.compare(key.size() - kServer.size(), kServer.size(), kServer) == 0;
  if (server) key.erase(key.size() - kServer.size());
  knowledge::Family family;
  if (!knowledge::ParseFamily(key, &family)) return false;
  windows->Known = true;
  windows->Of = family;
  windows->Server = server;
  return true;
}

bool ReadsAsOption(const std::string& value) { return value.rfind("--", 0) == 0 || Lower(value) == "-h"; }

const Command& CommandOf(Verb verb) {
  for (const Command& c : kCommands)
    if (c.Id == verb) return c;
  return kCommands.back();
}

const char* VerbName(Verb verb) { return verb == Verb::Version ? "version" : CommandOf(verb).Name; }

Intent IntentOf(const std::vector<std::string>& words) {
  Intent intent;
  // "--json=1" is refused, yet it asks for JSON: the failure is reported as a document.
  for (const std::string& w : words) intent.Json |= Lower(w) == "--json" || Lower(w).rfind("--json=", 0) == 0;
  if (words.empty()) return intent;
  if (Lower(words[0]) == "--version") {
    intent.Known = true;
    intent.Command = Verb::Version;
  } else {
    intent.Known = FindVerb(words[0], &intent.Command);
  }
  return intent;
}

bool ParseCommandLine(const std::vector<std::string>& given, Options* options, std::string* error) {
  // "/?" is the Windows spelling of --help.
  std::vector<std::string> words;
  for (const std::string& w : given) words.push_back(w == "/?" ? "--help" : w);
  Options o;
  o.Words = given;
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
  const unsigned takes = CommandOf(o.Command).Takes;
  for (const OptionRow& row : kOptions) {
    if (!(takes & row.Bit)) continue;
    if (row.Flag)
      app.add_flag(row.Name, o.*row.Flag);
    else
      app.add_option(row.Name, o.*row.Text)->type_name(row.Value)->check(kNotEmpty)->check(kNotAnOption);
  }
  std::vector<std::string> itemWords;
  std::string helpOf;
  if (takes & kTakesCommand) app.add_option("COMMAND", helpOf)->check(kNotEmpty);
  // rollback's words are FILE and then ITEM..., or with --original ITEM... alone: one list,
  // split below once --original is known.
  if (takes & kTakesItems) app.add_option(takes & kTakesRollback ? "FILE" : "ITEM", itemWords);
  if (takes & kTakesUser) app.add_option("USER", o.User)->check(kNotEmpty);
  for (size_t i = 1; i < words.size(); ++i)
    if (const CLI::Option* flag = FlagGivenAValue(app, words[i]))
      return Fail(error, command + ": " + flag->get_name() + " takes no value ('" + words[i] + "')");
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

  if ((takes & kTakesRollback) && !o.Original && !itemWords.empty()) {
    o.RollbackFile = itemWords.front();
    itemWords.erase(itemWords.begin());
    std::string why = kNotEmpty(o.RollbackFile);
    if (why.empty()) why = kNotAnOption(o.RollbackFile);
    if (!why.empty()) return Fail(error, command + ": FILE: " + why);
  }
  if (o.Command == Verb::Help && !helpOf.empty()) {
    if (!FindVerb(helpOf, &o.Command)) return Fail(error, command + ": unknown command '" + helpOf + "'");
    o.Help = true;
  }
  for (const std::string& w : itemWords)
    if (Lower(w) == "recommended")
      o.Recommended = true;
    else if (!SelectItems(w, &o.Items))
      return Fail(error, command + ": unknown item or category '" + w +
                             "' (items are CATEGORY.ITEM as qordex list shows them, " + CategoryList() + " or all)" +
                             (o.Original ? "; a backup FILE and --original exclude each other" : ""));
  if (o.Help) {
    *options = o;
    return true;
  }
  if (!o.WindowsWord.empty() && !ParseWindows(o.WindowsWord, &o.Windows.emplace())) {
    std::string known;
    for (knowledge::Family f : knowledge::kFamilies) known += std::string(known.empty() ? "" : ", ") + knowledge::FamilyKey(f);
    return Fail(error, command + ": --windows: unknown Windows family '" + o.WindowsWord + "' (families: " + known +
                           "; add -server for a server edition, e.g. " + knowledge::FamilyKey(knowledge::kFamilies[0]) +
                           "-server)");
  }
  if ((takes & kNeedsItems) && o.Items.empty() && !o.Recommended) return Fail(error, command + ": no ITEM given");
  if ((takes & kAllByDefault) && o.Items.empty() && !o.Recommended) SelectItems("all", &o.Items);
  if (!o.BackupFile.empty() && o.NoBackup) return Fail(error, command + ": --backup and --no-backup exclude each other");
  if (o.Force && o.BackupFile.empty()) return Fail(error, command + ": --force goes with --backup FILE");
  if ((takes & kTakesUser) && !IsAccountSid(o.User) && !IsToolMount(o.User))
    return Fail(error, command + (o.User.empty() ? ": no USER given" : ": '" + o.User + "' is no user's SID") +
                           " (a SID as the record names it, S-1-5-21-..., or TarnikS1.DefaultProfile)");
  if ((takes & kTakesRollback) && o.RollbackFile.empty() && !o.Original)
    return Fail(error, command + ": give a backup FILE or --original");
  *options = o;
  return true;
}

std::string ItemList() {
  std::string text;
  for (const ToolItem& item : ToolItems())
    text += "  " + ItemRow(ItemId(item), CategoryName(item.Category), nullptr, item.Title) + "\n";
  return text;
}

std::string HelpText(Verb verb) {
  if (verb != Verb::Help && verb != Verb::Version) {
    const Command& c = CommandOf(verb);
    return "usage: qordex " + UsageOf(c) + "\n" + c.Help;
  }
  std::string text =
      "usage: qordex COMMAND [OPTIONS]\n"
      "Sees, changes and undoes the tweaks of TarnikS1.dll (loaded from this program's folder).\n";
  // A usage too long for its column has its summary on the next line, in the column.
  for (const Command& c : kCommands) {
    std::string usage = UsageOf(c);
    usage.resize(std::max<size_t>(usage.size(), 31), ' ');
    text += "  " + usage + (usage.size() > 31 ? "\n" + std::string(34, ' ') : " ") + c.Summary + "\n";
  }
  return text +
         "Commands, options, categories and all may be written in any case.\n"
         "Exit status: 0 done, 1 failed (check: an item needs optimizing), 2 usage error,\n"
         "3 check could not check.\n"
         "Items:\n" +
         ItemList();
}

}  // namespace qordex
