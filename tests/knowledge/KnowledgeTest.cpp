// The knowledge table: the one built into the program is sound and matches the catalogue, the
// honesty check finds each kind of fault in a small made-up table, and the texts, documents and
// the after-change answer say what the table says.
#include <gtest/gtest.h>
#include <windows.h>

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
        "verdicts": {
          "2000-xp-2003": {
            "optimize": {"effect": "changes the default", "from": "0", "to": "1", "text": "Writes 1.", "sources": [1]},
            "restore": {"effect": "already the default", "text": "Deletes it.", "sources": [1]},
            "defaults": [{"value": "V", "default": "0", "sources": [1]}],
            "benefit": {"text": "Faster.", "sources": [1]},
            "risks": [{"text": "A risk.", "sources": [1]}],
            "editions": [{"edition": "server", "text": "Servers differ.", "sources": [1]}],
            "sources": [1]
          },
          "vista-7-2008": {
            "optimize": {"effect": "not known", "text": "No source.", "sources": []},
            "restore": {"effect": "not known", "text": "No source.", "sources": []},
            "defaults": [], "benefit": null, "risks": [], "sources": []
          },
          "8-2012": {
            "optimize": {"effect": "already the default", "text": "Writes the default.", "sources": [1]},
            "restore": {"effect": "not known", "text": "No source.", "sources": []},
            "defaults": [], "benefit": null, "risks": [], "sources": [1]
          },
          "10-on": {
            "optimize": {"effect": "no documented effect", "text": "Not read.", "sources": [1]},
            "restore": {"effect": "not known", "text": "No source.", "sources": []},
            "defaults": [], "benefit": null, "risks": [], "sources": [1]
          }
        },
        "sources": [
          {"address": "https://learn.microsoft.com/a", "publisher": "vendor", "standing": "retired vendor documentation",
           "about": "Windows 2000", "passage": "It does this."},
          {"address": "http://example.org/b", "publisher": "third-party", "standing": "blog", "about": "not stated",
           "passage": "Restart."}
        ]
      }
    }
  })");
}

TEST(KnowledgeTable, TheFixtureIsSound) {
  EXPECT_EQ(Lines(knowledge::CheckTable(SoundTable().dump())), "");
  ASSERT_EQ(knowledge::ParseTable(SoundTable().dump()).size(), 1u);
  EXPECT_EQ(knowledge::ParseTable(SoundTable().dump())[0].When, knowledge::Effect::Restart);
  const std::vector<knowledge::Entry> entries = knowledge::ParseTable(SoundTable().dump());
  const knowledge::Verdict& v = entries[0].On(knowledge::Family::W2000XP2003);
  EXPECT_EQ(v.Optimize.Effect, knowledge::Outcome::ChangesDefault);
  EXPECT_EQ(v.Optimize.From + ">" + v.Optimize.To, "0>1");
  EXPECT_TRUE(v.HasBenefit);
  ASSERT_EQ(v.Editions.size(), 1u);
  EXPECT_EQ(v.Editions[0].Edition, "server");
  EXPECT_EQ(knowledge::RecommendationOf(v), knowledge::Advice::TradeOff);
  EXPECT_EQ(entries[0].Sources[0].Standing + " / " + entries[0].Sources[0].About, "retired vendor documentation / Windows 2000");
  EXPECT_EQ(knowledge::SourceKindText(entries[0].Sources[1]), "third-party, blog, about not stated");
}

// What a source is labelled, against where it is: its publisher follows its standing, the vendor's
// documentation is on its site and not among its retired pages when called current, and a mirror
// is off the vendor's site. Each row relabels one source of the sound table (nullptr keeps a
// field); "" means the table stays sound.
TEST(KnowledgeTable, SourceLabelsFollowWhatThePageIs) {
  struct Case {
    int source;
    const char* address;
    const char* publisher;
    const char* standing;
    const char* problem;
  };
  const Case cases[] = {
      {1, "https://learn.microsoft.com/en-us/archive/blogs/x", "third-party", "vendor employee's blog", ""},
      {1, "https://learn.microsoft.com/en-us/archive/msdn-magazine/x", "third-party", "magazine", ""},
      {1, "https://learn.microsoft.com/en-us/archive/x", "vendor-archive", "vendor article archive", ""},
      {1, "https://www.betaarchive.com/wiki/x", "vendor-archive", "vendor article archive", ""},
      {1, "https://library.example.org/msdn/x", "vendor-archive", "mirror", ""},
      {1, "https://learn.microsoft.com/en-us/windows/x", "vendor", "current vendor documentation", ""},
      {1, nullptr, "vendor-archive", nullptr,
       "item 1.1 source 1: a source of standing \"retired vendor documentation\" is published by vendor, not vendor-archive"},
      {2, nullptr, "vendor", "mirror", "item 1.1 source 2: a source of standing \"mirror\" is published by vendor-archive, not vendor"},
      {1, nullptr, nullptr, "vendor employee's blog",
       "item 1.1 source 1: a source of standing \"vendor employee's blog\" is published by third-party, not vendor"},
      {2, nullptr, "vendor-archive", nullptr, "item 1.1 source 2: a source of standing \"blog\" is published by third-party, not vendor-archive"},
      {2, nullptr, "vendor", "current vendor documentation", "item 1.1 source 2: a vendor source is not on the vendor's site (example.org)"},
      {1, nullptr, "vendor-archive", "mirror", "item 1.1 source 1: a mirror is on the vendor's own site (learn.microsoft.com)"},
      {1, "https://learn.microsoft.com/en-us/previous-versions/windows/it-pro/a", nullptr, "current vendor documentation",
       "item 1.1 source 1: a page under /previous-versions/ is labelled current vendor documentation"},
      {1, "https://learn.microsoft.com/en-us/Archive/blogs/a", nullptr, "current vendor documentation",
       "item 1.1 source 1: a page under /archive/ is labelled current vendor documentation"},
      {1, nullptr, nullptr, "official", "item 1.1 source 1: standing \"official\" is not one of the kinds of page the table knows"},
  };
  for (const Case& c : cases) {
    Json table = SoundTable();
    Json& source = table["items"]["1.1"]["sources"][c.source - 1];
    if (c.address) source["address"] = c.address;
    if (c.publisher) source["publisher"] = c.publisher;
    if (c.standing) source["standing"] = c.standing;
    const std::string problems = Lines(knowledge::CheckTable(table.dump()));
    const std::string at = std::string(source["standing"]) + " by " + std::string(source["publisher"]) + " at " +
                           std::string(source["address"]);
    if (*c.problem == 0) {
      EXPECT_EQ(problems, "") << at;
    } else {
      EXPECT_NE(problems.find(c.problem), std::string::npos) << at << "; reported:\n" << problems;
      EXPECT_TRUE(knowledge::ParseTable(table.dump()).empty()) << at;
    }
  }
}

// Adds a cited third source: another passage of source `of`'s page, with one field changed.
void AnotherPassage(Json& t, int of, const char* key, const char* value) {
  Json passage = t["items"]["1.1"]["sources"][of - 1];
  passage[key] = value;
  t["items"]["1.1"]["sources"].push_back(passage);
  t["items"]["1.1"]["risks"][0]["sources"] = {2, 3};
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
      {"a source without a standing", [](Json& t) { t["items"]["1.1"]["sources"][1].erase("standing"); },
       "item 1.1 source 2: has no standing"},
      {"a standing the table does not know", [](Json& t) { t["items"]["1.1"]["sources"][0]["standing"] = "official"; },
       "item 1.1 source 1: standing \"official\" is not one of the kinds of page the table knows"},
      {"a source that does not say what it is about", [](Json& t) { t["items"]["1.1"]["sources"][0]["about"] = ""; },
       "item 1.1 source 1: has no about"},
      {"an about that is no text", [](Json& t) { t["items"]["1.1"]["sources"][1]["about"] = 10; },
       "item 1.1 source 2: has no about"},
      {"one page about two Windows", [](Json& t) { AnotherPassage(t, 1, "about", "Windows 10 and 11"); },
       "item 1.1 source 3: gives its page another about than source 1"},
      {"one page of two standings", [](Json& t) { AnotherPassage(t, 2, "standing", "forum"); },
       "item 1.1 source 3: gives its page another standing than source 2"},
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
      {"no verdicts", [](Json& t) { t["items"]["1.1"].erase("verdicts"); }, "item 1.1: has no verdicts"},
      {"a family without a verdict", [](Json& t) { t["items"]["1.1"]["verdicts"].erase("10-on"); },
       "item 1.1: has no verdict for 10-on"},
      {"a verdict for no family", [](Json& t) { t["items"]["1.1"]["verdicts"]["95-98"] = t["items"]["1.1"]["verdicts"]["10-on"]; },
       "has a verdict for \"95-98\", which is no family"},
      {"an effect the table does not know",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["10-on"]["optimize"]["effect"] = "faster"; }, "effect is not one of"},
      {"a verdict without sources that does not say not known",
       [](Json& t) {
         Json& v = t["items"]["1.1"]["verdicts"]["10-on"];
         v["optimize"]["sources"] = Json::array();
         v["sources"] = Json::array();
       },
       "item 1.1 on 10-on optimize: gives an effect but carries no source"},
      {"a verdict whose list of sources is empty",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["10-on"]["sources"] = Json::array(); },
       "item 1.1 on 10-on: carries no source and does not say \"not known\""},
      {"a source cited but not listed",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["benefit"]["sources"] = {2}; },
       "item 1.1 on 2000-xp-2003: cites source 2 but does not list it in its sources"},
      {"a change of the default without from and to",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["optimize"].erase("to"); },
       "changes the default but does not say from what to what"},
      {"from and to on what does not change the default",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["8-2012"]["optimize"]["from"] = "1"; },
       "gives from and to but does not change the default"},
      {"a benefit without a source",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["benefit"]["sources"] = Json::array(); },
       "item 1.1 on 2000-xp-2003 benefit: carries no source"},
      {"a risk there without a source",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["risks"][0]["sources"] = Json::array(); },
       "item 1.1 on 2000-xp-2003 risk 1: carries no source"},
      {"a default without a source",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["defaults"][0]["sources"] = Json::array(); },
       "item 1.1 on 2000-xp-2003 default of V: carries no source"},
      {"an edition that is neither server nor workstation",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["2000-xp-2003"]["editions"][0]["edition"] = "home"; },
       "an edition note does not name server or workstation"},
      {"a verdict citing past the entry's sources",
       [](Json& t) { t["items"]["1.1"]["verdicts"]["10-on"]["sources"] = {1, 7}; },
       "source 7 is not among the entry's 2 sources"},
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
  for (auto& v : table["items"]["1.1"]["verdicts"].items()) v.value() = table["items"]["1.1"]["verdicts"]["vista-7-2008"];
  EXPECT_EQ(Lines(knowledge::CheckTable(table.dump())), "");
}

TEST(Advice, TheRuleGivesOneWordForEachCase) {
  using knowledge::Advice;
  using knowledge::Outcome;
  struct Case {
    Outcome optimize;
    bool benefit, risk;
    Advice advice;
  };
  const Case cases[] = {
      {Outcome::ChangesDefault, true, false, Advice::Recommended},
      {Outcome::ChangesDefault, true, true, Advice::TradeOff},
      {Outcome::ChangesDefault, false, true, Advice::NotRecommended},
      {Outcome::ChangesDefault, false, false, Advice::NotRecommended},
      {Outcome::AlreadyDefault, true, false, Advice::NoEffect},
      {Outcome::AlreadyDefault, false, true, Advice::NoEffect},
      {Outcome::NoDocumentedEffect, true, true, Advice::NoEffect},
      {Outcome::NoDocumentedEffect, false, false, Advice::NoEffect},
      {Outcome::NotKnown, false, true, Advice::NotRecommended},
      {Outcome::NotKnown, false, false, Advice::NotKnown},
      {Outcome::NotKnown, true, false, Advice::NotKnown},
      {Outcome::NotKnown, true, true, Advice::NotKnown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(knowledge::Recommend(c.optimize, c.benefit, c.risk), c.advice)
        << knowledge::OutcomeText(c.optimize) << ", benefit " << c.benefit << ", risk " << c.risk;

  // A benefit or risk counts only with a source.
  knowledge::Verdict v;
  v.Optimize.Effect = Outcome::ChangesDefault;
  v.HasBenefit = true;
  v.Benefit = {"Faster.", {}};
  EXPECT_EQ(knowledge::RecommendationOf(v), Advice::NotRecommended);
  v.Benefit.Sources = {1};
  EXPECT_EQ(knowledge::RecommendationOf(v), Advice::Recommended);
  v.Risks.push_back({"A risk.", {}});
  EXPECT_EQ(knowledge::RecommendationOf(v), Advice::Recommended);
  v.Risks[0].Sources = {2};
  EXPECT_EQ(knowledge::RecommendationOf(v), Advice::TradeOff);

  const std::pair<Advice, std::pair<const char*, const char*>> words[] = {
      {Advice::Recommended, {"recommended", "recommended"}},
      {Advice::TradeOff, {"trade-off", "a trade-off"}},
      {Advice::NotRecommended, {"not-recommended", "not recommended here"}},
      {Advice::NoEffect, {"no-effect", "no effect here"}},
      {Advice::NotKnown, {"not-known", "not known here"}},
  };
  for (const auto& w : words) {
    EXPECT_STREQ(knowledge::AdviceWord(w.first), w.second.first);
    EXPECT_STREQ(knowledge::AdviceText(w.first), w.second.second);
  }
}

TEST(Advice, FamilyOfATrueVersion) {
  using knowledge::Family;
  struct Case {
    unsigned major, minor, build, productType;
    bool known;
    Family family;
    bool server;
  };
  const Case cases[] = {
      {4, 0, 1381, 1, false, Family::W10On, false},        // NT 4.0
      {4, 10, 2222, 1, false, Family::W10On, false},       // 98
      {5, 0, 2195, 1, true, Family::W2000XP2003, false},   // 2000 Professional
      {5, 0, 2195, 3, true, Family::W2000XP2003, true},    // 2000 Server
      {5, 1, 2600, 1, true, Family::W2000XP2003, false},   // XP
      {5, 2, 3790, 1, true, Family::W2000XP2003, false},   // XP x64
      {5, 2, 3790, 2, true, Family::W2000XP2003, true},    // Server 2003, domain controller
      {6, 0, 6002, 1, true, Family::Vista7And2008, false}, // Vista
      {6, 0, 6002, 3, true, Family::Vista7And2008, true},  // Server 2008
      {6, 1, 7601, 1, true, Family::Vista7And2008, false}, // 7
      {6, 1, 7601, 3, true, Family::Vista7And2008, true},  // Server 2008 R2
      {6, 2, 9200, 1, true, Family::W8And2012, false},     // 8, or 10 as a program without a manifest sees it
      {6, 3, 9600, 3, true, Family::W8And2012, true},      // Server 2012 R2
      {6, 4, 9841, 1, true, Family::W10On, false},         // an early Windows 10 build
      {10, 0, 19045, 1, true, Family::W10On, false},       // 10
      {10, 0, 14393, 3, true, Family::W10On, true},        // Server 2016
      {10, 0, 22631, 1, true, Family::W10On, false},       // 11
  };
  for (const Case& c : cases) {
    const knowledge::MachineWindows w = knowledge::WindowsOf(c.major, c.minor, c.build, c.productType);
    const std::string at = std::to_string(c.major) + "." + std::to_string(c.minor) + " type " + std::to_string(c.productType);
    EXPECT_EQ(w.Known, c.known) << at;
    if (c.known) {
      EXPECT_EQ(w.Of, c.family) << at;
    }
    EXPECT_EQ(w.Server, c.server) << at;
  }
  for (knowledge::Family f : knowledge::kFamilies) {
    knowledge::Family back;
    ASSERT_TRUE(knowledge::ParseFamily(knowledge::FamilyKey(f), &back));
    EXPECT_EQ(back, f);
  }
}

// This program runs as Wine's default version (Windows 7), whatever its manifest says.
TEST(Advice, ThisMachineIsReadFromTheTrueVersion) {
  knowledge::TrueVersionInfo v;
  ASSERT_TRUE(knowledge::TrueVersion(&v));
  OSVERSIONINFOEXW reported = {};
  reported.dwOSVersionInfoSize = sizeof(reported);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&reported)));
  // A program with the test bed's manifest is told the truth by both.
  EXPECT_EQ(v.Major, reported.dwMajorVersion);
  EXPECT_EQ(v.Minor, reported.dwMinorVersion);
  EXPECT_EQ(v.Build, reported.dwBuildNumber);
  const knowledge::MachineWindows w = knowledge::ThisMachine();
  const knowledge::MachineWindows expected = knowledge::WindowsOf(v.Major, v.Minor, v.Build, v.ProductType);
  EXPECT_EQ(w.Known, expected.Known);
  EXPECT_EQ(w.Of, expected.Of);
}

// What the table says on today's Windows about items that move a machine away from its defaults.
TEST(Advice, BuiltInVerdictsOnTheFamilies) {
  using knowledge::Advice;
  using knowledge::Family;
  struct Case {
    const char* id;
    Family family;
    Advice advice;
  };
  const Case cases[] = {
      {"4.1", Family::W10On, Advice::NotRecommended},     // 128 to 64
      {"4.3", Family::W10On, Advice::NotRecommended},     // timestamps off
      {"4.6", Family::W10On, Advice::NotRecommended},     // MaxCmds 50 to 30
      {"1.2", Family::W10On, Advice::NotRecommended},     // the Restart Manager's wait
      {"3.5", Family::W10On, Advice::NotRecommended},     // last access back on by default
      {"3.5", Family::Vista7And2008, Advice::NoEffect},   // off by default from Vista on
      {"3.5", Family::W2000XP2003, Advice::TradeOff},
      {"4.4", Family::W2000XP2003, Advice::NoEffect},     // writes the Windows 2000 defaults
      {"2.4", Family::W2000XP2003, Advice::NoEffect},
      {"2.2", Family::W2000XP2003, Advice::Recommended},
      {"1.6", Family::W10On, Advice::Recommended},
      {"2.5", Family::W10On, Advice::NotKnown},
  };
  for (const Case& c : cases) {
    const knowledge::Entry* e = knowledge::FindEntry(c.id);
    ASSERT_NE(e, nullptr) << c.id;
    EXPECT_STREQ(knowledge::AdviceWord(knowledge::RecommendationOf(e->On(c.family))), knowledge::AdviceWord(c.advice))
        << c.id << " on " << knowledge::FamilyKey(c.family);
  }
  // Every verdict of the table rests on sources or says "not known".
  for (const knowledge::Entry& e : knowledge::Entries())
    for (Family f : knowledge::kFamilies) {
      const knowledge::Verdict& v = e.On(f);
      EXPECT_TRUE(!v.Sources.empty() || v.Optimize.Effect == knowledge::Outcome::NotKnown) << e.Id << " " << knowledge::FamilyKey(f);
      if (v.Optimize.Effect == knowledge::Outcome::ChangesDefault) {
        EXPECT_FALSE(v.Optimize.From.empty() || v.Optimize.To.empty()) << e.Id << " " << knowledge::FamilyKey(f);
      }
    }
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
                           "vendor, retired vendor documentation, about Windows 2000: https://learn.microsoft.com/en-us/previous-versions/windows/it-pro/"})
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

// explain opens, after the title, with the recommendation and verdict for the Windows given.
TEST(Explain, TextOpensWithTheAdviceForTheWindows) {
  using knowledge::Family;
  struct Case {
    const char* id;
    knowledge::MachineWindows windows;
    const char* opening;  // the line after the title
    const char* part;     // a part of the verdict's lines
  };
  const Case cases[] = {
      {"4.1", {true, Family::W10On, false}, "Advice here:   not recommended here (Windows 10, 11 and Server 2016 on).",
       "Optimize here: changes the default (128 to 64)"},
      {"1.5", {true, Family::W2000XP2003, true},
       "Advice here:   not recommended here (Windows 2000, XP and Server 2003, a server).", "Edition note:  Servers: "},
      {"2.4", {true, Family::W2000XP2003, false}, "Advice here:   no effect here (Windows 2000, XP and Server 2003).",
       "Restore here:  changes the default (1 to 0)"},
      {"2.5", {true, Family::Vista7And2008, false},
       "Advice here:   not known here (Windows Vista, 7, Server 2008 and 2008 R2).", "Defaults here: none documented."},
      {"1.6", {false, Family::W10On, false}, "Advice here:   none: the verdicts cover Windows 2000 and later.", ""},
  };
  for (const Case& c : cases) {
    const std::string text = knowledge::ExplainText(c.id, c.windows);
    const size_t second = text.find('\n') + 1;
    EXPECT_EQ(text.substr(second, text.find('\n', second) - second), c.opening) << text;
    EXPECT_NE(text.find(c.part), std::string::npos) << c.part << " in\n" << text;
    EXPECT_LT(text.find("Advice here:"), text.find("What it does:")) << text;
  }
  // Without a Windows given, the running one's.
  EXPECT_EQ(knowledge::ExplainText("4.1"), knowledge::ExplainText("4.1", knowledge::ThisMachine()));
}

TEST(Explain, JsonCarriesEveryFieldForEveryItem) {
  for (const std::string& id : CatalogueIds()) {
    const Json j = knowledge::ExplainJson(id);
    ASSERT_TRUE(j.is_object()) << id;
    std::vector<std::string> keys;
    for (const auto& m : j.items()) keys.push_back(m.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "does", "optimize", "restore", "windows", "takesEffect",
                                              "risks", "sources", "advice", "verdicts"}))
        << id;
    EXPECT_EQ(j["advice"]["known"], knowledge::ThisMachine().Known) << id;
    for (knowledge::Family f : knowledge::kFamilies) {
      const Json& v = j["verdicts"][knowledge::FamilyKey(f)];
      ASSERT_TRUE(v.is_object()) << id << " " << knowledge::FamilyKey(f);
      const std::string word = v["recommendation"].get<std::string>();
      EXPECT_TRUE(word == "recommended" || word == "trade-off" || word == "not-recommended" || word == "no-effect" ||
                  word == "not-known")
          << id << " " << word;
      knowledge::Outcome o;
      EXPECT_TRUE(knowledge::ParseOutcome(v["optimize"]["effect"].get<std::string>(), &o)) << id;
    }
    EXPECT_EQ(j["id"], id);
    EXPECT_FALSE(j["title"].get<std::string>().empty()) << id;
    knowledge::Effect when;
    EXPECT_TRUE(knowledge::ParseEffect(j["takesEffect"]["when"].get<std::string>(), &when)) << id;
    for (size_t i = 0; i < j["sources"].size(); ++i) {
      const Json& s = j["sources"][i];
      EXPECT_EQ(s["number"], i + 1) << id;
      EXPECT_FALSE(s["address"].get<std::string>().empty()) << id;
      EXPECT_FALSE(s["passage"].get<std::string>().empty()) << id;
      const char* publisher = knowledge::PublisherOf(s["standing"].get<std::string>());
      ASSERT_NE(publisher, nullptr) << id;
      EXPECT_EQ(publisher, s["publisher"].get<std::string>()) << id;
      EXPECT_FALSE(s["about"].get<std::string>().empty()) << id;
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

// The page states the rule and gives every item's recommendation on each family, as the rule has it.
TEST(CatalogueDoc, TheAdviceTableGivesEachItemsWordPerFamily) {
  const std::string page = knowledge::CatalogueMarkdown();
  for (const char* part : {"## Advice by Windows family", "**recommended**", "**a trade-off**", "**not recommended here**",
                           "**no effect here**", "**not known here**", "| Item | Title | 2000-xp-2003 | vista-7-2008 | 8-2012 | 10-on |"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    const knowledge::Entry* e = knowledge::FindEntry(qordex::ItemId(item));
    ASSERT_NE(e, nullptr);
    std::string row = "| [" + e->Id + "](#" + e->Id + ") | " + item.Title + " |";
    for (knowledge::Family f : knowledge::kFamilies)
      row += std::string(" ") + knowledge::AdviceWord(knowledge::RecommendationOf(e->On(f))) + " |";
    EXPECT_NE(page.find(row + "\n"), std::string::npos) << row;
  }
}

}  // namespace
