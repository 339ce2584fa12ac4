// What each catalogue item does, on which Windows the system is documented to read it, when a
// change takes effect, its risks, and who says so: the knowledge table (items.json beside this
// file), built into the program. Pure: no registry and no files; texts and documents are made
// from the table, the titles from the library's table as the tool reads it.
// The one exception is TrueVersion (TrueVersion.cpp), which asks the system for its version.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace knowledge {

using Json = nlohmann::ordered_json;

// When a change of an item's values takes effect.
enum class Effect { AtOnce, NextLogon, Restart, NotKnown };
// "at once", "at the next logon", "after a restart", "not known": the table's words.
const char* EffectText(Effect e);
// The Effect a table word names; false for a word that names none.
bool ParseEffect(const std::string& text, Effect* e);

// A public page and the short passage of it that supports a statement.
struct Source {
  std::string Address;
  std::string Publisher;  // "vendor", "vendor-archive" or "third-party"
  std::string Passage;
  std::string Standing;   // what kind of page it is: one of kStandings
  std::string About;      // the Windows the page itself is about, as it says, or "not stated"
};

// What kind of page a source is, and the publisher each kind goes with: the vendor's own
// documentation (current or retired) is "vendor", the vendor's articles as an archive or a
// mirror keeps them are "vendor-archive", everything else (a vendor employee's blog included)
// is "third-party".
struct StandingKind {
  const char* Standing;
  const char* Publisher;
};
constexpr StandingKind kStandings[] = {
    {"current vendor documentation", "vendor"},
    {"retired vendor documentation", "vendor"},
    {"vendor article archive", "vendor-archive"},
    {"mirror", "vendor-archive"},
    {"vendor employee's blog", "third-party"},
    {"magazine", "third-party"},
    {"book", "third-party"},
    {"forum", "third-party"},
    {"blog", "third-party"},
};
// The publisher a standing goes with, or nullptr for a word that is no standing.
const char* PublisherOf(const std::string& standing);
// "vendor, retired vendor documentation, about Windows 2000": who published a page, what kind of
// page it is and which Windows it is about, for people.
std::string SourceKindText(const Source& s);

// One statement and the numbers of the sources that support it (1 is the entry's first source).
struct Statement {
  std::string Text;
  std::vector<int> Sources;
};

// The Windows families a verdict is given for, oldest first.
enum class Family { W2000XP2003, Vista7And2008, W8And2012, W10On };
constexpr Family kFamilies[] = {Family::W2000XP2003, Family::Vista7And2008, Family::W8And2012, Family::W10On};
// "2000-xp-2003", "vista-7-2008", "8-2012", "10-on": the table's keys.
const char* FamilyKey(Family f);
// "Windows 2000, XP and Server 2003" and so on, for people.
const char* FamilyName(Family f);
bool ParseFamily(const std::string& key, Family* f);

// The Windows a machine runs, as far as the verdicts care: its family and whether it is a server.
struct MachineWindows {
  bool Known = false;  // false before Windows 2000 (and for a version not read)
  Family Of = Family::W10On;
  bool Server = false;
};
// The family of a Windows by its true version (major, minor, build) and product type
// (1 workstation, 2 domain controller, 3 server). The caller gives the true version: the
// version query reports 6.2 build 9200 on Windows 10 and later to a program without a
// compatibility manifest, which would read as Windows 8 here.
MachineWindows WindowsOf(unsigned major, unsigned minor, unsigned build, unsigned productType);

// The running system's true version, from ntdll's RtlGetVersion (TrueVersion.cpp).
struct TrueVersionInfo {
  unsigned Major = 0, Minor = 0, Build = 0, ProductType = 0;
};
bool TrueVersion(TrueVersionInfo* v);
// WindowsOf the true version; not known when it cannot be read.
MachineWindows ThisMachine();

// What optimize (or restore) does on a family, against that family's documented default.
enum class Outcome { NoDocumentedEffect, AlreadyDefault, ChangesDefault, NotKnown };
// "no documented effect", "already the default", "changes the default", "not known".
const char* OutcomeText(Outcome o);
bool ParseOutcome(const std::string& text, Outcome* o);

struct Change {
  Outcome Effect = Outcome::NotKnown;
  std::string From, To;  // only for ChangesDefault
  Statement Note;
};

// The documented default of one value on a family.
struct ValueDefault {
  std::string Value, Default;
  std::vector<int> Sources;
};

// An edition's own note ("server" or "workstation").
struct EditionNote {
  std::string Edition;
  Statement Note;
};

// What an item does on one family of Windows, and who says so.
struct Verdict {
  Change Optimize, Restore;
  std::vector<ValueDefault> Defaults;
  bool HasBenefit = false;
  Statement Benefit;
  std::vector<Statement> Risks;
  std::vector<EditionNote> Editions;
  std::vector<int> Sources;  // every source the verdict rests on; empty only for "not known"
};

// The recommendation for an item on a family.
enum class Advice { Recommended, TradeOff, NotRecommended, NoEffect, NotKnown };
// The rule, in one place:
// - optimize has no documented effect there, or writes what is already the default: no effect;
// - optimize changes the default: recommended with a documented benefit and no documented
//   risk, a trade-off with both, not recommended without a documented benefit (it moves the
//   machine away from its default for nothing documented);
// - what optimize does there is not known: not recommended where a risk is documented and no
//   benefit, otherwise not known (we do not call something harmless or useful unread).
Advice Recommend(Outcome optimize, bool documentedBenefit, bool documentedRisk);
Advice RecommendationOf(const Verdict& v);
// "recommended", "trade-off", "not-recommended", "no-effect", "not-known": the words for scripts.
const char* AdviceWord(Advice a);
// "recommended", "a trade-off", "not recommended here", "no effect here", "not known here".
const char* AdviceText(Advice a);
// When an item gets the word, for people: the rule above in one sentence.
const char* AdviceMeaning(Advice a);
constexpr Advice kAdvices[] = {Advice::Recommended, Advice::TradeOff, Advice::NotRecommended, Advice::NoEffect,
                               Advice::NotKnown};

// An item's recommendation on the given Windows: not known for an item the table lacks or a
// Windows it gives no verdicts for.
Advice AdviceOf(const std::string& itemId, const MachineWindows& windows);
// Why, in one line: the first documented risk where the advice weighs one (not recommended, a
// trade-off), else what optimize does there (its note alone where that is not known).
std::string AdviceReason(const std::string& itemId, const MachineWindows& windows);

// An item's knowledge.
struct Entry {
  std::string Id;          // "1.4"
  Statement Does;          // what the setting does
  Statement Optimize;      // what optimizing changes for the user
  Statement Restore;       // what restoring changes
  Statement Windows;       // which Windows the system is documented to read it on
  Effect When = Effect::NotKnown;
  Statement WhenNote;      // why, with its sources
  std::vector<Statement> Risks;
  Verdict Verdicts[4];          // by Family, in kFamilies' order
  std::vector<Source> Sources;  // empty: no public source found
  const Verdict& On(Family f) const { return Verdicts[static_cast<int>(f)]; }
};

// The problems of a table's text, one line each; empty for a sound table. The shape (schema 1,
// every field of every entry) and the honesty: a statement of what the value does or which
// Windows read it carries a source or says "not documented"; a timing other than "not known"
// and every risk carry a source; every source has an address, a publisher, a passage, a standing
// and what it is about, is cited, has the publisher its standing goes with, is on the vendor's
// own site where it is vendor documentation and off it where it is a mirror, and is not called
// current where the vendor's address files it among retired pages; the passages of one page give
// it one publisher, standing and about. Every entry has a verdict
// for each family: an effect word (with from and to where it changes the default), defaults,
// benefit and risks that carry sources, and a list of sources that holds every number the
// verdict cites and is empty only where optimize's effect is "not known".
std::vector<std::string> CheckTable(const std::string& text);
// The entries of a table's text, in its order; empty where CheckTable finds a problem.
std::vector<Entry> ParseTable(const std::string& text);
// Where the entries and the catalogue's item ids disagree: an id with no entry, an entry for an
// id the catalogue does not have. One line each; empty when they match.
std::vector<std::string> CoverageProblems(const std::vector<Entry>& entries, const std::vector<std::string>& itemIds);

// The table built into this program, and its entries.
const std::string& EmbeddedTable();
const std::vector<Entry>& Entries();
// The entry of an item id ("1.4"), or nullptr.
const Entry* FindEntry(const std::string& itemId);
// The catalogue's title of an item id, or "".
std::string ItemTitle(const std::string& itemId);

// For people, a few lines: first the recommendation and verdict for the given Windows, then what
// it does, what optimize and restore change, which Windows read it, when it takes effect, its
// risks, and who says so. Empty for an id the table lacks. The one-argument form is for the
// Windows this program runs on (ThisMachine).
std::string ExplainText(const std::string& itemId, const MachineWindows& windows);
std::string ExplainText(const std::string& itemId);
// The opening lines alone: the recommendation and the verdict for the given Windows.
std::string OpeningText(const Entry& e, const MachineWindows& windows);
// One line of an explanation, unbroken: its label ("Advice here:"; empty for a further risk or
// source) and its text. Wrap is false for a line the console never breaks (a source's address).
struct ExplainLine {
  std::string Label, Text;
  bool Wrap = true;
};
// The lines ExplainText and OpeningText break to the console's width, for a face that wraps
// them to its own: the opening lines first, then the rest, without the title line.
std::vector<ExplainLine> OpeningLines(const Entry& e, const MachineWindows& windows);
std::vector<ExplainLine> ExplainLines(const std::string& itemId, const MachineWindows& windows);
// Every field of the entry: id, title, does, optimize, restore, windows (each {text, sources}),
// takesEffect {when, note, sources}, risks [{text, sources}], sources [{number, address,
// publisher, standing, about, passage}], then advice {known, family, server, recommendation, text} for the given
// Windows and verdicts {family: {recommendation, optimize, restore, defaults, benefit, risks,
// editions, sources}}. null for an id the table lacks.
Json ExplainJson(const std::string& itemId, const MachineWindows& windows);
Json ExplainJson(const std::string& itemId);

// Whether a statement rests on a source and does not itself say "not documented".
bool Documented(const Statement& s);

// What a set of changed items needs before every change acts, by the table.
struct AfterChange {
  std::vector<std::string> Restart;   // ids that take effect after a restart
  std::vector<std::string> Logon;     // ids that take effect at the next logon
  std::vector<std::string> NotKnown;  // ids no source gives a time for
  bool NeedsRestart() const { return !Restart.empty(); }
  bool NeedsLogon() const { return !Logon.empty(); }
};
// Ids the table lacks count as not known; each id counts once.
AfterChange WhatChangeNeeds(const std::vector<std::string>& changedIds);
// " [1, 2]": the numbers of a statement's sources as the texts mark them; "" for none.
std::string SourceMarks(const std::vector<int>& sources);

// One line for people, or "" when nothing waits: "Takes effect after a restart: 1.4, 4.1; at the
// next logon: 1.1. Not known when: 1.5."
std::string AfterChangeText(const AfterChange& a);
// {"restartNeeded", "logonNeeded", "restart": [...], "logon": [...], "notKnown": [...]}.
Json AfterChangeJson(const AfterChange& a);

}  // namespace knowledge
