#include "Layout.h"

#include <algorithm>

namespace qordexw {
namespace {

RECT Box(int x, int y, int w, int h) { return {x, y, x + std::max(w, 0), y + std::max(h, 0)}; }

// The values list: its header, three rows and a scroll bar.
int ValuesHeight(const Metrics& m) { return m.LineHeight * 5 + m.Gap; }
// What the list and the explanation keep at the least, in lines.
constexpr int kLeastItemLines = 8, kLeastExplainLines = 5;
// Everything but the list and the explanation, from top to bottom.
int FixedHeight(const Metrics& m) {
  return m.Margin + 3 * m.LineHeight + 2 * (m.Gap / 2) + m.Margin  // the machine
         + m.LineHeight + m.Gap / 2                      // the list's label
         + m.Gap + m.ButtonHeight + m.Margin             // the actions on the checked items
         + m.LineHeight + m.Gap / 2 + ValuesHeight(m) + m.Margin + m.LineHeight + m.Gap / 2  // the values, the label
         + m.Gap + m.ButtonHeight + m.Gap + m.LineHeight + m.Margin;  // the machine's actions, the status
}
int ItemRowWidth(const ButtonWidths& b, const Metrics& m) {
  return b.SelectRecommended + m.Gap + b.Clear + 2 * m.Margin + b.Optimize + m.Gap + b.Undo + m.Gap + b.Restore;
}

}  // namespace

MainLayout LayOut(SIZE client, const Metrics& m, const ButtonWidths& b) {
  MainLayout l;
  const int x = m.Margin, width = client.cx - 2 * m.Margin;
  int y = m.Margin;
  l.Os = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Gap / 2;
  l.Machine = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Gap / 2;
  l.Account = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Margin;
  l.ItemsLabel = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Gap / 2;

  // The list and the explanation share what the rest leaves: the list a little more, each at
  // least its few lines.
  const int shared = std::max(static_cast<int>(client.cy) - FixedHeight(m), 0);
  const int leastItems = m.LineHeight * kLeastItemLines, leastExplain = m.LineHeight * kLeastExplainLines;
  const int explain = std::max(std::min(shared * 9 / 20, shared - leastItems), leastExplain);
  const int items = std::max(shared - explain, leastItems);

  l.Items = Box(x, y, width, items);
  y += items + m.Gap;
  // Choosing the items at the left, acting on them beside: Optimize first, its undo next to it.
  int bx = x;
  l.SelectRecommended = Box(bx, y, b.SelectRecommended, m.ButtonHeight);
  bx += b.SelectRecommended + m.Gap;
  l.Clear = Box(bx, y, b.Clear, m.ButtonHeight);
  bx += b.Clear + 2 * m.Margin;
  l.Optimize = Box(bx, y, b.Optimize, m.ButtonHeight);
  bx += b.Optimize + m.Gap;
  l.Undo = Box(bx, y, b.Undo, m.ButtonHeight);
  bx += b.Undo + m.Gap;
  l.Restore = Box(bx, y, b.Restore, m.ButtonHeight);
  y += m.ButtonHeight + m.Margin;

  l.ValuesLabel = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Gap / 2;
  l.Values = Box(x, y, width, ValuesHeight(m));
  y += ValuesHeight(m) + m.Margin;
  l.ExplainLabel = Box(x, y, width, m.LineHeight);
  y += m.LineHeight + m.Gap / 2;
  l.Explain = Box(x, y, width, explain);
  y += explain + m.Gap;

  // The machine-wide actions apart, at the right of a row of their own.
  int rx = client.cx - m.Margin - b.RollbackFile;
  l.RollbackFile = Box(rx, y, b.RollbackFile, m.ButtonHeight);
  rx -= m.Gap + b.RollbackOriginal;
  l.RollbackOriginal = Box(std::max(rx, x), y, b.RollbackOriginal, m.ButtonHeight);
  y += m.ButtonHeight + m.Gap;
  l.Status = Box(x, y, width, m.LineHeight);
  return l;
}

SIZE MinimumClient(const Metrics& m, const ButtonWidths& b) {
  const int machineRow = b.RollbackOriginal + m.Gap + b.RollbackFile;
  return {std::max(ItemRowWidth(b, m), machineRow) + 2 * m.Margin,
          FixedHeight(m) + m.LineHeight * (kLeastItemLines + kLeastExplainLines)};
}

SIZE DefaultClient(const Metrics& m) { return {m.CharWidth * 165, m.LineHeight * 54}; }

RECT RescaledRect(const RECT& r, UINT fromDpi, UINT toDpi) {
  if (fromDpi == 0 || fromDpi == toDpi) return r;
  const int from = static_cast<int>(fromDpi), to = static_cast<int>(toDpi);
  return {r.left, r.top, r.left + MulDiv(r.right - r.left, to, from), r.top + MulDiv(r.bottom - r.top, to, from)};
}

}  // namespace qordexw
