// Where the markup of a page begins and ends, read as a browser's parser reads
// it: the attributes of a tag (a ">" in a quoted value ends nothing), the end of
// a comment, the end of an element whose content is raw text, and an attribute
// value with its character references decoded. The marked copy keeps the page's
// markup byte for byte, so whatever is read here is what the viewer sees.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quistrel::markup {

struct TagAttribute {
  std::string name;            // lower case
  std::size_t valueBegin = 0;  // the value as written (inside its quotes), in the page
  std::size_t valueEnd = 0;
};

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  bool selfClosing = false;
  std::size_t end = 0;  // just past ">", or the page's end when it is cut off
  // Every attribute in order, repeated names included: a browser keeps the
  // first of a name, a careless reader the last, so both must be looked at.
  std::vector<TagAttribute> attributes;
};

// The tag at `lt`: "<" followed by a letter, or "</" followed by a letter.
Tag readTag(std::string_view page, std::size_t lt);

// Just past the comment that begins with "<!--" at `lt` ("<!-->", "<!--->" and
// "--!>" end one too), or the page's end.
std::size_t commentEnd(std::string_view page, std::size_t lt);

// Where "</name" closes the raw text of element `name` that begins at `from`,
// or npos. A script's text is read with its "<!--" escapes, in which a nested
// "<script>" hides the next "</script>".
std::size_t rawTextEnd(std::string_view page, std::size_t from, std::string_view name);

// Whether an attribute value, its character references decoded as a browser
// decodes them ("&#90;", "&#x5a", "&lowbar;"), begins with "zb_" in any case.
bool readsAsAnchorId(std::string_view value);

// One step through a page as the engine counts it and the markup tool marks
// it: the text [textBegin, markupBegin), then the markup [markupBegin, end).
struct PageStep {
  enum class Kind { Comment, Declaration, EndTag, StartTag, RawText, End };
  Kind kind = Kind::End;
  std::size_t textBegin = 0, markupBegin = 0, end = 0;
  // The text goes on across the markup as one run ("<b>wo</b>rd" is "word");
  // otherwise the run ends before the markup.
  bool textRunsOn = false;
  // The text lies inside an element whose text is not the page's (select,
  // svg, math, template): neither counted nor marked.
  bool textHidden = false;
  const Tag* tag = nullptr;  // tags, and the element of raw text
  bool doctype = false;
};

// Walks `page` step by step, the last step (End) at its end; stops early
// when `stop` says so. Every "<" is read as the viewer's parser reads it.
void walkPage(std::string_view page, const std::function<void(const PageStep&)>& visit,
              const std::function<bool()>& stop = {});

// The page's text as the engine counts it: character references decoded,
// hidden text left out, a run that ends before markup ended by a blank (a
// line end or an empty line for the elements that break lines and
// paragraphs).
std::string pageText(std::string_view page);

// Elements whose content the browser reads as raw text: no markup in it.
bool isRawTextElement(std::string_view name);
// Elements whose text is not marked though their markup is read.
bool isUnmarkedContainer(std::string_view name);
// Whether the text before an element's tag and after it is one run.
bool textRunsOnAcross(std::string_view name);

}  // namespace quistrel::markup
