#pragma once
// How a load of markup text ended: what the reader made of it and, when it
// refused the text, where in it the problem lies.

#include <cstddef>

namespace varnel::pathdoc {

enum class LoadStatus {
  // The text was read (LoadText gives true).
  Loaded,    // at least one element
  Empty,     // no element: no bytes, or only blanks, declarations and comments
  Unclosed,  // elements still open at the end are left out (a cut-off text);
             // the element that ended last is the root, if any
  // The text was refused and the document left empty (LoadText gives false).
  TextBeforeMarkup,       // text before the first tag
  UnclosedTag,            // a "<" whose tag has no ">" ("a < b" in a text, or a cut-off tag)
  SelfClosingEndTag,      // "</a/>"
  StrayEndTag,            // an end tag while no element is open
  MismatchedEndTag,       // an end tag naming another element than the innermost open one
  TextAfterEndTag,        // text behind a child element's end tag
  AttributeWithoutValue,  // a word without "=" after a tag's name ("<input disabled>")
  UnclosedCData,          // "<![CDATA[" without a "]]>" after it
  NoCDataMarker,          // no placeholder word for CDATA sections is absent from the text
};

// How the bytes were taken.
enum class InputEncoding {
  Utf8,          // valid UTF-8, taken as they are
  RepairedUtf8,  // UTF-8 with invalid sequences, each bad byte replaced by U+FFFD
  Gbk,           // declared gb2312 or GBK, converted
};

struct LoadResult {
  LoadStatus status = LoadStatus::Empty;
  // Byte offset, in the bytes handed to the load, of what the status is
  // about: the "<" of the tag at fault (the first byte when the text does not
  // start with "<"), the first byte of unexpected text, the "<" of the CDATA
  // section, the "<" of the outermost element left open. 0 for Loaded and
  // Empty.
  size_t offset = 0;
  InputEncoding encoding = InputEncoding::Utf8;

  bool Ok() const {
    return status == LoadStatus::Loaded || status == LoadStatus::Empty || status == LoadStatus::Unclosed;
  }
  explicit operator bool() const { return Ok(); }
};

}  // namespace varnel::pathdoc
