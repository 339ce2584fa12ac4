#include "Columns.h"

#include <algorithm>

#include "Text.h"
#include "Texts.h"
#include "resource.h"

namespace qordexw {
namespace {

using qordex::ItemStatus;
using qordex::ToolItem;
using Status = std::optional<ItemStatus>;

std::wstring IdCell(const ToolItem& item, const Status&) { return W(qordex::ItemId(item)); }
std::wstring CategoryCell(const ToolItem& item, const Status&) { return CategoryLabel(item.Category); }
std::wstring TitleCell(const ToolItem& item, const Status&) { return W(qordex::Utf8FromAnsi(item.Title)); }
std::wstring AdviceCell(const ToolItem& item, const Status&) { return AdviceLabel(qordex::ItemId(item)); }
std::wstring StatusCell(const ToolItem&, const Status& status) { return status ? StatusLabel(*status) : Res(IDS_CHECKING); }
std::wstring EffectCell(const ToolItem& item, const Status&) { return EffectLabel(qordex::ItemId(item)); }

}  // namespace

const std::vector<ItemColumn>& ItemColumns() {
  static const std::vector<ItemColumn> columns = {
      {IDS_COL_ITEM, Fit::Content, IdCell},         {IDS_COL_CATEGORY, Fit::Content, CategoryCell},
      {IDS_COL_TITLE, Fit::Shrinks, TitleCell},     {IDS_COL_ADVICE, Fit::Content, AdviceCell},
      {IDS_COL_STATUS, Fit::Content, StatusCell},   {IDS_COL_EFFECT, Fit::Content, EffectCell},
  };
  return columns;
}

int ItemColumnOf(UINT title) {
  const std::vector<ItemColumn>& columns = ItemColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Title == title) return static_cast<int>(i);
  return -1;
}

std::vector<int> FitWidths(const std::vector<int>& content, const std::vector<int>& least,
                           const std::vector<Fit>& rules, int available) {
  std::vector<int> widths = content;
  int missing = -available;
  for (int w : widths) missing += w;
  for (size_t i = 0; i < widths.size() && missing > 0; ++i) {
    if (rules[i] != Fit::Shrinks) continue;
    const int given = std::min(missing, std::max(widths[i] - least[i], 0));
    widths[i] -= given;
    missing -= given;
  }
  return widths;
}

}  // namespace qordexw
