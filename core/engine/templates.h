// Search templates: "*" and "%" match any run of characters, "?" and "_"
// exactly one; a template without them (and every word form) matches the
// item equal to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quistrel::engine {

class TemplateFilter {
 public:
  // With `ignoreCase` the templates are lower-cased as the items are.
  TemplateFilter(const std::vector<std::string>& templates, bool ignoreCase);

  // No templates: every item passes.
  bool empty() const { return exact_.empty() && patterns_.empty(); }
  bool matches(std::string_view item) const;

 private:
  // Looked up by the item's own bytes: no copy of each word read.
  struct ItemHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_set<std::string, ItemHash, std::equal_to<>> exact_;
  std::vector<std::u32string> patterns_;
};

// Matches code points: '*' any run, '?' exactly one (the callers map "%" and
// "_" to these).
bool matchesWildcards(std::u32string_view pattern, std::u32string_view text);

}  // namespace quistrel::engine
