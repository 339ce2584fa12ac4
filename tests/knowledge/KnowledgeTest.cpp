// The knowledge table: the one built into the program is sound and matches the catalogue, the
// honesty check finds each kind of fault in a small made-up table, and the texts, documents and
// the after-change answer say what the table says.
#include <gtest/gtest.h>

#include <functional>

#include "Catalogue.h"
#include "CatalogueDoc.h"
#include "CatalogueView.h"
#include "Knowledge.h"

namespace {

using knowledge::Json;

std::vector<std::string> CatalogueIds() {
  std::vector<std::string> ids;
  for (const qordex::ToolItem& item : qordex::ToolItems()) ids.push_back(qordex::ItemId(item));
  return ids;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(KnowledgeTable, BuiltInTableIsSoundAndCoversTheCatalogue) {
  EXPECT_EQ(Lines(knowledge::CheckTable(knowledge::EmbeddedTable())), "");
  EXPECT_EQ(Lines(knowledge::CoverageProblems(knowledge::Entries(), CatalogueIds())), "");
  EXPECT_EQ(knowledge::Entries().size(), qordex::ToolItems().size());
}

// A sound table of one entry; each case below breaks one rule of it.
Json SoundTable() {
  return Json::parse(R"({
    "schema": 1,
    "about": "a fixture",
    "items": {
      "1.1": {
        "does": {"text": "What it does.", "sources": [1]},
        "optimize": {"text": "Writes 1.", "sources": []},
        "restore": {"text": "Deletes it.", "sources": []},
        "windows": {"text": "Windows 2000.", "sources": [1]},
        "takesEffect": {"when": "after a restart", "note": "The page says so.", "sources": [2]},
        "risks": [{"text": "A risk.", "sources": [2]}],
        "sources": [
          {"address": "https://learn.microsoft.com/a", "publisher": "vendor", "passage": "It does this."},
          {"address": "http://example.org/b", "publisher": "third-party", "passage": "Restart."}
        ]
      }
    }
  })");
}

TEST(KnowledgeTable, TheFixtureIsSound) {
  EXPECT_EQ(Lines(knowledge::CheckTable(SoundTable().dump())), "");
  ASSERT_EQ(knowledge::ParseTable(SoundTable().dump()).size(), 1u);
  EXPECT_EQ(knowledge::ParseTable(SoundTable().dump())[0].When, knowledge::Effect::Restart);
}

TEST(KnowledgeTable, HonestyCheckFindsEachFault) {
  struct Case {
    const char* name;
    std::function<void(Json&)> breakIt;
    const char* problem;  // a part of the problem line the check must report
  };
  const Case cases[] = {
      {"versions without a source", [](Json& t) { t["items"]["1.1"]["windows"]["sources"] = Json::array(); },
       "item 1.1 windows: carries no source and does not say \"not documented\""},
      {"what it does without a source",
       [](Json& t) {
         t["items"]["1.1"]["does"] = {{"text", "It speeds things up."}, {"sources", Json::array()}};
       },
       "item 1.1 does: carries no source"},
      {"a timing without a source",
       [](Json& t) {
         t["items"]["1.1"]["takesEffect"]["sources"] = Json::array();
         t["items"]["1.1"]["risks"] = Json::array();
       },
       "takesEffect: gives a time but carries no source"},
      {"a timing the table does not know", [](Json& t) { t["items"]["1.1"]["takesEffect"]["when"] = "soon"; },
       "when is not one of"},
      {"a risk without a source", [](Json& t) { t["items"]["1.1"]["risks"].push_back({{"text", "x"}, {"sources", Json::array()}}); },
       "item 1.1 risk 2: carries no source"},
      {"a source number past the list", [](Json& t) { t["items"]["1.1"]["does"]["sources"] = {3}; },
       "source 3 is not among the entry's 2 sources"},
      {"a source without a passage", [](Json& t) { t["items"]["1.1"]["sources"][0]["passage"] = ""; },
       "item 1.1 source 1: has no passage"},
      {"a source without an address", [](Json& t) { t["items"]["1.1"]["sources"][0].erase("address"); },
       "item 1.1 source 1: has no address"},
      {"an address that is no web address", [](Json& t) { t["items"]["1.1"]["sources"][1]["address"] = "ftp://x/y"; },
       "is not an http or https address"},
      {"a vendor source off the vendor's site", [](Json& t) { t["items"]["1.1"]["sources"][1]["publisher"] = "vendor"; },
       "a vendor source is not on the vendor's site (example.org)"},
      {"a vendor page called third-party",
       [](Json& t) { t["items"]["1.1"]["sources"][0]["publisher"] = "vendor-archive"; },
       "is not marked vendor"},
      {"a look-alike host is not the vendor's",
       [](Json& t) { t["items"]["1.1"]["sources"][0]["address"] = "https://notmicrosoft.com/a"; },
       "a vendor source is not on the vendor's site (notmicrosoft.com)"},
      {"an unknown publisher", [](Json& t) { t["items"]["1.1"]["sources"][1]["publisher"] = "forum"; },
       "is not vendor, vendor-archive or third-party"},
      {"a page rather than a passage",
       [](Json& t) { t["items"]["1.1"]["sources"][1]["passage"] = std::string(401, 'x'); }, "passage is longer than"},
      {"a source nobody cites",
       [](Json& t) {
         t["items"]["1.1"]["takesEffect"]["sources"] = {1};
         t["items"]["1.1"]["risks"] = Json::array();
       },
       "item 1.1 source 2: is cited by no statement"},
      {"a missing field", [](Json& t) { t["items"]["1.1"].erase("restore"); }, "item 1.1: has no restore"},
      {"an unknown field", [](Json& t) { t["items"]["1.1"]["advice"] = "tweak it"; },
       "has a field the table does not know"},
      {"an id that is no item id", [](Json& t) { t["items"]["one"] = t["items"]["1.1"]; }, "item one: is not an item id"},
      {"another schema", [](Json& t) { t["schema"] = 2; }, "schema is not 1"},
  };
  for (const Case& c : cases) {
    Json table = SoundTable();
    c.breakIt(table);
    const std::string problems = Lines(knowledge::CheckTable(table.dump()));
    EXPECT_NE(problems.find(c.problem), std::string::npos) << c.name << "; reported:\n" << problems;
    EXPECT_TRUE(knowledge::ParseTable(table.dump()).empty()) << c.name;
  }
  EXPECT_EQ(Lines(knowledge::CheckTable("{ not json")), "table: is not JSON\n");
}

TEST(KnowledgeTable, UndocumentedStatementsNeedNoSource) {
  Json table = SoundTable();
  table["items"]["1.1"]["does"] = {{"text", "not documented"}, {"sources", Json::array()}};
  table["items"]["1.1"]["windows"] = {{"text", "not documented"}, {"sources", Json::array()}};
  table["items"]["1.1"]["takesEffect"] = {{"when", "not known"}, {"note", "No source says."}, {"sources", Json::array()}};
  table["items"]["1.1"]["risks"] = Json::array();
  table["items"]["1.1"]["sources"] = Json::array();
  EXPECT_EQ(Lines(knowledge::CheckTable(table.dump())), "");
}

TEST(KnowledgeTable, CoverageNamesMissingAndForeignEntries) {
  const std::vector<knowledge::Entry> entries = knowledge::ParseTable(SoundTable().dump());
  EXPECT_EQ(Lines(knowledge::CoverageProblems(entries, {"1.1"})), "");
  EXPECT_EQ(Lines(knowledge::CoverageProblems(entries, {"1.1", "2.2"})),
            "item 2.2: the catalogue has it, the knowledge table has no entry for it\n");
  EXPECT_EQ(Lines(knowledge::CoverageProblems(entries, {"2.2"})),
            "item 2.2: the catalogue has it, the knowledge table has no entry for it\n"
            "item 1.1: the knowledge table has an entry, the catalogue has no such item\n");
}

TEST(Explain, TextTellsWhatWhichWindowsWhenAndWhoSaysSo) {
  const std::string text = knowledge::ExplainText("1.4");
  EXPECT_EQ(text.rfind("1.4 I/O page-lock limit\n", 0), 0u) << text;
  for (const char* part : {"What it does:", "Read by:", "Takes effect:  after a restart.", "Who says so:",
                           "vendor: https://learn.microsoft.com/en-us/previous-versions/windows/it-pro/"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  // Lines fit 100 columns; only a line naming a long address may run over.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.find("://") == std::string::npos) {
      EXPECT_LE(line.size(), 100u) << line;
    }
  }

  EXPECT_NE(knowledge::ExplainText("3.6").find("Who says so:   no public source found."), std::string::npos);
  EXPECT_EQ(knowledge::ExplainText("9.9"), "");
}

TEST(Explain, JsonCarriesEveryFieldForEveryItem) {
  for (const std::string& id : CatalogueIds()) {
    const Json j = knowledge::ExplainJson(id);
    ASSERT_TRUE(j.is_object()) << id;
    std::vector<std::string> keys;
    for (const auto& m : j.items()) keys.push_back(m.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "does", "optimize", "restore", "windows", "takesEffect",
                                              "risks", "sources"}))
        << id;
    EXPECT_EQ(j["id"], id);
    EXPECT_FALSE(j["title"].get<std::string>().empty()) << id;
    knowledge::Effect when;
    EXPECT_TRUE(knowledge::ParseEffect(j["takesEffect"]["when"].get<std::string>(), &when)) << id;
    for (size_t i = 0; i < j["sources"].size(); ++i) {
      const Json& s = j["sources"][i];
      EXPECT_EQ(s["number"], i + 1) << id;
      EXPECT_FALSE(s["address"].get<std::string>().empty()) << id;
      EXPECT_FALSE(s["passage"].get<std::string>().empty()) << id;
    }
  }
  EXPECT_TRUE(knowledge::ExplainJson("9.9").is_null());
}

TEST(AfterChange, SaysWhatTheChangedItemsWaitFor) {
  struct Case {
    std::vector<std::string> changed;
    std::vector<std::string> restart, logon, notKnown;
    const char* text;
  };
  const Case cases[] = {
      {{}, {}, {}, {}, ""},
      {{"1.4", "1.1", "4.1"}, {"1.4", "4.1"}, {"1.1"}, {}, "Takes effect after a restart: 1.4, 4.1; at the next logon: 1.1."},
      {{"1.1", "1.1", "2.6"}, {}, {"1.1", "2.6"}, {}, "Takes effect at the next logon: 1.1, 2.6."},
      {{"1.5", "9.9"}, {}, {}, {"1.5", "9.9"}, "Not known when: 1.5, 9.9."},
      {{"1.6", "2.4"}, {"1.6"}, {}, {"2.4"}, "Takes effect after a restart: 1.6. Not known when: 2.4."},
  };
  for (const Case& c : cases) {
    const knowledge::AfterChange a = knowledge::WhatChangeNeeds(c.changed);
    EXPECT_EQ(a.Restart, c.restart) << c.text;
    EXPECT_EQ(a.Logon, c.logon) << c.text;
    EXPECT_EQ(a.NotKnown, c.notKnown) << c.text;
    EXPECT_EQ(knowledge::AfterChangeText(a), c.text);
    const Json j = knowledge::AfterChangeJson(a);
    EXPECT_EQ(j["restartNeeded"], !c.restart.empty());
    EXPECT_EQ(j["logonNeeded"], !c.logon.empty());
    EXPECT_EQ(j["restart"].get<std::vector<std::string>>(), c.restart);
  }
}

// The page shows, in each item's section, every value the library's table names for the item.
TEST(CatalogueDoc, EachSectionNamesTheLibrarysValues) {
  EXPECT_EQ(Lines(knowledge::CatalogueDocProblems()), "");
  const std::string page = knowledge::CatalogueMarkdown();
  const std::vector<qordex::ToolItem>& items = qordex::ToolItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string heading = "\n## " + qordex::ItemId(items[i]) + " " + items[i].Title + "\n";
    const size_t start = page.find(heading);
    ASSERT_NE(start, std::string::npos) << heading;
    const size_t end = i + 1 < items.size() ? page.find("\n## " + qordex::ItemId(items[i + 1]) + " ") : page.size();
    const std::string section = page.substr(start, end - start);
    if (!items[i].Def) {
      EXPECT_NE(section.find("c:\\boot.ini"), std::string::npos);
      continue;
    }
    EXPECT_NE(section.find(items[i].Def->Key), std::string::npos) << heading;
    for (int v = 0; v < items[i].Def->ValueCount(); ++v)
      EXPECT_NE(section.find(std::string("| `") + items[i].Def->Values[v].Name + "` |"), std::string::npos)
          << heading << items[i].Def->Values[v].Name;
  }
  EXPECT_EQ(page.back(), '\n');
  EXPECT_EQ(page.find('\r'), std::string::npos);
}

}  // namespace
