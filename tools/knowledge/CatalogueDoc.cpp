#include "CatalogueDoc.h"

#include "Catalogue.h"
#include "CatalogueView.h"
#include "Knowledge.h"

namespace knowledge {
namespace {

using tarnik::TItemDef;
using tarnik::TSetting;
using tarnik::TValueDef;

std::vector<std::string> CatalogueIds() {
  std::vector<std::string> ids;
  for (const qordex::ToolItem& item : qordex::ToolItems()) ids.push_back(qordex::ItemId(item));
  return ids;
}

// Prose for Markdown: a backslash would escape the character after it.
std::string Md(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  return "?";
}

const char* TypeText(tarnik::TValueType type) {
  switch (type) {
    case tarnik::vtString: return "REG_SZ";
    case tarnik::vtNumericString: return "REG_SZ, read as a number";
    case tarnik::vtInteger: return "REG_DWORD";
  }
  return "?";
}

std::string SettingText(const TSetting& s) {
  switch (s.Kind) {
    case tarnik::skKeep: return "left as it is";
    case tarnik::skDelete: return "deleted";
    case tarnik::skText: return std::string("`\"") + s.Text + "\"`";
    case tarnik::skNumber: return std::to_string(s.Number);
    case tarnik::skPageLockLimit: return "the page-lock limit for the machine's memory";
  }
  return "?";
}

const char* ConditionText(tarnik::TCondition c) {
  switch (c) {
    case tarnik::cdAlways: return "every Windows";
    case tarnik::cdMajorAbove5: return "Windows Vista and later";
    case tarnik::cdMajorBelow6: return "Windows 2000, XP, Server 2003 and earlier";
    case tarnik::cdNotSeven: return "every Windows but 7 and Server 2008 R2 (short name \"7\")";
    case tarnik::cdMajorAbove5Not2008: return "Windows Vista and later, except Server 2008";
  }
  return "?";
}

const char* CheckViewText(tarnik::TViewRule rule) {
  switch (rule) {
    case tarnik::vrOwn: return "reads the process's own view";
    case tarnik::vr64: return "reads the 64-bit view";
    case tarnik::vrOwnThen64: return "reads the process's own view, then the 64-bit view where the own view holds the optimized setting";
  }
  return "?";
}

const char* SetViewText(tarnik::TViewRule rule) {
  switch (rule) {
    case tarnik::vrOwn: return "write the process's own view";
    case tarnik::vr64: return "write the 64-bit view";
    case tarnik::vrOwnThen64: return "write the process's own view, and under WOW64 the 64-bit view as well";
  }
  return "?";
}

std::string Para(const char* label, const Statement& s) { return std::string("**") + label + "** " + Md(s.Text) + SourceMarks(s.Sources) + "\n\n"; }

std::string ValuesOfRegistryItem(const TItemDef& def) {
  std::string out = "Key `" + RootName(def.Root) + "\\" + def.Key + "`.\n\n";
  out += std::string("The check ") + CheckViewText(def.CheckView) + ", on " + ConditionText(def.CheckWhen) +
         "; optimize and restore " + SetViewText(def.SetView) + ", on " + ConditionText(def.SetWhen) + ".\n\n";
  out += "| Value | Type | Optimize leaves | Restore leaves | Read by the check | Only on |\n";
  out += "|---|---|---|---|---|---|\n";
  for (int i = 0; i < def.ValueCount(); ++i) {
    const TValueDef& v = def.Values[i];
    out += std::string("| `") + v.Name + "` | " + TypeText(v.Type) + " | " + SettingText(v.Apply) + " | " +
           SettingText(v.Restore) + " | " + (v.Checked ? "yes" : "no") + " | " + ConditionText(v.When) + " |\n";
  }
  return out + "\n";
}

std::string ValuesOfBootMenu() {
  return "Not a registry value: the boot menu's timeout, which the library keeps in `c:\\boot.ini` before "
         "Windows Vista and in the boot configuration from Vista on. Optimize writes " +
         std::to_string(tarnik::kBootTimeoutOptimized) + " seconds where the boot menu lists more than one system "
         "and waits longer than " + std::to_string(tarnik::kBootTimeoutLimit) + " seconds, and nothing otherwise; "
         "restore writes " + std::to_string(tarnik::kBootTimeoutRestored) + " seconds.\n\n";
}

std::string KnowledgeOf(const Entry& e) {
  std::string out;
  out += Para("What it does.", e.Does);
  out += Para("Optimize.", e.Optimize);
  out += Para("Restore.", e.Restore);
  out += Para("Windows that read it.", e.Windows);
  out += std::string("**Takes effect:** ") + EffectText(e.When) + ". " + Md(e.WhenNote.Text) + SourceMarks(e.WhenNote.Sources) + "\n\n";
  if (e.Risks.empty()) {
    out += "**Risks.** None documented.\n\n";
  } else {
    out += "**Risks.**\n\n";
    for (const Statement& r : e.Risks) out += "- " + Md(r.Text) + SourceMarks(r.Sources) + "\n";
    out += "\n";
  }
  if (e.Sources.empty()) return out + "**Sources.** No public source found.\n\n";
  out += "**Sources.**\n\n";
  for (size_t i = 0; i < e.Sources.size(); ++i) {
    const std::string number = std::to_string(i + 1) + ". ";
    // The passage is indented as far as the item's text, so that it stays inside the item.
    out += number + Md(SourceKindText(e.Sources[i])) + ": <" + e.Sources[i].Address + ">\n" + std::string(number.size(), ' ') +
           "> " + Md(e.Sources[i].Passage) + "\n";
  }
  return out + "\n";
}

std::string ChangeText(const Change& c) {
  std::string s = OutcomeText(c.Effect);
  if (c.Effect == Outcome::ChangesDefault) s += " (" + Md(c.From) + " to " + Md(c.To) + ")";
  return s + ": " + Md(c.Note.Text) + SourceMarks(c.Note.Sources);
}

// For each family: the recommendation, then the verdict it rests on.
std::string VerdictsOf(const Entry& e) {
  std::string out = "**By Windows family.**\n\n";
  for (Family f : kFamilies) {
    const Verdict& v = e.On(f);
    out += std::string("- ") + FamilyName(f) + ": **" + AdviceText(RecommendationOf(v)) + "**. Optimize " +
           ChangeText(v.Optimize) + " Restore " + ChangeText(v.Restore);
    std::vector<std::string> defaults;
    for (const ValueDefault& d : v.Defaults) defaults.push_back("`" + d.Value + "` " + Md(d.Default) + SourceMarks(d.Sources));
    if (!defaults.empty()) {
      out += " Defaults: ";
      for (size_t i = 0; i < defaults.size(); ++i) out += (i ? "; " : "") + defaults[i];
      out += ".";
    }
    out += " Benefit: " + (v.HasBenefit ? Md(v.Benefit.Text) + SourceMarks(v.Benefit.Sources) : std::string("none documented."));
    for (const Statement& r : v.Risks) out += " Risk: " + Md(r.Text) + SourceMarks(r.Sources);
    for (const EditionNote& n : v.Editions) out += " For " + n.Edition + "s: " + Md(n.Note.Text) + SourceMarks(n.Note.Sources);
    out += "\n";
  }
  return out + "\n";
}

}  // namespace

std::vector<std::string> CatalogueDocProblems() {
  std::vector<std::string> problems = CheckTable(EmbeddedTable());
  if (!problems.empty()) return problems;
  return CoverageProblems(Entries(), CatalogueIds());
}

Coverage TableCoverage() {
  Coverage c;
  for (const Entry& e : Entries()) {
    ++c.Items;
    c.Does += Documented(e.Does);
    c.Windows += Documented(e.Windows);
    c.Timing += e.When != Effect::NotKnown;
  }
  return c;
}

std::string CatalogueMarkdown() {
  std::string out =
      "# The catalogue\n\n"
      "Generated by `make catalogue` from the knowledge table (`tools/knowledge/items.json`) and the library's "
      "table (`UQordexOpti/Catalogue.cpp`, read the way `qordex` reads it); do not edit it by hand. A test fails "
      "when this page and the generator disagree.\n\n"
      "Each section gives the values an item touches and what optimize and restore leave in them, then what the "
      "setting does, on which Windows the system is documented to read it, when a change takes effect, its risks, "
      "and the public pages that say so, each with the passage that supports the statements citing its number. "
      "Where no public source was found, the page says \"not documented\". Each source says who published it, "
      "what kind of page it is and which Windows the page itself is about, as the page says (\"not stated\" "
      "where it does not): the vendor's documentation, current or retired, on the vendor's own site (vendor); "
      "the vendor's articles as an archive or a mirror keeps them (vendor-archive); or a third party's page "
      "(third-party): a vendor employee's blog, a magazine, a book, a forum or a blog. A retired page tells what "
      "the vendor wrote for the Windows it is about, not what later Windows do.\n\n";

  const Coverage c = TableCoverage();
  out += "A public source was found for what the value does for " + std::to_string(c.Does) + " of " +
         std::to_string(c.Items) + " items, for the Windows that read it for " + std::to_string(c.Windows) +
         ", and for when a change takes effect for " + std::to_string(c.Timing) + ".\n\n";

  out += "| Item | Title | Takes effect | What it does | Windows that read it |\n|---|---|---|---|---|\n";
  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    const Entry* e = FindEntry(qordex::ItemId(item));
    if (!e) continue;
    out += "| [" + e->Id + "](#" + e->Id + ") | " + item.Title + " | " + EffectText(e->When) + " | " +
           (Documented(e->Does) ? "documented" : "not documented") + " | " +
           (Documented(e->Windows) ? "documented" : "not documented") + " |\n";
  }
  out += "\n";

  out +=
      "## Advice by Windows family\n\n"
      "Many items come from the Windows 2000 and XP years. For four families of Windows (2000, XP and Server 2003; "
      "Vista, 7, Server 2008 and 2008 R2; 8, 8.1, Server 2012 and 2012 R2; 10, 11 and Server 2016 on) each item's "
      "section says what optimize does there against that family's documented default (no documented effect, "
      "already the default, changes the default, or not known), the documented defaults, a documented benefit and "
      "the documented risks there, and who says so. One rule turns that into the recommendation:\n\n";
  for (Advice a : kAdvices) out += std::string("- **") + AdviceText(a) + "**: " + AdviceMeaning(a) + ";\n";
  out.replace(out.size() - 2, 1, ".");
  out +=
      "\n"
      "`qordex explain ITEM` opens with the recommendation for the family of the Windows it runs on, read from the "
      "true version of the system; `qordex explain ITEM --windows FAMILY` with the recommendation for that family "
      "(a column's key, with `-server` after it for a server edition). Hosts get the same table: the release's "
      "`sdk/advice/TarnikS1.advice.json`, described by `TarnikS1.advice.schema.json` beside it, carries every "
      "item's verdicts, recommendations and sources and this rule.\n\n";
  out += "| Item | Title |";
  for (Family f : kFamilies) out += std::string(" ") + FamilyKey(f) + " |";
  out += "\n|---|---|---|---|---|---|\n";
  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    const Entry* e = FindEntry(qordex::ItemId(item));
    if (!e) continue;
    out += "| [" + e->Id + "](#" + e->Id + ") | " + item.Title + " |";
    for (Family f : kFamilies) out += std::string(" ") + AdviceWord(RecommendationOf(e->On(f))) + " |";
    out += "\n";
  }
  out += "\n";

  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    const Entry* e = FindEntry(qordex::ItemId(item));
    if (!e) continue;
    out += "<a id=\"" + e->Id + "\"></a>\n\n## " + e->Id + " " + item.Title + "\n\n";
    out += std::string("Category ") + qordex::CategoryName(item.Category) + ", item " + std::to_string(item.Item) + ". ";
    out += item.Def ? ValuesOfRegistryItem(*item.Def) : ValuesOfBootMenu();
    out += VerdictsOf(*e);
    out += KnowledgeOf(*e);
  }
  // One line end at the end of the page.
  while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

std::string AdviceTableText() {
  Json families = Json::array();
  for (Family f : kFamilies) families.push_back({{"key", FamilyKey(f)}, {"name", FamilyName(f)}});
  Json words = Json::array();
  for (Advice a : kAdvices) words.push_back({{"word", AdviceWord(a)}, {"text", AdviceText(a)}, {"when", AdviceMeaning(a)}});
  Json items = Json::array();
  for (const qordex::ToolItem& item : qordex::ToolItems()) {
    Json entry = ExplainJson(qordex::ItemId(item), MachineWindows{});
    if (entry.is_null()) continue;
    // The advice for one machine is the host's to work out from the family it runs on.
    entry.erase("advice");
    items.push_back(std::move(entry));
  }
  const Json table{{"schema", 1},
                   {"about",
                    "What qordex explain shows for every catalogue item: what the setting does, what optimize and "
                    "restore write, when a change takes effect, its risks, and for each Windows family the verdict "
                    "and the recommendation the rule gives, with the public sources every statement rests on "
                    "(numbers into the item's sources, 1 first). A host picks the family of the Windows it runs on "
                    "by the true version (RtlGetVersion and the product type), not by GetVersionEx."},
                   {"families", families},
                   {"recommendations", words},
                   {"items", items}};
  return table.dump(2) + "\n";
}

}  // namespace knowledge
