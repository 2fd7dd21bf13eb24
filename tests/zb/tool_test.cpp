// The built zb run as the results window runs it: in a folder holding the list
// files, its exit code and messages checked.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>

#include "core/markup/markup.h"
#include "tests/support/tool_run.h"
#include "tests/zb/zb_test_support.h"

namespace {

using namespace zbtest;

using quistrel::test::ToolRun;

class ZbTool : public TempFolder {
 protected:
  // Runs zb in `dir` with `arguments` (already quoted for the shell);
  // `limits` goes before it, as "ulimit -f 8;".
  ToolRun run(const std::string& arguments, const std::string& limits = "") {
    return quistrel::test::runTool("zb", dir, arguments, limits);
  }
  // "a a a ..." (2 MiB) to be marked for "a" into the folder "out": a copy
  // 35 times the text's size.
  void prepareManyOccurrences() {
    std::string text;
    for (int i = 0; i < 1 << 20; ++i) text += "a ";
    writeFile(dir / "a.txt", text);
    writeFile(dir / "words.lst", "a");
    writeFile(dir / "source.lst", (dir / "a.txt").string());
    fs::create_directory(dir / "out");
  }
};

TEST_F(ZbTool, WritesTheCopyWhereTheWindowExpectsIt) {
  fs::copy_file(corpus("dochka-koi8r.txt"), dir / "Дочка.TXT");
  writeFile(dir / "words.lst", quistrel::fromUtf8("Гринев", quistrel::CodePage::Koi8R));
  writeFile(dir / "source.lst", (dir / "Дочка.TXT").string());
  fs::create_directory(dir / "temp");

  ToolRun result = run("dadu@vodedov.aze -o" + (dir / "temp").string() + "/");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const fs::path copy = dir / "temp" / "Дочка.htm";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_NE(result.out.find(copy.string()), std::string::npos);
  const std::string html = readFile(copy);
  expectAnchorsNumbered(html, 14);

  result = run("dadu@vodedov.aze");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(dir / "zb$Дочка.htm"));
  // The list files stay as they were: the window rewrites them each time.
  EXPECT_TRUE(fs::exists(dir / "words.lst"));
  EXPECT_TRUE(fs::exists(dir / "source.lst"));
}

TEST_F(ZbTool, ExitCodesAndMessages) {
  writeFile(dir / "a.txt", "дама");
  writeFile(dir / "source.lst", (dir / "a.txt").string());

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string arguments;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"no words.lst", [] {}, "dadu@vodedov.aze", 1},
      {"words.lst a FIFO does not stall", [&] { ::mkfifo((dir / "words.lst").c_str(), 0600); },
       "dadu@vodedov.aze", 1},
      {"no key",
       [&] {
         fs::remove(dir / "words.lst");
         writeFile(dir / "words.lst", "дама");
       },
       "", 2},
      {"wrong option", [] {}, "dadu@vodedov.aze -x", 2},
      {"output folder missing", [] {}, "dadu@vodedov.aze -o" + (dir / "none").string() + "/", 3},
      {"no source.lst", [&] { fs::remove(dir / "source.lst"); }, "dadu@vodedov.aze", 1},
      {"source missing", [&] { writeFile(dir / "source.lst", (dir / "gone.txt").string()); },
       "dadu@vodedov.aze", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.err.starts_with("zb: ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST_F(ZbTool, LongItemOverManyTextRunsEnds) {
  std::string item;
  for (int i = 0; i < 300000; ++i) item += "а ";
  std::string page;
  for (int i = 0; i < 100000; ++i) page += "<p>а а</p>";
  writeFile(dir / "words.lst", item);
  writeFile(dir / "many.html", page);
  writeFile(dir / "source.lst", (dir / "many.html").string());
  const ToolRun result = run("dadu@vodedov.aze");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("0 occurrence"), std::string::npos) << result.out;
}

TEST_F(ZbTool, OddSourcesStillGiveAPage) {
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>(i * 131 % 256));
  writeFile(dir / "blob.bin", binary);
  writeFile(dir / "empty.txt", "");
  writeFile(dir / "broken.html", "<html><body><p title=\"дама>дама <b>дама</i></p><!-- дама");
  writeFile(dir / "words.lst", "\"><script>alert(1)</script>");
  for (const char* name : {"blob.bin", "empty.txt", "broken.html"}) {
    SCOPED_TRACE(name);
    writeFile(dir / "source.lst", (dir / name).string());
    const ToolRun result = run("dadu@vodedov.aze");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string html = readFile(quistrel::markup::markedCopyPath((dir / name).string(), ""));
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  }
}

// A write refused halfway (a full disk; here the file size limit) and a text
// too large for the memory there is both end in a message, with no part of
// the copy left behind.
TEST_F(ZbTool, RefusedWriteOrTooLittleMemoryEndsInAMessageAndLeavesNothing) {
  prepareManyOccurrences();
  struct Case {
    const char* limits;
    const char* message;
  };
  for (const Case& c :
       {Case{"ulimit -f 64;", "File too large"}, Case{"ulimit -v 40000;", "not enough memory"}}) {
    SCOPED_TRACE(c.limits);
#if defined(__SANITIZE_ADDRESS__)
    if (std::string(c.limits).find("-v") != std::string::npos) continue;  // ASan needs more
#endif
    const ToolRun result = run("dadu@vodedov.aze -o" + (dir / "out").string() + "/", c.limits);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(result.err.starts_with("zb: ")) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

// The copy goes out as it is made: marked in a memory of a few times the text.
TEST_F(ZbTool, MarksATextWhoseCopyIsFarLargerThanTheMemoryAllowed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  prepareManyOccurrences();
  const ToolRun result =
      run("dadu@vodedov.aze -o" + (dir / "out").string() + "/", "ulimit -v 80000;");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("1048576 occurrence(s)"), std::string::npos) << result.out;
  EXPECT_GT(fs::file_size(dir / "out" / "a.htm"), std::uintmax_t{20} << 20);
}

}  // namespace
