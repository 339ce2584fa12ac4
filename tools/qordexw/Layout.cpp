#include "Layout.h"

#include <algorithm>

namespace qordexw {
namespace {

RECT Box(int x, int y, int w, int h) { return {x, y, x + std::max(w, 0), y + std::max(h, 0)}; }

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

  // From the bottom: the status line, the actions, the values and the explanation.
  const int statusY = client.cy - m.Margin - m.LineHeight;
  l.Status = Box(x, statusY, width, m.LineHeight);
  const int buttonsY = statusY - m.Gap - m.ButtonHeight;
  int bx = x;
  l.Optimize = Box(bx, buttonsY, b.Optimize, m.ButtonHeight);
  bx += b.Optimize + m.Gap;
  l.Restore = Box(bx, buttonsY, b.Restore, m.ButtonHeight);
  // The machine-wide actions sit apart, at the right.
  int rx = client.cx - m.Margin - b.RollbackFile;
  l.RollbackFile = Box(rx, buttonsY, b.RollbackFile, m.ButtonHeight);
  rx -= m.Gap + b.RollbackOriginal;
  l.RollbackOriginal = Box(std::max(rx, bx + b.Restore + m.Margin), buttonsY, b.RollbackOriginal, m.ButtonHeight);

  // The explanation above the actions, the values above it, both the full width; the list
  // takes the height that is left.
  const int explainHeight = m.LineHeight * 4;
  l.Explain = Box(x, buttonsY - m.Margin - explainHeight, width, explainHeight);
  l.ExplainLabel = Box(x, l.Explain.top - m.Gap / 2 - m.LineHeight, width, m.LineHeight);
  const int valuesHeight = m.LineHeight * 7;
  l.Values = Box(x, l.ExplainLabel.top - m.Margin - valuesHeight, width, valuesHeight);
  l.ValuesLabel = Box(x, l.Values.top - m.Gap / 2 - m.LineHeight, width, m.LineHeight);

  l.ItemsLabel = Box(x, y, width, m.LineHeight);
  const int itemsTop = y + m.LineHeight + m.Gap / 2;
  l.Items = Box(x, itemsTop, width, l.ValuesLabel.top - m.Margin - itemsTop);
  return l;
}

SIZE MinimumClient(const Metrics& m, const ButtonWidths& b) {
  const int buttons = b.Optimize + b.Restore + b.RollbackOriginal + b.RollbackFile + 2 * m.Gap + m.Margin;
  return {buttons + 2 * m.Margin, m.LineHeight * 34};
}

SIZE DefaultClient(const Metrics& m) { return {m.CharWidth * 165, m.LineHeight * 52}; }

}  // namespace qordexw
