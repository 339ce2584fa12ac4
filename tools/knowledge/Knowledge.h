// What each catalogue item does, on which Windows the system is documented to read it, when a
// change takes effect, its risks, and who says so: the knowledge table (items.json beside this
// file), built into the program. Pure: no registry and no files; texts and documents are made
// from the table, the titles from the library's table as the tool reads it.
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
};

// One statement and the numbers of the sources that support it (1 is the entry's first source).
struct Statement {
  std::string Text;
  std::vector<int> Sources;
};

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
  std::vector<Source> Sources;  // empty: no public source found
};

// The problems of a table's text, one line each; empty for a sound table. The shape (schema 1,
// every field of every entry) and the honesty: a statement of what the value does or which
// Windows read it carries a source or says "not documented"; a timing other than "not known"
// and every risk carry a source; every source has an address, a publisher and a passage, is
// cited, and is on the vendor's own site exactly when it says "vendor".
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

// For people, a few lines: what it does, what optimize and restore change, which Windows read
// it, when it takes effect, its risks, and who says so. Empty for an id the table lacks.
std::string ExplainText(const std::string& itemId);
// Every field of the entry: id, title, does, optimize, restore, windows (each {text, sources}),
// takesEffect {when, note, sources}, risks [{text, sources}], sources [{number, address,
// publisher, passage}]. null for an id the table lacks.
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
