// A tabulation's rows as (item, frequency) pairs, for comparing with a table of cases.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/tabulation.h"

namespace quistrel::engine::testing {

using Rows = std::vector<std::pair<std::string, std::uint64_t>>;

inline Rows rowsOf(const Tabulation& tabulation) {
  Rows rows;
  for (const IndexItem& item : tabulation.items)
    rows.emplace_back(std::string(item.text), item.frequency);
  return rows;
}

}  // namespace quistrel::engine::testing
