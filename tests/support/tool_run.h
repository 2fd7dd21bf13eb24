// Running a built tool as the program does, its output captured.
#pragma once

#include <filesystem>
#include <string>

namespace quistrel::test {

struct ToolRun {
  int exitCode = -1;  // -1 when it did not exit (a signal)
  std::string out;
  std::string err;
};

// Runs `tool` of the build's bin folder with `arguments` (split by the shell,
// so quote what needs it) in `folder`, after the shell commands `before`
// (such as "ulimit -f 8;"), with nothing on its input. A run longer than a
// minute is ended and gives exit code 124, so a hang fails the test.
ToolRun runTool(const std::string& tool, const std::filesystem::path& folder,
                const std::string& arguments, const std::string& before = "");

}  // namespace quistrel::test
