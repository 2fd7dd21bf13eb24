// A project file read as the run it asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/projectrun.h"
#include "tests/support/files.h"

namespace quistrel::engine {
namespace {

using Lines = std::vector<std::string>;

// Paths under both set headers, {0:Input} and then {1:Folder}, join inputFiles in the order the
// file lists them. Lines end in CRLF.
TEST(ProjectRun, TakesTheSetsInTreeOrderAndTheWordFormsAfterTheTemplates) {
  test::TempFolder folder;
  const std::string path =
      folder.file("p.qs",
                  "[InputWordsSet]\r\n{0:Input}\r\n/t/1\r\n{1:Folder}\r\n/t/2\r\n/t/3\r\n"
                  "[ExcludedWordsSet]\r\n{0:Exclusions}\r\n/t/4\r\n"
                  "[SearchTemplates]\r\nдом\r\nкот*\r\n[SearchWordForms]\r\nдома\r\nдому\r\n"
                  "[Options]\r\nOrder=2\r\nXOperation=3\r\n");
  std::string error;
  const std::optional<RunRequest> request = readRunRequest(path, error);
  ASSERT_TRUE(request) << error;
  EXPECT_EQ(request->inputFiles, (Lines{"/t/1", "/t/2", "/t/3"}));
  EXPECT_EQ(request->exclusionFiles, Lines{"/t/4"});
  // templates holds the search templates followed by the word forms, while options.SearchTemplates
  // keeps only the templates.
  EXPECT_EQ(request->templates, (Lines{"дом", "кот*", "дома", "дому"}));
  EXPECT_EQ(request->options.SearchTemplates, (Lines{"дом", "кот*"}));
  // Order=2 is read as kOrderFrequency.
  EXPECT_EQ(request->options.Order, kOrderFrequency);
  // With XOperation=3 exclusions are not read, even though exclusionFiles still holds /t/4.
  EXPECT_FALSE(readsExclusions(request->options));
}

TEST(ProjectRun, AFileThatCannotBeReadIsNoRequest) {
  test::TempFolder folder;
  std::string error;
  EXPECT_FALSE(readRunRequest((folder.path() / "missing.qs").string(), error));
  // No request comes back, and the error is the system's text for a missing file.
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace quistrel::engine
