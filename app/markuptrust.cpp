/*
 * Decides which paths the results window treats as the index, as one file or as a marked copy it
 * may delete, and parses the markup tool's report line. All comparisons use normalPath's absolute,
 * lexically normal form, so "." and ".." segments compare alike but links on disk are not
 * followed; a copy is deletable only when readMarkupReport's path matches it.
 */
#include "markuptrust.h"

#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path normalPath(const std::string& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal();
}

}  // namespace

bool isSameFile(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && normalPath(a) == normalPath(b);
}

bool isIndexPage(const std::string& path, const std::string& indexPath) {
  if (path.empty() || indexPath.empty()) return false;
  const fs::path page = normalPath(path);
  const fs::path index = normalPath(indexPath);
  if (page == index) return true;
  if (page.parent_path() != index.parent_path()) return false;
  const std::string name = page.filename().string();
  const std::string stem = index.stem().string() + "_";
  const std::string extension = index.extension().string();
  // Example: index "out/qs$index.htm" and page "out/qs$index_3.htm" give stem "qs$index_",
  // extension ".htm" and number "3", so the page counts; "_1", "_02" and "_.htm" do not, and this
  // size test keeps the number non-empty for number[0].
  if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) ||
      !name.ends_with(extension))
    return false;
  const std::string_view number =
      std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
  int value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size() && number[0] != '0' &&
         value >= 2;
}

std::optional<MarkupReport> readMarkupReport(std::string_view output) {
  constexpr std::string_view kMarked = " occurrence(s) marked: ";
  const std::size_t at = output.find(kMarked);
  if (at == std::string_view::npos || !output.ends_with('\n')) return std::nullopt;
  MarkupReport report;
  const auto [end, error] = std::from_chars(output.data(), output.data() + at, report.anchors);
  if (error != std::errc() || end != output.data() + at || report.anchors < 0) return std::nullopt;
  report.copyPath = output.substr(at + kMarked.size());
  report.copyPath.pop_back();  // the line end
  if (report.copyPath.empty()) return std::nullopt;
  return report;
}

bool mayDeleteMarkedCopy(const std::string& copyPath, const std::optional<MarkupReport>& report,
                         const std::string& outFolder) {
  if (!report || copyPath.empty() || normalPath(report->copyPath) != normalPath(copyPath))
    return false;
  const fs::path copy = normalPath(copyPath);
  if (outFolder.empty()) return copy.filename().string().starts_with("zb$");
  // outFolder + "/" normalizes to the folder with a trailing separator, whose parent_path is the
  // folder itself, so only a copy directly inside it qualifies, not one in a subfolder.
  return copy.parent_path() == normalPath(outFolder + "/").parent_path();
}
