#include "core/engine/ordering.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

namespace quistrel::engine {

struct Alphabet::Collator {
  std::unique_ptr<icu::Collator> icu;
};

Alphabet::Alphabet(bool withYo) : collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> russian(icu::Collator::createInstance(icu::Locale("ru"), status));
  if (U_SUCCESS(status) && withYo) {
    // In the common collation "ё" sorts with "е"; here it is a letter of its own after "е".
    if (auto* rules = dynamic_cast<icu::RuleBasedCollator*>(russian.get())) {
      icu::UnicodeString tailored = rules->getRules();
      tailored += icu::UnicodeString::fromUTF8("&е<ё<<<Ё");
      UErrorCode tailorStatus = U_ZERO_ERROR;
      auto tailoredCollator = std::make_unique<icu::RuleBasedCollator>(tailored, tailorStatus);
      if (U_SUCCESS(tailorStatus)) russian = std::move(tailoredCollator);
    }
  }
  if (!russian) {
    status = U_ZERO_ERROR;
    russian.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  collator_->icu = std::move(russian);
}

Alphabet::~Alphabet() = default;

std::string Alphabet::sortKey(std::string_view utf8) const {
  std::string key;
  if (!collator_->icu) return std::string(utf8);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  key.resize(utf8.size() * 4 + 16);
  int32_t length = collator_->icu->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()),
                                              static_cast<int32_t>(key.size()));
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(length));
    length = collator_->icu->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  key.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  // Equal keys (items that differ only in ignorable characters) fall back to bytes.
  key.append(utf8);
  return key;
}

}  // namespace quistrel::engine
