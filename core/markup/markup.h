// The markup tool's library: makes a UTF-8 HTML copy of a source text in which
// every occurrence of one item is a numbered, highlighted SPAN.
//
// What the tool `zb` promises the results window:
//
//   Command line   zb dadu@vodedov.aze [-o<folder>]
//                  (the window issues "zb.exe dadu@vodedov.aze -o<folder>"; the
//                  process layer finds `zb` for "zb.exe"). The first argument must
//                  be exactly "dadu@vodedov.aze". The folder follows "-o" with no
//                  blank; any further arguments are joined to it with single
//                  blanks, so a folder with blanks that arrives split comes back
//                  whole. "-o" with nothing after it counts as no folder.
//   Files read     "words.lst" and "source.lst" in the current directory, each a
//                  regular file of at most 1 MiB. "words.lst": the item, meant to
//                  be in the source's code page (blanks and line ends around it
//                  are ignored), or several items apart by the control character
//                  0x1F, each marked; the source's encoding is detected and checked
//                  against the item, and an item written in another of the four
//                  code pages is still found (see chooseEncodings).
//                  "source.lst": the source's plain path (relative paths are
//                  taken from the current directory; a "file://" address, with
//                  or without a host, is accepted and turned into its path; any
//                  other address scheme is refused); a line end after it is
//                  ignored. Then the source
//                  itself: a regular file (symbolic links to it are followed, it
//                  being the named source) of at most 256 MiB. Nothing else is read.
//   Marked copy    prefix + name, where prefix is the "-o" folder taken literally
//                  (the window passes it with a final "/") or, without "-o", the
//                  source's folder (up to and including its last "/") + "zb$";
//                  name is the source's file name with its extension (from the last
//                  dot of the name, dot included) replaced by ".htm" unless it is
//                  ".htm" or ".html" in any letter case; no extension gets ".htm".
//                  Examples: /texts/a.TXT -o/tmp/ gives /tmp/a.htm; /texts/b.HTML
//                  without -o gives /texts/zb$b.HTML. The copy is written as it
//                  is made to a new temporary file in the same folder and renamed
//                  into place, with the umask applied and never more open than the
//                  source. It ends with the line "<!-- marked copy made by zb -->":
//                  only a regular file ending so (an earlier copy) is replaced;
//                  anything else at that path (a user's page, a link, the source
//                  itself) is refused and left as it is. A relative "-o" folder is
//                  taken from the current directory.
//   Content        UTF-8 HTML with <meta charset="utf-8">. A plain text becomes
//                  <pre> with its text escaped and its line breaks kept; an HTML
//                  source keeps its markup, its own charset declarations are
//                  replaced by the UTF-8 one, and only its text is marked (never
//                  tags, attributes, comments, or the contents of script, style,
//                  title, textarea, select, svg, math, template and the like);
//                  character references count as the characters they stand for.
//                  As the engine reads a page, text runs on across elements that
//                  break no line ("<b>wo</b>rd" is "word"), comments, scripts and
//                  styles: an occurrence across them is highlighted piece by
//                  piece, its first piece carrying the anchor and the others a
//                  <span> of the same style without an id. The page is read as
//                  the viewer reads it, page scripts off (see pagesyntax.h):
//                  repeated attributes, comments closed by "<!-->" or "--!>",
//                  escaped scripts, noscript, svg and math. Every id, and every
//                  link name, whose value with its character references decoded
//                  begins with "ZB_" (any case) becomes "page-" + the value as
//                  written, and a "<" that could open markup in raw text
//                  (script, style, title ...) is written so that it cannot, for
//                  inside svg the viewer reads no raw text: the anchors are the
//                  only ids the viewer takes for anchors. Each occurrence of the
//                  item as a whole word, letter case ignored (Unicode simple case
//                  folding: Cyrillic with Ё/ё, Latin, every script; matched
//                  exactly when the environment variable QUISTREL_MATCH_CASE is
//                  "1", for an index counted with case kept), the words of
//                  a multi-word item separated by any run of blanks and line
//                  breaks, is <span id="ZB_n" style="background-color:#ffff00;
//                  color:#000000">, n = 1, 2, 3 ... in text order without gaps.
//                  A copy is written even when nothing is found (no anchors).
//   Exit codes     0 the copy is written; standard output is the one line
//                  "<count> occurrence(s) marked: <copy's path>", from which the
//                  results window learns how many anchors there are; 1 an input
//                  cannot be read (a list file or the source is missing, not a
//                  regular file, too large, or the source address is not a local
//                  path); 2 wrong command line; 3 the copy cannot be written
//                  (folder missing or not writable, a full disk or the file size
//                  limit, too little memory, or something other than an earlier
//                  copy stands at its path). Every non-zero exit writes one line
//                  "zb: <reason>" to standard error. The tool never waits for input
//                  and ends by itself; its output is a few hundred bytes at most, so
//                  an undrained pipe cannot hold it up.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markup/item_matcher.h"
#include "core/text/codepage.h"

namespace quistrel::markup {

// The fixed first argument of the tool's command line.
inline constexpr std::string_view kMarkupKey = "dadu@vodedov.aze";

// The copy's path for a source path and the "-o" folder (empty: none).
std::string markedCopyPath(std::string_view sourcePath, std::string_view outFolder);

// The encodings of the source and of the item. The source is read as the
// engine reads it: a byte-order mark (UTF-8, UTF-16), plain UTF-16 without
// one (see engine::detectFormat) or a page's declared
// charset decides for the whole text, the one candidate then; otherwise the
// candidate is the project's code page, under which each line that is not
// valid UTF-8 is read in it. Candidates, in order: the detector's guess, UTF-8
// when the whole text is valid UTF-8, then UTF-8, Windows-1251, KOI8-R and
// code page 866; a single-byte reading with more capital than small Cyrillic
// letters (KOI8-R read as Windows-1251 or the reverse) goes to the end. The
// first candidate in which the item reads as letters and occurs in the text
// wins, with the item in the same encoding; failing that, with the item in
// another one (a mixed collection); failing that, the first candidate for
// both. `decoded`, when given, receives the source in UTF-8 as the chosen
// reading has it (a byte-order mark dropped, invalid bytes as U+FFFD).
struct EncodingChoice {
  CodePage source;
  CodePage item;
  bool operator==(const EncodingChoice&) const = default;
};
EncodingChoice chooseEncodings(std::string_view sourceBytes, std::string_view itemBytes,
                               bool isHtml, std::string* decoded = nullptr);

// What the program writes to "words.lst" for an item of the index (UTF-8):
// the item in the texts' code page, or UTF-8 as it is when that page cannot
// hold it ("café" under Windows-1251), which chooseEncodings then finds.
std::string wordsListBytes(std::string_view item, CodePage page);
// The same for several items, all marked; an item holding the separator
// (hostile page text) is left out.
std::string wordsListBytes(const std::vector<std::string>& items, CodePage page);

// Whether the source is HTML, as the engine decides: by its name's extension
// (.htm, .html, .xhtml) or by how it begins.
bool looksLikeHtml(std::string_view sourcePath, std::string_view sourceBytes);

struct MarkedText {
  std::string html;
  int anchors = 0;
  bool stopped = false;  // the sink refused a piece
};

// Where the copy goes as it is made, piece after piece in order; returning
// false stops the marking.
using PageSink = std::function<bool(std::string_view piece)>;

// Both take UTF-8. Without a sink they give the whole copy in `html`; with one
// the copy goes out in pieces of about a megabyte and `html` ends empty.
// `title` names a plain text's page.
MarkedText markPlainText(std::string_view text, std::string_view item, std::string_view title,
                         const PageSink& sink = {}, LetterCase letterCase = LetterCase::Ignored);
MarkedText markHtml(std::string_view html, std::string_view item, const PageSink& sink = {},
                    LetterCase letterCase = LetterCase::Ignored);

// One run of the tool in `workDir` (where the list files lie).
struct Request {
  std::string workDir;
  std::string outFolder;  // empty: beside the source with "zb$"
  LetterCase letterCase = LetterCase::Ignored;
};

// The environment variable by which the results window asks the tool to
// match letter case (the run's index was made so): "1" matches, anything else
// or its absence ignores case. The command line and list files stay as they are.
inline constexpr const char* kMatchCaseVariable = "QUISTREL_MATCH_CASE";

struct Outcome {
  enum class Status { Written, InputUnreadable, OutputUnwritable };
  Status status = Status::Written;
  std::string message;  // the reason when not written
  std::string copyPath;
  int anchors = 0;
  EncodingChoice encodings{CodePage::Utf8, CodePage::Utf8};
};

Outcome runMarkup(const Request& request);

// Command-line parsing, kept here so that tests can reach it.
struct CommandLine {
  bool valid = false;
  std::string outFolder;
};
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quistrel::markup
