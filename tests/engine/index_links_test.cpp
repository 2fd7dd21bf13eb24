// Every link of an index written by the built qs, read by a real URL parser
// and resolved against the page as a browser does, leads to the file: URL of
// its text, whatever the names of the texts and their folder; so does every
// link of the page a row's "+N" leads to, once the program has written it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QString>
#include <QUrl>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/indexrows.h"
#include "tests/support/files.h"
#include "tests/support/tool_run.h"

namespace {

using quistrel::test::readFile;
using quistrel::test::TempFolder;

std::string attributeValue(std::string_view escaped) {
  std::string value;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    bool replaced = false;
    for (const auto& [reference, character] :
         {std::pair{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}}) {
      if (escaped.substr(i).starts_with(reference)) {
        value.push_back(character);
        i += std::string_view(reference).size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) value.push_back(escaped[i]);
  }
  return value;
}

// The values of every `href="..."` in the page, the base's first when there is one.
std::vector<std::string> hrefs(const std::string& page) {
  std::vector<std::string> found;
  for (std::size_t at = page.find("href=\""); at != std::string::npos;
       at = page.find("href=\"", at + 1)) {
    const std::size_t start = at + 6, end = page.find('"', start);
    found.push_back(attributeValue(std::string_view(page).substr(start, end - start)));
  }
  return found;
}

// The file a file: URL leads to, byte for byte (a name need not be UTF-8).
std::string localPath(const QUrl& url) {
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The links of the list under the heading `id` of a page of rows' texts.
std::vector<std::string> rowLinks(const std::string& page, const std::string& id) {
  const std::size_t start = page.find("<h2 id=\"" + id + "\">");
  if (start == std::string::npos) return {};
  return hrefs(page.substr(start, page.find("</ol>", start) - start));
}

TEST(IndexLinks, EveryLinkResolvesToItsTextWhateverTheNames) {
  const std::vector<std::string> names = {"javascript:alert(document.domain)",
                                          "https:evil.example",
                                          "c:d.txt",
                                          "a#b.txt",
                                          "a?b.txt",
                                          "%41.txt",
                                          "x y.txt",
                                          "quote\"d.txt",
                                          "<b>&amp;.txt",
                                          "back\\slash.txt",
                                          "[x]{y}|z^`.txt",
                                          "ёлка.txt",
                                          "not \xFF\xFEutf-8.txt"};
  // The texts lie beside the index or in a folder below it, whose name is then
  // the page's <base>.
  for (const std::string folderName : {"", "https:evil.example", "javascript:void(0)", "a b#c"}) {
    SCOPED_TRACE("folder \"" + folderName + "\"");
    TempFolder folder;
    const std::string textFolder =
        folderName.empty() ? folder.path().string() : (folder.path() / folderName).string();
    std::vector<std::string> inputs;
    std::set<std::string> texts;
    for (const std::string& name : names) {
      const std::string relative = folderName.empty() ? name : folderName + "/" + name;
      texts.insert(folder.file(relative, "слово\n"));
      inputs.push_back(textFolder + "/" + name);
    }
    const std::string index = (folder.path() / "index.htm").string();
    // The "+N" cell leads to the page of the rows' texts beside the index.
    std::set<std::string> targets = texts;
    const std::string rowsPage = (folder.path() / "index.texts.htm").string();
    targets.insert(rowsPage);
    folder.file("p.qs", quistrel::test::projectText(inputs, {}, "OutputFile=" + index + "\r\n"));
    const quistrel::test::ToolRun run = quistrel::test::runTool("qs", folder.path(), "@@p.qs");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string page = readFile(index);
    QUrl base = QUrl::fromLocalFile(QString::fromStdString(index));
    std::vector<std::string> links = hrefs(page);
    if (page.find("<base href=") != std::string::npos) {
      base = base.resolved(QUrl(QString::fromStdString(links.front())));
      links.erase(links.begin());
    }
    EXPECT_EQ(base.scheme(), "file") << base.toString().toStdString();
    std::set<std::string> reached;
    QUrl moreTexts;
    for (const std::string& link : links) {
      const QUrl url = base.resolved(QUrl(QString::fromStdString(link)));
      EXPECT_EQ(url.scheme(), "file") << link;
      EXPECT_TRUE(targets.contains(localPath(url)))
          << link << " leads to " << url.toString().toStdString();
      reached.insert(localPath(url));
      if (localPath(url) == rowsPage) moreTexts = url;
    }
    EXPECT_EQ(reached, targets);

    // The row's page lists every text that holds its item, each a link to it.
    std::string error;
    ASSERT_TRUE(writeRowPages(index, error)) << error;
    ASSERT_EQ(moreTexts.fragment(), "r1");
    const QUrl pageUrl = QUrl::fromLocalFile(QString::fromStdString(rowsPage));
    std::set<std::string> listed;
    for (const std::string& link : rowLinks(readFile(rowsPage), "r1"))
      listed.insert(localPath(pageUrl.resolved(QUrl(QString::fromStdString(link)))));
    EXPECT_EQ(listed, texts);
  }
}

}  // namespace
