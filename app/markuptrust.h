// What the results window takes on trust, and from whom: a page is the index
// only at the index's own addresses, a marked copy is one only when the markup
// tool reports writing it where the window asked, and only such a copy, in the
// output folder, is ever deleted. A page in the input set can show anything;
// it decides none of these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether the two paths name one file (compared as absolute, normal paths).
bool isSameFile(const std::string& a, const std::string& b);

// Whether `path` is the index `indexPath` or one of the further pages the
// engine writes beside it ("qs$index_2.htm", "qs$index_3.htm", ...).
bool isIndexPage(const std::string& path, const std::string& indexPath);

// What the markup tool says on its standard output when it has written a copy:
// "<count> occurrence(s) marked: <copy's path>".
struct MarkupReport {
  int anchors = 0;
  std::string copyPath;
};
std::optional<MarkupReport> readMarkupReport(std::string_view output);

// Whether the copy at `copyPath` may be deleted: the tool reported writing
// exactly that file, and it lies in `outFolder` (or, with no output folder,
// beside its source as "zb$...").
bool mayDeleteMarkedCopy(const std::string& copyPath, const std::optional<MarkupReport>& report,
                         const std::string& outFolder);
