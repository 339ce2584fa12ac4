// The tests' model of the catalogue (tests/support/CatalogueModel) against the library's table:
// the end-to-end tests walk the model, so an item the table has and the model lacks would be
// tested nowhere.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "Catalogue.h"
#include "CatalogueModel.h"

namespace {

using testbed::ItemModel;
using testbed::System;

std::string Id(int category, int item) { return std::to_string(category) + "." + std::to_string(item); }

// A value and whether it is the 64-bit copy of a key that has two.
using Spot = std::pair<std::string, bool>;

std::set<Spot> ModelSpots(const ItemModel& m, const System& s) {
  std::set<Spot> spots;
  for (const testbed::Touch& t : m.touches)
    spots.insert({t.name, s.wow64 && t.view == testbed::kView64 && testbed::Redirected(t.root, t.key)});
  return spots;
}

std::set<Spot> TableSpots(const tarnik::TItemDef& def, const tarnik::TSystemFacts& facts) {
  std::set<Spot> spots;
  for (const tarnik::TValueRef& r : tarnik::TouchedValues(def, facts))
    spots.insert({r.Name, facts.IsWow64 && r.Wow64 && testbed::Redirected(r.Root, r.Key)});
  return spots;
}

TEST(CatalogueModel, NamesEveryItemOfTheTableWithItsConditionsAndValues) {
  const System systems[] = {
      {5, "2000", false}, {5, "XP", true}, {5, "2003", false}, {6, "Vista", true},
      {6, "2008", true},  {6, "7", true},  {6, "7", false},    {6, "", true},
  };
  for (const System& s : systems) {
    const std::string on = "on " + (s.osName.empty() ? std::string("8") : s.osName) + (s.wow64 ? " under WOW64" : "");
    const tarnik::TSystemFacts facts{s.osName, s.major, s.wow64, 0};
    const std::vector<ItemModel> model = testbed::CatalogueModel(s);
    std::set<std::string> modelled;
    for (const ItemModel& m : model) {
      const std::string id = Id(m.category, m.item);
      EXPECT_TRUE(modelled.insert(id).second) << id << " modelled twice";
      const tarnik::TItemDef* def = tarnik::FindItem(m.category, m.item);
      if (!def) {
        ADD_FAILURE() << id << " is modelled but not in the table";
        continue;
      }
      EXPECT_EQ(m.checks, tarnik::ConditionHolds(def->CheckWhen, s.osName, s.major)) << id << " " << on;
      EXPECT_EQ(m.sets, tarnik::ConditionHolds(def->SetWhen, s.osName, s.major)) << id << " " << on;
      // Where the item does nothing the model still names its values, for the tests that prove it.
      if (m.checks || m.sets)
        EXPECT_EQ(ModelSpots(m, s), TableSpots(*def, facts)) << id << "'s values " << on;
      else
        EXPECT_TRUE(TableSpots(*def, facts).empty()) << id << " acts " << on;
    }
    for (int i = 0; i < tarnik::kCatalogueSize; ++i) {
      const tarnik::TItemDef& def = tarnik::kCatalogue[i];
      EXPECT_TRUE(modelled.count(Id(def.Category, def.Item)))
          << Id(def.Category, def.Item) << " (" << def.Title << ") is in the table but not in tests/support/CatalogueModel";
    }
  }
}

}  // namespace
