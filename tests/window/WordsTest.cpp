// The window's status and category words are the engine's: its string table is made from
// tools/engine/ItemWords.def, and the labels read it at each row's number.
#include <gtest/gtest.h>

#include "CatalogueView.h"
#include "Texts.h"

namespace {

TEST(WindowWords, EveryStatusAndCategoryAsTheEngineWritesIt) {
  for (const qordex::StatusWords& w : qordex::kStatuses)
    EXPECT_EQ(qordexw::W(w.Text), qordexw::StatusLabel(w.Status)) << w.Name;
  for (const qordex::CategoryWords& c : qordex::kCategories)
    EXPECT_EQ(qordexw::W(c.Title), qordexw::CategoryLabel(c.Number)) << c.Name;
  // Every item's category has a title; a number no category has shows as itself.
  for (const qordex::ToolItem& item : qordex::ToolItems())
    EXPECT_NE(std::to_wstring(item.Category), qordexw::CategoryLabel(item.Category)) << qordex::ItemId(item);
  for (int32_t none : {0, 5, -1}) EXPECT_EQ(std::to_wstring(none), qordexw::CategoryLabel(none));
}

}  // namespace
