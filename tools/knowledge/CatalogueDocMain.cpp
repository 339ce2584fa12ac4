// catalogue_doc.exe: prints docs/catalogue.md on standard output (`make catalogue` writes it to
// the file, the test compares it with the committed page). Exit status 1, with the reasons on
// standard error, when the knowledge table is unsound or does not match the catalogue.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "CatalogueDoc.h"

int main() {
  const std::vector<std::string> problems = knowledge::CatalogueDocProblems();
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "catalogue_doc: %s\n", p.c_str());
    return 1;
  }
  // The page keeps LF line ends: no text-mode translation.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string page = knowledge::CatalogueMarkdown();
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
