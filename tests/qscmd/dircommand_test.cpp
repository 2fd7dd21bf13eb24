// The words of the listing command, as the process layer splits the program's
// command line, and how they are taken apart. Refused command lines are
// checked against the built tool in qscmd_test.cpp.
#include "core/listing/dircommand.h"

#include <gtest/gtest.h>

namespace quistrel {
namespace {

struct AcceptedCase {
  const char* what;
  std::vector<std::string> words;
  std::string pattern;
  std::string listFile;
  bool subfolders;
};

TEST(DirCommand, AcceptsTheProgramsFormAndItsVariants) {
  const AcceptedCase cases[] = {
      {"the program's own line: no blank after /c, none after >",
       {"/cdir", "/a-d", "/on", "/s", "/b", "/home/u/texts/*.htm", ">/tmp/dir$$$.tmp"},
       "/home/u/texts/*.htm",
       "/tmp/dir$$$.tmp",
       true},
      {"/c and dir apart, > and the file apart",
       {"/c", "dir", "/a-d", "/on", "/s", "/b", "/t/*.htm", ">", "/tmp/l"},
       "/t/*.htm",
       "/tmp/l",
       true},
      {"letters in any case, switches in any order",
       {"/C", "DIR", "/B", "/S", "/ON", "/A-D", "/t/*.htm", ">/tmp/l"},
       "/t/*.htm",
       "/tmp/l",
       true},
      {"/on and /s may be left out; switches may repeat",
       {"/cDir", "/b", "/a-d", "/B", "/t/*.*", ">/tmp/l"},
       "/t/*.*",
       "/tmp/l",
       false},
      {"a temporary folder with blanks arrives as several words",
       {"/cdir", "/a-d", "/on", "/s", "/b", "/t/*.htm", ">/home/u/my", "temp", "dir/dir$$$.tmp"},
       "/t/*.htm",
       "/home/u/my temp dir/dir$$$.tmp",
       true},
      {"> apart, then a file in several words",
       {"/cdir", "/a-d", "/b", "/t/*", ">", "/my", "temp/l"},
       "/t/*",
       "/my temp/l",
       false},
      {"the root folder's pattern is not a switch",
       {"/cdir", "/a-d", "/on", "/s", "/b", "/*.htm", ">/tmp/l"},
       "/*.htm",
       "/tmp/l",
       true},
      {"characters a shell would act on are plain text",
       {"/cdir", "/a-d", "/s", "/b", "/t/a&b;$(x)`y`|z/-rf *.htm", ">/tmp/$$$&;.tmp"},
       "/t/a&b;$(x)`y`|z/-rf *.htm",
       "/tmp/$$$&;.tmp",
       true},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DirCommandParse parse = parseDirCommand(c.words);
    ASSERT_TRUE(parse.command) << parse.error;
    EXPECT_EQ(parse.command->pattern, c.pattern);
    EXPECT_EQ(parse.command->listFile, c.listFile);
    EXPECT_EQ(parse.command->subfolders, c.subfolders);
  }
}

TEST(DirCommand, AWordShapedLikeASwitchIsNeverThePattern) {
  // "/readme" would be the file "readme" in the root folder; it is refused
  // rather than guessed at, and nothing is listed.
  const DirCommandParse parse = parseDirCommand({"/cdir", "/a-d", "/b", "/readme", ">/tmp/l"});
  EXPECT_FALSE(parse.command);
  EXPECT_NE(parse.error.find("unknown switch \"/readme\""), std::string::npos) << parse.error;
}

}  // namespace
}  // namespace quistrel
