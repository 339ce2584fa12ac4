// docs/catalogue.md: for every item the values it touches, read off the library's table the way
// the tool reads it, beside the knowledge table's entry and its sources. Pure.
#pragma once

#include <string>
#include <vector>

namespace knowledge {

// Why the page cannot be made: the knowledge table's problems and where it and the catalogue
// disagree (an item without an entry, an entry without an item). Empty when it can.
std::vector<std::string> CatalogueDocProblems();

// The page, in Markdown with LF line ends.
std::string CatalogueMarkdown();

// The knowledge table for hosts, as the release's SDK carries it (sdk/advice/TarnikS1.advice.json):
// the families, the recommendation words with the rule, and every item's explain document without
// the advice for one machine. JSON with LF line ends.
std::string AdviceTableText();

// How many items carry a public source for what the value does, for the Windows that read it,
// and for when a change takes effect; of how many.
struct Coverage {
  int Items = 0;
  int Does = 0;
  int Windows = 0;
  int Timing = 0;
};
Coverage TableCoverage();

}  // namespace knowledge
