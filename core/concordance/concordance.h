// The concordance: every occurrence of an item in a set of texts, one line
// each with the words around it. Texts are read as the engine reads them
// (the same code pages, the same page reader, the same words, items and
// letter case), so an item of the index has exactly as many lines as its
// frequency. Lines come out text after text as they are found; a text is
// never held whole, only what its open items and contexts still need.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/options.h"

namespace quistrel::concordance {

struct Query {
  // What to find: words, runs of N words ("war and peace"), templates ("*"
  // and "%" any run of characters, "?" and "_" one) or a list of word forms;
  // an item matching any of them is an occurrence.
  std::vector<std::string> items;
  // The project's word rules: ExtendedSymbols, Delimeters, CodePage,
  // IgnoreCase, MinWordLen and WordType (under single words, an item of N
  // words finds runs of N words).
  Options options;
  std::size_t width = 40;  // characters of context on each side
  std::size_t blockSize = 1 << 20;
};

struct Line {
  std::size_t text = 0;          // which text, from 0, in the order given
  std::uint64_t position = 0;    // the item's first word among the text's running words, from 1
  std::uint64_t occurrence = 0;  // among this text's occurrences, from 1
  std::uint64_t begin = 0;       // the item's first byte in the text as read (UTF-8)
  std::string left;              // at most `width` characters before the item
  std::string item;              // the item as the text has it
  std::string right;             // at most `width` characters after it
};

struct TextDone {
  std::size_t text = 0;
  std::string error;  // why the text could not be read; empty when it was
  std::uint64_t lines = 0;
};

// Why the query cannot be run (no item, items of different numbers of
// words); nullopt when it can.
std::optional<std::string> checkQuery(const Query& query);

// Hands over every occurrence in `texts`, in text order and, within a text,
// in the order the items end; `onLine` returning false stops the search.
// `onText` follows each text. False when stopped.
using LineSink = std::function<bool(const Line&)>;
using TextSink = std::function<void(const TextDone&)>;
bool findOccurrences(const std::vector<std::string>& texts, const Query& query,
                     const LineSink& onLine, const TextSink& onText = {});

// The anchor the markup tool gives the occurrence of `item` that begins at
// byte `begin` of the text at `path` as read (Line::begin): the tool marks
// every match of the item in any letter case, its words apart by any
// blanks, so under kept letter case or for runs of words its numbers can
// run ahead of the concordance's. The next match when none begins there; 0
// when the text cannot be read.
std::uint64_t markNumber(const std::string& path, const Options& options, std::string_view item,
                         std::uint64_t begin);

// Sort keys: the words nearest the item first. Left: the words of the left
// context from the item backwards; right: the words of the right context in
// order; letter case folded, one blank between words, punctuation dropped.
std::string leftSortKey(std::string_view left);
std::string rightSortKey(std::string_view right);

}  // namespace quistrel::concordance
