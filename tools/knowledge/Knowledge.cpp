#include "Knowledge.h"

#include <algorithm>
#include <set>

#include "CatalogueView.h"

namespace knowledge {

// KnowledgeTable.cpp, generated from items.json at build time.
extern const char kTableText[];

namespace {

struct EffectName {
  Effect Value;
  const char* Text;
};
constexpr EffectName kEffects[] = {
    {Effect::AtOnce, "at once"},
    {Effect::NextLogon, "at the next logon"},
    {Effect::Restart, "after a restart"},
    {Effect::NotKnown, "not known"},
};

struct FamilyWords {
  Family Value;
  const char* Key;
  const char* Name;
};
constexpr FamilyWords kFamilyNames[] = {
    {Family::W2000XP2003, "2000-xp-2003", "Windows 2000, XP and Server 2003"},
    {Family::Vista7And2008, "vista-7-2008", "Windows Vista, 7, Server 2008 and 2008 R2"},
    {Family::W8And2012, "8-2012", "Windows 8, 8.1, Server 2012 and 2012 R2"},
    {Family::W10On, "10-on", "Windows 10, 11 and Server 2016 on"},
};

struct OutcomeName {
  Outcome Value;
  const char* Text;
};
constexpr OutcomeName kOutcomes[] = {
    {Outcome::NoDocumentedEffect, "no documented effect"},
    {Outcome::AlreadyDefault, "already the default"},
    {Outcome::ChangesDefault, "changes the default"},
    {Outcome::NotKnown, "not known"},
};

struct AdviceName {
  Advice Value;
  const char* Word;
  const char* Text;
  const char* Meaning;
};
// The words and, for people, the rule Recommend applies.
constexpr AdviceName kAdvice[] = {
    {Advice::Recommended, "recommended", "recommended",
     "optimize changes the default, with a documented benefit and no documented risk there"},
    {Advice::TradeOff, "trade-off", "a trade-off",
     "optimize changes the default, with a documented benefit and a documented risk"},
    {Advice::NotRecommended, "not-recommended", "not recommended here",
     "optimize changes the default without a documented benefit, or what it does there is not known and a risk "
     "is documented with no benefit"},
    {Advice::NoEffect, "no-effect", "no effect here",
     "optimize has no documented effect there, or writes what is already the default"},
    {Advice::NotKnown, "not-known", "not known here",
     "no source says what optimize does there, and no risk without a benefit is documented. Not known is not "
     "called harmless: it is its own word"},
};

const char* const kEditions[] = {"server", "workstation"};

const char* const kPublishers[] = {"vendor", "vendor-archive", "third-party"};
// The longest passage the table quotes: a short passage, not a page.
constexpr size_t kMaxPassage = 400;
const char kNotDocumented[] = "not documented";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The host of an http or https address, lower case; "" for anything else.
std::string HostOf(const std::string& address) {
  const std::string lower = Lower(address);
  size_t start;
  if (lower.rfind("https://", 0) == 0)
    start = 8;
  else if (lower.rfind("http://", 0) == 0)
    start = 7;
  else
    return "";
  const size_t end = lower.find_first_of("/?#:", start);
  return lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The vendor's own sites: microsoft.com and msdn.com, with their subdomains.
bool OnVendorSite(const std::string& host) {
  for (const std::string site : {"microsoft.com", "msdn.com"})
    if (host == site || (host.size() > site.size() && host.compare(host.size() - site.size() - 1, std::string::npos,
                                                                   "." + site) == 0))
      return true;
  return false;
}

bool HasOnly(const Json& object, std::initializer_list<const char*> keys) {
  for (const auto& member : object.items())
    if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return member.key() == k; }) == keys.end())
      return false;
  return true;
}

// A member's text; "" where the object or the text is missing.
std::string TextOf(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : "";
}

bool IsItemId(const std::string& id) {
  const size_t dot = id.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == id.size()) return false;
  for (size_t i = 0; i < id.size(); ++i)
    if (i != dot && (id[i] < '0' || id[i] > '9')) return false;
  return true;
}

// Checks one table, collecting its problems as "where: what".
class TableCheck {
 public:
  explicit TableCheck(const std::string& text) { Run(text); }
  std::vector<std::string> Problems;

 private:
  void Add(const std::string& where, const std::string& what) { Problems.push_back(where + ": " + what); }

  // A list of source numbers, each within 1..count; marks the numbers used.
  void Numbers(const std::string& where, const Json& list, size_t count, std::set<size_t>* used) {
    if (!list.is_array()) return Add(where, "sources is not a list of numbers");
    for (const Json& n : list) {
      if (!n.is_number_integer()) {
        Add(where, "a source number is not a whole number");
        continue;
      }
      const long long number = n.get<long long>();
      if (number < 1 || static_cast<size_t>(number) > count)
        Add(where, "source " + std::to_string(number) + " is not among the entry's " + std::to_string(count) +
                       " sources");
      else
        used->insert(static_cast<size_t>(number));
    }
  }

  // A statement {text, sources}. mustCite: it needs a source; mayBeUndocumented: without one,
  // it must say "not documented".
  void Statement(const std::string& where, const Json& s, size_t count, std::set<size_t>* used, bool mustCite,
                 bool undocumentedWithoutSource) {
    if (!s.is_object() || !HasOnly(s, {"text", "sources"}) || !s.contains("text") || !s.contains("sources"))
      return Add(where, "is not an object of text and sources alone");
    if (!s["text"].is_string() || s["text"].get<std::string>().empty()) Add(where, "has no text");
    Numbers(where, s["sources"], count, used);
    const bool cited = s["sources"].is_array() && !s["sources"].empty();
    if (mustCite && !cited) Add(where, "carries no source");
    if (undocumentedWithoutSource && !cited && s["text"].is_string() &&
        s["text"].get<std::string>().find(kNotDocumented) == std::string::npos)
      Add(where, "carries no source and does not say \"not documented\"");
  }

  void Source(const std::string& where, const Json& s) {
    if (!s.is_object() || !HasOnly(s, {"address", "publisher", "standing", "about", "passage"}))
      return Add(where, "is not an object of address, publisher, standing, about and passage alone");
    for (const char* key : {"address", "publisher", "standing", "about", "passage"})
      if (!s.contains(key) || !s[key].is_string() || s[key].get<std::string>().empty())
        return Add(where, std::string("has no ") + key);
    const std::string address = s["address"].get<std::string>();
    const std::string publisher = s["publisher"].get<std::string>();
    const std::string standing = s["standing"].get<std::string>();
    const std::string passage = s["passage"].get<std::string>();
    const std::string host = HostOf(address);
    if (host.empty()) Add(where, "address " + address + " is not an http or https address");
    if (std::find(std::begin(kPublishers), std::end(kPublishers), publisher) == std::end(kPublishers))
      Add(where, "publisher \"" + publisher + "\" is not vendor, vendor-archive or third-party");
    const char* expected = PublisherOf(standing);
    if (!expected)
      Add(where, "standing \"" + standing + "\" is not one of the kinds of page the table knows");
    else if (publisher != expected)
      Add(where, "a source of standing \"" + standing + "\" is published by " + expected + ", not " + publisher);
    // The vendor's documentation is on its own site; a copy of the vendor's text there would be
    // the vendor's page itself.
    if (!host.empty() && publisher == "vendor" && !OnVendorSite(host))
      Add(where, "a vendor source is not on the vendor's site (" + host + ")");
    if (!host.empty() && standing == "mirror" && OnVendorSite(host))
      Add(where, "a mirror is on the vendor's own site (" + host + ")");
    // The vendor keeps its retired pages under these folders; such a page is not current.
    if (standing == "current vendor documentation" && OnVendorSite(host))
      for (const char* retired : {"/previous-versions/", "/archive/"})
        if (Lower(address).find(retired) != std::string::npos)
          Add(where, std::string("a page under ") + retired + " is labelled current vendor documentation");
    if (passage.size() > kMaxPassage) Add(where, "passage is longer than " + std::to_string(kMaxPassage) + " bytes");
  }

  // Passages of one page: the page has one publisher, one standing and one Windows it is about.
  void SamePageSameKind(const std::string& at, const Json& sources) {
    for (size_t i = 0; i < sources.size(); ++i)
      for (size_t j = 0; j < i; ++j) {
        const Json& a = sources[j];
        const Json& b = sources[i];
        if (TextOf(a, "address") != TextOf(b, "address")) continue;
        for (const char* key : {"publisher", "standing", "about"})
          if (TextOf(a, key) != TextOf(b, key))
            Add(at + " source " + std::to_string(i + 1),
                std::string("gives its page another ") + key + " than source " + std::to_string(j + 1));
        break;
      }
  }

  void Entry(const std::string& id, const Json& e) {
    const std::string at = "item " + id;
    if (!IsItemId(id)) Add(at, "is not an item id like 1.4");
    if (!e.is_object()) return Add(at, "is not an object");
    for (const char* key : {"does", "optimize", "restore", "windows", "takesEffect", "risks", "verdicts", "sources"})
      if (!e.contains(key)) Add(at, std::string("has no ") + key);
    if (!HasOnly(e, {"does", "optimize", "restore", "windows", "takesEffect", "risks", "verdicts", "sources"}))
      Add(at, "has a field the table does not know");
    if (!e.contains("sources") || !e["sources"].is_array()) return Add(at, "sources is not a list");

    const Json& sources = e["sources"];
    for (size_t i = 0; i < sources.size(); ++i) Source(at + " source " + std::to_string(i + 1), sources[i]);
    SamePageSameKind(at, sources);
    const size_t count = sources.size();
    std::set<size_t> used;
    if (e.contains("does")) Statement(at + " does", e["does"], count, &used, false, true);
    if (e.contains("optimize")) Statement(at + " optimize", e["optimize"], count, &used, false, false);
    if (e.contains("restore")) Statement(at + " restore", e["restore"], count, &used, false, false);
    if (e.contains("windows")) Statement(at + " windows", e["windows"], count, &used, false, true);
    if (e.contains("takesEffect")) TakesEffect(at + " takesEffect", e["takesEffect"], count, &used);
    if (e.contains("risks")) {
      if (!e["risks"].is_array()) {
        Add(at, "risks is not a list");
      } else {
        for (size_t i = 0; i < e["risks"].size(); ++i)
          Statement(at + " risk " + std::to_string(i + 1), e["risks"][i], count, &used, true, false);
      }
    }
    if (e.contains("verdicts")) Verdicts(at, e["verdicts"], count, &used);
    for (size_t n = 1; n <= count; ++n)
      if (!used.count(n)) Add(at + " source " + std::to_string(n), "is cited by no statement");
  }

  // {family: verdict} for exactly the four families.
  void Verdicts(const std::string& at, const Json& v, size_t count, std::set<size_t>* used) {
    if (!v.is_object()) return Add(at, "verdicts is not an object");
    for (const FamilyWords& f : kFamilyNames)
      if (!v.contains(f.Key)) Add(at, std::string("has no verdict for ") + f.Key);
    for (const auto& member : v.items()) {
      Family f;
      if (!ParseFamily(member.key(), &f))
        Add(at, "has a verdict for \"" + member.key() + "\", which is no family");
      else
        Verdict(at + " on " + member.key(), member.value(), count, used);
    }
  }

  void Verdict(const std::string& where, const Json& v, size_t count, std::set<size_t>* used) {
    if (!v.is_object() || !HasOnly(v, {"optimize", "restore", "defaults", "benefit", "risks", "editions", "sources"}))
      return Add(where, "is not an object of optimize, restore, defaults, benefit, risks, editions and sources");
    for (const char* key : {"optimize", "restore", "defaults", "benefit", "risks", "sources"})
      if (!v.contains(key)) return Add(where, std::string("has no ") + key);
    std::set<size_t> cited;  // what the verdict's parts cite
    const Outcome optimize = Change(where + " optimize", v["optimize"], count, &cited);
    Change(where + " restore", v["restore"], count, &cited);
    if (!v["defaults"].is_array()) {
      Add(where, "defaults is not a list");
    } else {
      for (const Json& d : v["defaults"]) {
        if (!d.is_object() || !HasOnly(d, {"value", "default", "sources"}) || !d.contains("value") ||
            !d.contains("default") || !d["value"].is_string() || !d["default"].is_string() || !d.contains("sources")) {
          Add(where, "a default is not an object of value, default and sources");
          continue;
        }
        Numbers(where + " default of " + d["value"].get<std::string>(), d["sources"], count, &cited);
        if (!d["sources"].is_array() || d["sources"].empty())
          Add(where + " default of " + d["value"].get<std::string>(), "carries no source");
      }
    }
    if (!v["benefit"].is_null()) Statement(where + " benefit", v["benefit"], count, &cited, true, false);
    if (!v["risks"].is_array()) {
      Add(where, "risks is not a list");
    } else {
      for (size_t i = 0; i < v["risks"].size(); ++i)
        Statement(where + " risk " + std::to_string(i + 1), v["risks"][i], count, &cited, true, false);
    }
    if (v.contains("editions")) {
      if (!v["editions"].is_array()) return Add(where, "editions is not a list");
      for (const Json& n : v["editions"]) {
        if (!n.is_object() || !n.contains("edition") || !n["edition"].is_string() ||
            std::find(std::begin(kEditions), std::end(kEditions), n["edition"].get<std::string>()) == std::end(kEditions)) {
          Add(where, "an edition note does not name server or workstation");
          continue;
        }
        Json note = n;
        note.erase("edition");
        Statement(where + " " + n["edition"].get<std::string>() + " note", note, count, &cited, true, false);
      }
    }
    std::set<size_t> listed;
    Numbers(where + " sources", v["sources"], count, &listed);
    if (listed.empty() && optimize != Outcome::NotKnown) Add(where, "carries no source and does not say \"not known\"");
    for (size_t n : cited)
      if (!listed.count(n)) Add(where, "cites source " + std::to_string(n) + " but does not list it in its sources");
    used->insert(cited.begin(), cited.end());
    used->insert(listed.begin(), listed.end());
  }

  // {effect, from, to, text, sources}: from and to exactly where the effect changes the default;
  // any effect but "not known" carries a source.
  Outcome Change(const std::string& where, const Json& c, size_t count, std::set<size_t>* used) {
    Outcome effect = Outcome::NotKnown;
    if (!c.is_object() || !HasOnly(c, {"effect", "from", "to", "text", "sources"}) || !c.contains("effect") ||
        !c.contains("text") || !c.contains("sources")) {
      Add(where, "is not an object of effect, text and sources (and from and to)");
      return effect;
    }
    if (!c["effect"].is_string() || !ParseOutcome(c["effect"].get<std::string>(), &effect)) {
      Add(where, "effect is not one of: no documented effect, already the default, changes the default, not known");
      effect = Outcome::NotKnown;
    }
    const bool hasFromTo = c.contains("from") && c.contains("to") && c["from"].is_string() && c["to"].is_string() &&
                           !c["from"].get<std::string>().empty() && !c["to"].get<std::string>().empty();
    if (effect == Outcome::ChangesDefault && !hasFromTo) Add(where, "changes the default but does not say from what to what");
    if (effect != Outcome::ChangesDefault && (c.contains("from") || c.contains("to")))
      Add(where, "gives from and to but does not change the default");
    if (!c["text"].is_string() || c["text"].get<std::string>().empty()) Add(where, "has no text");
    Numbers(where, c["sources"], count, used);
    if (effect != Outcome::NotKnown && (!c["sources"].is_array() || c["sources"].empty()))
      Add(where, "gives an effect but carries no source");
    return effect;
  }

  void TakesEffect(const std::string& where, const Json& t, size_t count, std::set<size_t>* used) {
    if (!t.is_object() || !HasOnly(t, {"when", "note", "sources"}) || !t.contains("when") || !t.contains("note") ||
        !t.contains("sources"))
      return Add(where, "is not an object of when, note and sources alone");
    Effect when = Effect::NotKnown;
    if (!t["when"].is_string() || !ParseEffect(t["when"].get<std::string>(), &when))
      Add(where, "when is not one of: at once, at the next logon, after a restart, not known");
    if (!t["note"].is_string() || t["note"].get<std::string>().empty()) Add(where, "has no note");
    Numbers(where, t["sources"], count, used);
    if (when != Effect::NotKnown && (!t["sources"].is_array() || t["sources"].empty()))
      Add(where, "gives a time but carries no source");
  }

  void Run(const std::string& text) {
    const Json table = Json::parse(text, nullptr, false);
    if (table.is_discarded()) return Add("table", "is not JSON");
    if (!table.is_object()) return Add("table", "is not an object");
    if (!HasOnly(table, {"schema", "about", "items"})) Add("table", "has a member other than schema, about, items");
    if (!table.contains("schema") || table["schema"] != 1) Add("table", "schema is not 1");
    if (!table.contains("items") || !table["items"].is_object()) return Add("table", "items is not an object");
    for (const auto& item : table["items"].items()) Entry(item.key(), item.value());
  }
};

Statement ReadStatement(const Json& s) {
  Statement out{s["text"].get<std::string>(), {}};
  for (const Json& n : s["sources"]) out.Sources.push_back(n.get<int>());
  return out;
}

Change ReadChange(const Json& c) {
  Change out;
  ParseOutcome(c["effect"].get<std::string>(), &out.Effect);
  out.From = c.value("from", "");
  out.To = c.value("to", "");
  out.Note = ReadStatement(c);
  return out;
}

Verdict ReadVerdict(const Json& v) {
  Verdict out;
  out.Optimize = ReadChange(v["optimize"]);
  out.Restore = ReadChange(v["restore"]);
  for (const Json& d : v["defaults"])
    out.Defaults.push_back({d["value"].get<std::string>(), d["default"].get<std::string>(), d["sources"].get<std::vector<int>>()});
  out.HasBenefit = !v["benefit"].is_null();
  if (out.HasBenefit) out.Benefit = ReadStatement(v["benefit"]);
  for (const Json& r : v["risks"]) out.Risks.push_back(ReadStatement(r));
  if (v.contains("editions"))
    for (const Json& n : v["editions"]) out.Editions.push_back({n["edition"].get<std::string>(), ReadStatement(n)});
  out.Sources = v["sources"].get<std::vector<int>>();
  return out;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? separator : "") + parts[i];
  return s;
}

// label (padded), then text broken into lines of at most width bytes, continued under the text.
std::string Field(const std::string& label, const std::string& text) {
  constexpr size_t kIndent = 15, kWidth = 100;
  std::string out = label;
  out.resize(kIndent, ' ');
  size_t column = kIndent, at = 0;
  bool first = true;
  while (at < text.size()) {
    // A word, or a whole "[1, 2]" of source numbers, which is never broken.
    size_t end = text.find(' ', text[at] == '[' && text.find(']', at) != std::string::npos ? text.find(']', at) : at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kIndent, ' ');
      column = kIndent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
    at = end + 1;
  }
  return out + "\n";
}

// The lines as the console prints them, each label padded; a line that is never broken kept whole.
std::string Fields(const std::vector<ExplainLine>& lines) {
  std::string out;
  for (const ExplainLine& l : lines) {
    if (l.Wrap) {
      out += Field(l.Label, l.Text);
    } else {
      std::string label = l.Label;
      label.resize(15, ' ');
      out += label + l.Text + "\n";
    }
  }
  return out;
}

Json StatementJson(const Statement& s) { return Json{{"text", s.Text}, {"sources", s.Sources}}; }

}  // namespace

std::string SourceKindText(const Source& s) { return s.Publisher + ", " + s.Standing + ", about " + s.About; }

namespace {

}  // namespace

const char* EffectText(Effect e) {
  for (const EffectName& n : kEffects)
    if (n.Value == e) return n.Text;
  return "not known";
}

bool ParseEffect(const std::string& text, Effect* e) {
  for (const EffectName& n : kEffects)
    if (text == n.Text) {
      *e = n.Value;
      return true;
    }
  return false;
}

const char* FamilyKey(Family f) {
  for (const FamilyWords& n : kFamilyNames)
    if (n.Value == f) return n.Key;
  return "?";
}

const char* FamilyName(Family f) {
  for (const FamilyWords& n : kFamilyNames)
    if (n.Value == f) return n.Name;
  return "?";
}

bool ParseFamily(const std::string& key, Family* f) {
  for (const FamilyWords& n : kFamilyNames)
    if (key == n.Key) {
      *f = n.Value;
      return true;
    }
  return false;
}

MachineWindows WindowsOf(unsigned major, unsigned minor, unsigned /*build*/, unsigned productType) {
  MachineWindows w;
  w.Server = productType == 2 || productType == 3;  // domain controller or server
  if (major < 5) return w;  // NT 4.0 and the 9x line: no verdicts
  w.Known = true;
  if (major == 5)
    w.Of = Family::W2000XP2003;  // 5.0 2000, 5.1 XP, 5.2 XP x64 and Server 2003
  else if (major == 6 && minor <= 1)
    w.Of = Family::Vista7And2008;  // 6.0 Vista and 2008, 6.1 7 and 2008 R2
  else if (major == 6 && minor <= 3)
    w.Of = Family::W8And2012;  // 6.2 8 and 2012, 6.3 8.1 and 2012 R2
  else
    w.Of = Family::W10On;  // 6.4 (early Windows 10 builds) and 10.0: 10, 11, Server 2016 on
  return w;
}

MachineWindows ThisMachine() {
  TrueVersionInfo v;
  if (!TrueVersion(&v)) return MachineWindows();
  return WindowsOf(v.Major, v.Minor, v.Build, v.ProductType);
}

const char* OutcomeText(Outcome o) {
  for (const OutcomeName& n : kOutcomes)
    if (n.Value == o) return n.Text;
  return "not known";
}

bool ParseOutcome(const std::string& text, Outcome* o) {
  for (const OutcomeName& n : kOutcomes)
    if (text == n.Text) {
      *o = n.Value;
      return true;
    }
  return false;
}

Advice Recommend(Outcome optimize, bool documentedBenefit, bool documentedRisk) {
  switch (optimize) {
    case Outcome::NoDocumentedEffect:
    case Outcome::AlreadyDefault: return Advice::NoEffect;
    case Outcome::ChangesDefault:
      if (!documentedBenefit) return Advice::NotRecommended;
      return documentedRisk ? Advice::TradeOff : Advice::Recommended;
    case Outcome::NotKnown: return documentedRisk && !documentedBenefit ? Advice::NotRecommended : Advice::NotKnown;
  }
  return Advice::NotKnown;
}

Advice RecommendationOf(const Verdict& v) {
  const bool benefit = v.HasBenefit && !v.Benefit.Sources.empty();
  const bool risk = std::any_of(v.Risks.begin(), v.Risks.end(), [](const Statement& r) { return !r.Sources.empty(); });
  return Recommend(v.Optimize.Effect, benefit, risk);
}

const char* AdviceWord(Advice a) {
  for (const AdviceName& n : kAdvice)
    if (n.Value == a) return n.Word;
  return "not-known";
}

const char* AdviceText(Advice a) {
  for (const AdviceName& n : kAdvice)
    if (n.Value == a) return n.Text;
  return "not known here";
}

const char* AdviceMeaning(Advice a) {
  for (const AdviceName& n : kAdvice)
    if (n.Value == a) return n.Meaning;
  return "";
}

const char* PublisherOf(const std::string& standing) {
  for (const StandingKind& k : kStandings)
    if (standing == k.Standing) return k.Publisher;
  return nullptr;
}

bool Documented(const Statement& s) { return !s.Sources.empty() && s.Text.rfind(kNotDocumented, 0) != 0; }

std::string SourceMarks(const std::vector<int>& sources) {
  if (sources.empty()) return "";
  std::string s = " [";
  for (size_t i = 0; i < sources.size(); ++i) s += (i ? ", " : "") + std::to_string(sources[i]);
  return s + "]";
}

std::vector<std::string> CheckTable(const std::string& text) { return TableCheck(text).Problems; }

std::vector<Entry> ParseTable(const std::string& text) {
  std::vector<Entry> entries;
  if (!CheckTable(text).empty()) return entries;
  const Json table = Json::parse(text, nullptr, false);
  for (const auto& item : table["items"].items()) {
    const Json& e = item.value();
    Entry entry;
    entry.Id = item.key();
    entry.Does = ReadStatement(e["does"]);
    entry.Optimize = ReadStatement(e["optimize"]);
    entry.Restore = ReadStatement(e["restore"]);
    entry.Windows = ReadStatement(e["windows"]);
    ParseEffect(e["takesEffect"]["when"].get<std::string>(), &entry.When);
    entry.WhenNote = ReadStatement(Json{{"text", e["takesEffect"]["note"]}, {"sources", e["takesEffect"]["sources"]}});
    for (const Json& r : e["risks"]) entry.Risks.push_back(ReadStatement(r));
    for (Family f : kFamilies) entry.Verdicts[static_cast<int>(f)] = ReadVerdict(e["verdicts"][FamilyKey(f)]);
    for (const Json& s : e["sources"])
      entry.Sources.push_back({s["address"].get<std::string>(), s["publisher"].get<std::string>(),
                               s["passage"].get<std::string>(), s["standing"].get<std::string>(),
                               s["about"].get<std::string>()});
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> CoverageProblems(const std::vector<Entry>& entries, const std::vector<std::string>& itemIds) {
  std::vector<std::string> problems;
  for (const std::string& id : itemIds)
    if (std::none_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.Id == id; }))
      problems.push_back("item " + id + ": the catalogue has it, the knowledge table has no entry for it");
  for (const Entry& e : entries)
    if (std::find(itemIds.begin(), itemIds.end(), e.Id) == itemIds.end())
      problems.push_back("item " + e.Id + ": the knowledge table has an entry, the catalogue has no such item");
  return problems;
}

const std::string& EmbeddedTable() {
  static const std::string text = kTableText;
  return text;
}

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = ParseTable(EmbeddedTable());
  return entries;
}

const Entry* FindEntry(const std::string& itemId) {
  for (const Entry& e : Entries())
    if (e.Id == itemId) return &e;
  return nullptr;
}

std::string ItemTitle(const std::string& itemId) {
  for (const qordex::ToolItem& item : qordex::ToolItems())
    if (qordex::ItemId(item) == itemId) return item.Title;
  return "";
}

std::vector<ExplainLine> OpeningLines(const Entry& e, const MachineWindows& windows) {
  if (!windows.Known) return {{"Advice here:", "none: the verdicts cover Windows 2000 and later."}};
  const Verdict& v = e.On(windows.Of);
  const auto change = [](const Change& c) {
    std::string s = OutcomeText(c.Effect);
    if (c.Effect == Outcome::ChangesDefault) s += " (" + c.From + " to " + c.To + ")";
    return s + ": " + c.Note.Text + SourceMarks(c.Note.Sources);
  };
  std::vector<ExplainLine> out;
  out.push_back({"Advice here:", std::string(AdviceText(RecommendationOf(v))) + " (" + FamilyName(windows.Of) +
                                     (windows.Server ? ", a server" : "") + ")."});
  out.push_back({"Optimize here:", change(v.Optimize)});
  out.push_back({"Restore here:", change(v.Restore)});
  std::vector<std::string> defaults;
  for (const ValueDefault& d : v.Defaults) defaults.push_back(d.Value + " " + d.Default + SourceMarks(d.Sources));
  out.push_back({"Defaults here:", defaults.empty() ? "none documented." : Join(defaults, "; ") + "."});
  out.push_back({"Benefit here:", v.HasBenefit ? v.Benefit.Text + SourceMarks(v.Benefit.Sources) : "none documented."});
  if (v.Risks.empty()) out.push_back({"Risks here:", "none documented."});
  for (size_t i = 0; i < v.Risks.size(); ++i)
    out.push_back({i ? "" : "Risks here:", v.Risks[i].Text + SourceMarks(v.Risks[i].Sources)});
  for (size_t i = 0; i < v.Editions.size(); ++i) {
    std::string edition = v.Editions[i].Edition;
    edition[0] = static_cast<char>(edition[0] - 'a' + 'A');
    out.push_back({i ? "" : "Edition note:", edition + "s: " + v.Editions[i].Note.Text + SourceMarks(v.Editions[i].Note.Sources)});
  }
  return out;
}

std::string OpeningText(const Entry& e, const MachineWindows& windows) { return Fields(OpeningLines(e, windows)); }

Advice AdviceOf(const std::string& itemId, const MachineWindows& windows) {
  const Entry* e = FindEntry(itemId);
  return e && windows.Known ? RecommendationOf(e->On(windows.Of)) : Advice::NotKnown;
}

std::string AdviceReason(const std::string& itemId, const MachineWindows& windows) {
  const Entry* e = FindEntry(itemId);
  if (!e || !windows.Known) return "the table gives no verdict for this Windows";
  const Verdict& v = e->On(windows.Of);
  const Advice a = RecommendationOf(v);
  for (const Statement& risk : v.Risks)
    if ((a == Advice::NotRecommended || a == Advice::TradeOff) && Documented(risk)) return risk.Text;
  // "not known" would only repeat the advice word it follows.
  if (v.Optimize.Effect == Outcome::NotKnown) return v.Optimize.Note.Text;
  return std::string(OutcomeText(v.Optimize.Effect)) + ": " + v.Optimize.Note.Text;
}

std::string ExplainText(const std::string& itemId) { return ExplainText(itemId, ThisMachine()); }

std::vector<ExplainLine> ExplainLines(const std::string& itemId, const MachineWindows& windows) {
  const Entry* e = FindEntry(itemId);
  if (!e) return {};
  std::vector<ExplainLine> out = OpeningLines(*e, windows);
  out.push_back({"What it does:", e->Does.Text + SourceMarks(e->Does.Sources)});
  out.push_back({"Optimize:", e->Optimize.Text + SourceMarks(e->Optimize.Sources)});
  out.push_back({"Restore:", e->Restore.Text + SourceMarks(e->Restore.Sources)});
  out.push_back({"Read by:", e->Windows.Text + SourceMarks(e->Windows.Sources)});
  out.push_back({"Takes effect:", std::string(EffectText(e->When)) + ". " + e->WhenNote.Text + SourceMarks(e->WhenNote.Sources)});
  if (e->Risks.empty()) out.push_back({"Risks:", "none documented."});
  for (size_t i = 0; i < e->Risks.size(); ++i)
    out.push_back({i ? "" : "Risks:", e->Risks[i].Text + SourceMarks(e->Risks[i].Sources)});
  if (e->Sources.empty()) {
    out.push_back({"Who says so:", "no public source found."});
    return out;
  }
  // One line per page, with the numbers of its passages.
  std::vector<std::string> addresses;
  for (const Source& s : e->Sources)
    if (std::find(addresses.begin(), addresses.end(), s.Address) == addresses.end()) addresses.push_back(s.Address);
  for (size_t a = 0; a < addresses.size(); ++a) {
    std::vector<int> numbers;
    const Source* page = nullptr;
    for (size_t i = 0; i < e->Sources.size(); ++i)
      if (e->Sources[i].Address == addresses[a]) {
        numbers.push_back(static_cast<int>(i + 1));
        page = &e->Sources[i];
      }
    // An address is never broken, however long.
    out.push_back({a ? "" : "Who says so:", SourceMarks(numbers).substr(1) + " " + SourceKindText(*page) + ": " + addresses[a], false});
  }
  return out;
}

std::string ExplainText(const std::string& itemId, const MachineWindows& windows) {
  const Entry* e = FindEntry(itemId);
  if (!e) return "";
  return e->Id + " " + ItemTitle(e->Id) + "\n" + Fields(ExplainLines(itemId, windows));
}

namespace {

Json ChangeJson(const Change& c) {
  Json j{{"effect", OutcomeText(c.Effect)}};
  if (c.Effect == Outcome::ChangesDefault) {
    j["from"] = c.From;
    j["to"] = c.To;
  }
  j["text"] = c.Note.Text;
  j["sources"] = c.Note.Sources;
  return j;
}

Json VerdictJson(const Verdict& v) {
  Json defaults = Json::array();
  for (const ValueDefault& d : v.Defaults) defaults.push_back({{"value", d.Value}, {"default", d.Default}, {"sources", d.Sources}});
  Json risks = Json::array();
  for (const Statement& r : v.Risks) risks.push_back(StatementJson(r));
  Json editions = Json::array();
  for (const EditionNote& n : v.Editions) editions.push_back({{"edition", n.Edition}, {"text", n.Note.Text}, {"sources", n.Note.Sources}});
  return Json{{"recommendation", AdviceWord(RecommendationOf(v))},
              {"optimize", ChangeJson(v.Optimize)},
              {"restore", ChangeJson(v.Restore)},
              {"defaults", defaults},
              {"benefit", v.HasBenefit ? StatementJson(v.Benefit) : Json()},
              {"risks", risks},
              {"editions", editions},
              {"sources", v.Sources}};
}

}  // namespace

Json ExplainJson(const std::string& itemId) { return ExplainJson(itemId, ThisMachine()); }

Json ExplainJson(const std::string& itemId, const MachineWindows& windows) {
  const Entry* e = FindEntry(itemId);
  if (!e) return nullptr;
  Json advice{{"known", windows.Known}, {"family", windows.Known ? Json(FamilyKey(windows.Of)) : Json()},
              {"server", windows.Server}};
  advice["recommendation"] = windows.Known ? Json(AdviceWord(RecommendationOf(e->On(windows.Of)))) : Json();
  advice["text"] = windows.Known ? Json(AdviceText(RecommendationOf(e->On(windows.Of)))) : Json();
  Json verdicts = Json::object();
  for (Family f : kFamilies) verdicts[FamilyKey(f)] = VerdictJson(e->On(f));
  Json risks = Json::array();
  for (const Statement& r : e->Risks) risks.push_back(StatementJson(r));
  Json sources = Json::array();
  for (size_t i = 0; i < e->Sources.size(); ++i)
    sources.push_back({{"number", i + 1},
                       {"address", e->Sources[i].Address},
                       {"publisher", e->Sources[i].Publisher},
                       {"standing", e->Sources[i].Standing},
                       {"about", e->Sources[i].About},
                       {"passage", e->Sources[i].Passage}});
  return Json{{"id", e->Id},
              {"title", ItemTitle(e->Id)},
              {"does", StatementJson(e->Does)},
              {"optimize", StatementJson(e->Optimize)},
              {"restore", StatementJson(e->Restore)},
              {"windows", StatementJson(e->Windows)},
              {"takesEffect", {{"when", EffectText(e->When)}, {"note", e->WhenNote.Text}, {"sources", e->WhenNote.Sources}}},
              {"risks", risks},
              {"sources", sources},
              {"advice", advice},
              {"verdicts", verdicts}};
}

AfterChange WhatChangeNeeds(const std::vector<std::string>& changedIds) {
  AfterChange a;
  std::set<std::string> seen;
  for (const std::string& id : changedIds) {
    if (!seen.insert(id).second) continue;
    const Entry* e = FindEntry(id);
    switch (e ? e->When : Effect::NotKnown) {
      case Effect::AtOnce: break;
      case Effect::NextLogon: a.Logon.push_back(id); break;
      case Effect::Restart: a.Restart.push_back(id); break;
      case Effect::NotKnown: a.NotKnown.push_back(id); break;
    }
  }
  return a;
}

std::string AfterChangeText(const AfterChange& a) {
  std::vector<std::string> waits;
  if (a.NeedsRestart()) waits.push_back("after a restart: " + Join(a.Restart, ", "));
  if (a.NeedsLogon()) waits.push_back("at the next logon: " + Join(a.Logon, ", "));
  std::string text;
  if (!waits.empty()) text = "Takes effect " + Join(waits, "; ") + ".";
  if (!a.NotKnown.empty()) text += std::string(text.empty() ? "" : " ") + "Not known when: " + Join(a.NotKnown, ", ") + ".";
  return text;
}

Json AfterChangeJson(const AfterChange& a) {
  return Json{{"restartNeeded", a.NeedsRestart()},
              {"logonNeeded", a.NeedsLogon()},
              {"restart", a.Restart},
              {"logon", a.Logon},
              {"notKnown", a.NotKnown}};
}

}  // namespace knowledge
