#include "core/engine/itemtable.h"

#include <sys/random.h>

#include <chrono>

namespace quistrel::engine {

std::uint64_t runHashKey() {
  std::uint64_t key = 0;
  if (::getentropy(&key, sizeof key) != 0) {
    // No entropy to be had: the clock and where the program was loaded.
    key = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

}  // namespace quistrel::engine
