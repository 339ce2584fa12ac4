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

using qordex::ValueView;

std::wstring WhereCell(const ValueView& v) { return W(v.Path); }
// A registry value of a key with one view says so; the boot-menu timeout is in no key.
std::wstring ViewCell(const ValueView& v) {
  return v.View.empty() && v.What.Kind == qordex::SettingKind::RegistryValue ? Res(IDS_VIEW_ONE) : W(v.View);
}
std::wstring NowCell(const ValueView& v) {
  return v.ReadError != ERROR_SUCCESS ? Fmt(IDS_READ_FAILED, {W(qordex::SystemMessage(static_cast<DWORD>(v.ReadError)))})
                                      : StateLabel(v.What, v.Now);
}
std::wstring After(const ValueView& v, const std::optional<qordex::ValueState>& state) {
  return state ? StateLabel(v.What, *state) : Res(IDS_NOT_WRITTEN);
}
std::wstring AfterOptimizeCell(const ValueView& v) { return After(v, v.AfterOptimize); }
std::wstring AfterRestoreCell(const ValueView& v) { return After(v, v.AfterRestore); }

template <typename Column>
int IndexOf(const std::vector<Column>& columns, UINT title) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Title == title) return static_cast<int>(i);
  return -1;
}

}  // namespace

const std::vector<ItemColumn>& ItemColumns() {
  static const std::vector<ItemColumn> columns = {
      {IDS_COL_ITEM, Fit::Content, IdCell},         {IDS_COL_CATEGORY, Fit::Content, CategoryCell},
      {IDS_COL_TITLE, Fit::Shrinks, TitleCell},     {IDS_COL_ADVICE, Fit::Content, AdviceCell},
      {IDS_COL_STATUS, Fit::Content, StatusCell},   {IDS_COL_EFFECT, Fit::Content, EffectCell},
  };
  return columns;
}

int ItemColumnOf(UINT title) { return IndexOf(ItemColumns(), title); }

const std::vector<ValueColumn>& ValueColumns() {
  static const std::vector<ValueColumn> columns = {
      {IDS_COL_WHERE, 62, WhereCell},          {IDS_COL_VIEW, 10, ViewCell}, {IDS_COL_NOW, 15, NowCell},
      {IDS_COL_AFTER_OPTIMIZE, 15, AfterOptimizeCell}, {IDS_COL_AFTER_RESTORE, 15, AfterRestoreCell},
  };
  return columns;
}

int ValueColumnOf(UINT title) { return IndexOf(ValueColumns(), title); }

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
