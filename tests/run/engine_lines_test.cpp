// Assembling the engine's output into lines across reads, and how a line is
// shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runprogresspanel.h"

namespace {

// One scripted run: the chunks are fed in order to a fresh buffer, and the complete lines and the
// leftover partial line are both checked.
struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;  // complete lines, in order
  std::string unfinished;          // the line still waiting after the last chunk
};

TEST(EngineLines, AssembledAcrossChunks) {
  const std::vector<SplitCase> cases = {
      {"one chunk, CR LF", {"+ a\r\n- b\r\n"}, {"+ a", "- b"}, ""},
      {"LF alone ends a line too", {"x\ny\n"}, {"x", "y"}, ""},
      {"line split inside", {"+ fir", "st\r\n"}, {"+ first"}, ""},
      {"CR and LF in two chunks", {"+ a\r", "\n+ b\r", "\n"}, {"+ a", "+ b"}, ""},
      {"line end first in chunk", {"abc", "\r\ndef"}, {"abc"}, "def"},
      {"three chunks of one line", {"a", "b", "c\r\n"}, {"abc"}, ""},
      {"empty lines dropped", {"one\r\n\r\n\r\ntwo\r\n\n"}, {"one", "two"}, ""},
      {"empty chunk changes nothing", {"ab", "", "c\n"}, {"abc"}, ""},
      {"CR inside a line is kept", {"a\rb\r\n"}, {"a\rb"}, ""},
      {"bytes kept as they are",
       {std::string("\xff\x00z\n", 4)},
       {std::string("\xff\x00z", 3)},
       ""},
      {"unfinished at the end", {"+ a\r\n+ b"}, {"+ a"}, "+ b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLineBuffer buffer;
    std::vector<std::string> lines;
    for (const auto& chunk : c.chunks) {
      for (auto& line : splitEngineLines(buffer, chunk)) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(takeUnfinishedLine(buffer).value_or(""), c.unfinished);
    // Taking the partial line empties the buffer, so a second take returns nullopt and the same
    // text is never handed out twice.
    EXPECT_FALSE(takeUnfinishedLine(buffer).has_value()) << "taken twice";
  }
}

TEST(EngineLines, ProgressLineCountsOnceWhenSplit) {
  // Every way of cutting "+ a\r\n- b\r\nc\r\n" into two reads gives two
  // progress lines.
  const std::string output = "+ a\r\n- b\r\nc\r\n";
  // The cut runs from 0 through size() inclusive, so an empty first or second read is covered too.
  // At cut 4, "+ a\r" then "\n- b\r\nc\r\n" must still give one "+ a" line, not a second, empty
  // one.
  for (std::size_t cut = 0; cut <= output.size(); ++cut) {
    EngineLineBuffer buffer;
    int progress = 0;
    for (const auto& chunk : {output.substr(0, cut), output.substr(cut)}) {
      for (const auto& line : splitEngineLines(buffer, chunk)) progress += isProgressLine(line);
    }
    EXPECT_EQ(progress, 2) << "cut at " << cut;
  }
}

// 50 blocks of 100000 bytes with no line end never return a line, and the pending buffer stays
// within kMaxEngineLineBytes.
TEST(EngineLines, EndlessLineIsCutAndMarked) {
  EngineLineBuffer buffer;
  const std::string block(100000, 'x');
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(splitEngineLines(buffer, block).empty());
  EXPECT_LE(buffer.partial.size(), kMaxEngineLineBytes);
  // "tail" is not in the expected first line: once a line is cut, its bytes are dropped up to the
  // line end, and only the cut marker is appended.
  const auto lines = splitEngineLines(buffer, "tail\r\n+ next\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kMaxEngineLineBytes, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(lines[1], "+ next");
}

TEST(EngineLines, LineOfExactlyTheLimitIsWhole) {
  const std::string full(kMaxEngineLineBytes, 'y');
  // The same limit-length line, ended by one chunk, by CR and LF in separate chunks, or by CR with
  // the line and LF alone.
  for (const auto& chunks : std::vector<std::vector<std::string>>{
           {full + "\r\n"}, {full, "\r", "\n"}, {full + "\r", "\n"}}) {
    EngineLineBuffer buffer;
    std::vector<std::string> lines;
    for (const auto& chunk : chunks) {
      for (auto& line : splitEngineLines(buffer, chunk)) lines.push_back(line);
    }
    EXPECT_EQ(lines, std::vector<std::string>{full}) << chunks.size() << " chunks";
  }
  EngineLineBuffer buffer;
  // A line of limit + 1 bytes keeps its first kMaxEngineLineBytes bytes and gets the marker.
  EXPECT_EQ(splitEngineLines(buffer, full + "z\n"), std::vector<std::string>{full + "\xE2\x80\xA6"})
      << "one byte more is cut";
}

TEST(EngineLines, CutNeverSplitsACharacter) {
  // Two-byte letters placed so that the limit falls inside one of them.
  EngineLineBuffer buffer;
  // Limit − 1 bytes leave one free byte, so the first two-byte letter straddles the limit. The
  // whole letter is dropped, leaving limit − 1 bytes before the marker.
  splitEngineLines(buffer, std::string(kMaxEngineLineBytes - 1, 'a'));
  splitEngineLines(buffer, "\xD0\xB4\xD0\xB4");
  const auto line = takeUnfinishedLine(buffer);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, std::string(kMaxEngineLineBytes - 1, 'a') + "\xE2\x80\xA6");
  EXPECT_FALSE(engineLineText(*line).contains(QChar::ReplacementCharacter));
}

TEST(EngineLines, ShownTextReplacesWhatCannotBeShown) {
  struct Case {
    std::string bytes;
    QString shown;
  };
  // An invalid byte, a control character such as NUL or BEL, and a lone lead byte each become one
  // replacement character, while a tab is kept.
  const std::vector<Case> cases = {
      {"+ \xD0\x94\xD0\xBE\xD0\xBC", QString::fromUtf8("+ Дом")},
      {"bad \xFF byte", QString::fromUtf8("bad \xEF\xBF\xBD byte")},
      {std::string("nul\x00"
                   "bel\x07"
                   "tab\t",
                   12),
       QString::fromUtf8("nul\xEF\xBF\xBD"
                         "bel\xEF\xBF\xBD"
                         "tab\t")},
      {"\xD0", QString(QChar::ReplacementCharacter)},
  };
  for (const auto& c : cases) EXPECT_EQ(engineLineText(c.bytes), c.shown) << c.bytes;
}

}  // namespace
