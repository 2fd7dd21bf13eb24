// A test suite whose tests share one word-forms generator, loaded once for the suite.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/morph/word_forms.h"

namespace quistrel::morph {

template <typename Base>
class SharedGenerator : public Base {
 protected:
  // Called from the suite's SetUpTestSuite; a generator that does not load fails the suite.
  static void loadGenerator(const DictionaryList& dictionaries) {
    std::string error;
    generator_ = WordFormsGenerator::load(dictionaries, error);
    ASSERT_TRUE(generator_) << error;
  }
  static void TearDownTestSuite() { generator_.reset(); }
  static const WordFormsGenerator& generator() { return *generator_; }

 private:
  static inline std::unique_ptr<WordFormsGenerator> generator_;
};

}  // namespace quistrel::morph
