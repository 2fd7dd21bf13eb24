#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/files.h"

namespace quistrel::test {

ToolRun runTool(const std::string& tool, const std::filesystem::path& folder,
                const std::string& arguments, const std::string& before) {
  const TempFolder capture;  // outside `folder`, which the test may list
  const std::string out = (capture / "out").string(), err = (capture / "err").string();
  const std::string command = "cd '" + folder.string() + "' && " + before + " timeout 60 '" +
                              QUISTREL_BIN_DIR + "/" + tool + "' " + arguments + " >'" + out +
                              "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  // The limit is far beyond any run's time: a test that meets it names it.
  if (run.exitCode == 124) run.err += "\n(" + tool + " was ended after 60 s)";
  return run;
}

}  // namespace quistrel::test
