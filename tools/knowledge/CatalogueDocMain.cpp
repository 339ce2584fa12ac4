// catalogue_doc.exe: prints docs/catalogue.md on standard output, or with the argument "advice"
// the SDK's table for hosts (sdk/advice/TarnikS1.advice.json); `make catalogue` writes both files,
// the tests compare them with the committed ones. Exit status 1, with the reasons on
// standard error, when the knowledge table is unsound or does not match the catalogue.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "CatalogueDoc.h"

int main(int argc, char** argv) {
  const std::vector<std::string> problems = knowledge::CatalogueDocProblems();
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "catalogue_doc: %s\n", p.c_str());
    return 1;
  }
  // The page keeps LF line ends: no text-mode translation.
  _setmode(_fileno(stdout), _O_BINARY);
  const bool advice = argc == 2 && std::strcmp(argv[1], "advice") == 0;
  if (argc > 1 && !advice) {
    std::fprintf(stderr, "catalogue_doc: usage: catalogue_doc [advice]\n");
    return 2;
  }
  const std::string page = advice ? knowledge::AdviceTableText() : knowledge::CatalogueMarkdown();
  return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
