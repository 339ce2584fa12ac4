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

  const int rest = buttonsY - m.Margin - y;  // the list, the values and their labels share it
  const int detailsHeight = std::max(rest * 2 / 5, m.LineHeight * 5);
  const int detailsY = buttonsY - m.Margin - detailsHeight;
  const int valuesWidth = (width - m.Margin) * 2 / 3;
  l.ValuesLabel = Box(x, detailsY, valuesWidth, m.LineHeight);
  l.Values = Box(x, detailsY + m.LineHeight + m.Gap / 2, valuesWidth, detailsHeight - m.LineHeight - m.Gap / 2);
  const int ex = x + valuesWidth + m.Margin;
  l.ExplainLabel = Box(ex, detailsY, x + width - ex, m.LineHeight);
  l.Explain = Box(ex, l.Values.top, x + width - ex, l.Values.bottom - l.Values.top);

  l.ItemsLabel = Box(x, y, width, m.LineHeight);
  l.Items = Box(x, y + m.LineHeight + m.Gap / 2, width, detailsY - m.Margin - (y + m.LineHeight + m.Gap / 2));
  return l;
}

SIZE MinimumClient(const Metrics& m, const ButtonWidths& b) {
  const int buttons = b.Optimize + b.Restore + b.RollbackOriginal + b.RollbackFile + 2 * m.Gap + m.Margin;
  return {buttons + 2 * m.Margin, m.LineHeight * 24};
}

SIZE DefaultClient(const Metrics& m) { return {m.CharWidth * 140, m.LineHeight * 50}; }

}  // namespace qordexw
