// The benchmark's floor (bench/FloorTable) against the library's table: the floor makes each
// item's platform calls from its own description of the catalogue, so an item it lacks or a
// value it writes differently would make the benchmark measure other calls than the library's.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Catalogue.h"
#include "FloorTable.h"

namespace {

std::string Id(int category, int item) { return std::to_string(category) + "." + std::to_string(item); }

// The floor's encodings in the library's terms (the library's enums are bytes: compared with a
// unary + so that a failure prints numbers).
tarnik::TValueType TypeOf(bench::Kind kind) {
  switch (kind) {
    case bench::kExact: return tarnik::vtString;
    case bench::kNumeric: return tarnik::vtNumericString;
    case bench::kDword: return tarnik::vtInteger;
  }
  return tarnik::vtString;
}

tarnik::TCondition ConditionOf(bench::When when) {
  switch (when) {
    case bench::wAlways: return tarnik::cdAlways;
    case bench::wAbove5: return tarnik::cdMajorAbove5;
    case bench::wBelow6: return tarnik::cdMajorBelow6;
    case bench::wNot7: return tarnik::cdNotSeven;
    case bench::wAbove5Not2008: return tarnik::cdMajorAbove5Not2008;
  }
  return tarnik::cdAlways;
}

tarnik::TViewRule ViewOf(bench::View view) {
  switch (view) {
    case bench::vOwn: return tarnik::vrOwn;
    case bench::v64: return tarnik::vr64;
    case bench::vOwnThen64: return tarnik::vrOwnThen64;
  }
  return tarnik::vrOwn;
}

tarnik::TSetting SettingOf(bench::Op op, const char* text, int number) {
  switch (op) {
    case bench::oKeep: return tarnik::Keep();
    case bench::oDelete: return tarnik::Deleted();
    case bench::oText: return tarnik::Text(text);
    case bench::oNumber: return number == bench::kPageLockLimit ? tarnik::PageLockLimit() : tarnik::Number(number);
  }
  return tarnik::Keep();
}

// The check's default: the floor keeps text for the string kinds and a number for DWORDs.
tarnik::TSetting DefaultOf(const bench::Val& v) {
  return v.kind == bench::kDword ? tarnik::Number(v.defNumber) : tarnik::Text(v.defText);
}

// A setting as text, so that equal settings read alike and a failure says what differs.
std::string Describe(const tarnik::TSetting& s) {
  switch (s.Kind) {
    case tarnik::skKeep: return "kept";
    case tarnik::skDelete: return "deleted";
    case tarnik::skText: return "text \"" + std::string(s.Text) + "\"";
    case tarnik::skNumber: return "number " + std::to_string(s.Number);
    case tarnik::skPageLockLimit: return "the page-lock limit";
  }
  return "?";
}

TEST(FloorTable, HasEveryItemOfTheTableAndNoOther) {
  std::set<std::string> floor;
  for (const bench::Item& item : bench::Items()) {
    const std::string id = Id(item.category, item.item);
    EXPECT_TRUE(floor.insert(id).second) << id << " is in the floor twice";
    EXPECT_TRUE(tarnik::FindItem(item.category, item.item)) << id << " is in the floor but not in the table";
  }
  for (int i = 0; i < tarnik::kCatalogueSize; ++i) {
    const tarnik::TItemDef& def = tarnik::kCatalogue[i];
    EXPECT_TRUE(floor.count(Id(def.Category, def.Item)))
        << Id(def.Category, def.Item) << " (" << def.Title << ") is in the table but not in bench/FloorTable.cpp";
  }
}

TEST(FloorTable, ListsTheTableAndTheBootMenuItemInEachCategory) {
  EXPECT_EQ(bench::kBootMenuCategory, tarnik::ocSystem);
  EXPECT_EQ(bench::kBootMenuItem, tarnik::kBootMenuItem);
  for (int category : {tarnik::ocSystem, tarnik::ocDesktop, tarnik::ocService, tarnik::ocNetwork}) {
    std::set<int> expected;
    for (int i = 0; i < tarnik::kCatalogueSize; ++i)
      if (tarnik::kCatalogue[i].Category == category) expected.insert(tarnik::kCatalogue[i].Item);
    if (category == tarnik::ocSystem) expected.insert(tarnik::kBootMenuItem);
    const std::vector<int>& listed = bench::ListedItems(category);
    EXPECT_EQ(std::vector<int>(expected.begin(), expected.end()), listed) << "category " << category;
  }
}

TEST(FloorTable, DescribesEachItemAsTheTableDoes) {
  for (const bench::Item& item : bench::Items()) {
    const std::string id = Id(item.category, item.item);
    const tarnik::TItemDef* def = tarnik::FindItem(item.category, item.item);
    if (!def) continue;  // HasEveryItemOfTheTableAndNoOther names it
    EXPECT_EQ(def->Root, item.root) << id << "'s root";
    EXPECT_STREQ(def->Key, item.key) << id << "'s key";
    EXPECT_EQ(+def->CheckView, +ViewOf(item.checkView)) << id << "'s check view";
    EXPECT_EQ(+def->SetView, +ViewOf(item.setView)) << id << "'s set view";
    EXPECT_EQ(+def->CheckWhen, +ConditionOf(item.checkWhen)) << id << "'s check condition";
    EXPECT_EQ(+def->SetWhen, +ConditionOf(item.setWhen)) << id << "'s set condition";
    ASSERT_EQ(def->ValueCount(), static_cast<int>(item.values.size())) << id << "'s values";
    // In table order: the check answers at the first difference, so the floor reads in the same order.
    for (int i = 0; i < def->ValueCount(); ++i) {
      const tarnik::TValueDef& lib = def->Values[i];
      const bench::Val& v = item.values[i];
      const std::string at = id + " value " + std::to_string(i) + " (" + lib.Name + ")";
      EXPECT_STREQ(lib.Name, v.name) << at;
      EXPECT_EQ(+lib.Type, +TypeOf(v.kind)) << at << "'s kind";
      EXPECT_EQ(Describe(lib.Apply), Describe(SettingOf(v.apply, v.applyText, v.applyNumber))) << at << " on apply";
      EXPECT_EQ(Describe(lib.Restore), Describe(SettingOf(v.restore, v.restoreText, v.restoreNumber)))
          << at << " on restore";
      EXPECT_EQ(lib.Checked, v.checked) << at << " read by the check";
      EXPECT_EQ(Describe(lib.ReadDefault), Describe(DefaultOf(v))) << at << "'s default";
      EXPECT_EQ(+lib.When, +ConditionOf(v.when)) << at << "'s condition";
    }
  }
}

// The floor decides its conditions itself: each must hold where the library's holds.
TEST(FloorTable, ConditionsHoldWhereTheLibrarysHold) {
  const struct {
    int major;
    const char* osName;
  } systems[] = {{4, "98"}, {5, "2000"}, {5, "XP"}, {5, "2003"}, {6, "Vista"},
                 {6, "2008"}, {6, "7"}, {6, ""}, {10, "Invalidated"}};
  for (bench::When when : {bench::wAlways, bench::wAbove5, bench::wBelow6, bench::wNot7, bench::wAbove5Not2008})
    for (const auto& s : systems)
      EXPECT_EQ(tarnik::ConditionHolds(ConditionOf(when), s.osName, s.major), bench::Holds(when, s.major, s.osName))
          << "condition " << when << " on " << s.major << " \"" << s.osName << "\"";
}

}  // namespace
