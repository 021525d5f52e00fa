#pragma once
// How a load of markup text ended: what the reader made of it and, when it
// refused the text, where in it the problem lies.

#include <cstddef>

namespace varnel::pathdoc {

enum class LoadStatus {
  // The text was read (LoadText's result is true).
  Loaded,    // at least one element
  Empty,     // no element: no bytes, or only blanks, declarations and comments
  Unclosed,  // elements still open at the end are left out (a cut-off text);
             // the element that ended last is the root, if any
  // The text was refused and the document left empty (LoadText's result is false).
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
  // What the status means, in the words of the program's log.
  const char* description() const { return Describe(status); }
  static const char* Describe(LoadStatus status) {
    switch (status) {
      case LoadStatus::Loaded:
        return "已读取";
      case LoadStatus::Empty:
        return "没有元素";
      case LoadStatus::Unclosed:
        return "元素没有结束（内容不完整）";
      case LoadStatus::TextBeforeMarkup:
        return "第一个标签前有文字";
      case LoadStatus::UnclosedTag:
        return "标签没有结束的“>”";
      case LoadStatus::SelfClosingEndTag:
        return "结束标签不能自闭合";
      case LoadStatus::StrayEndTag:
        return "多余的结束标签";
      case LoadStatus::MismatchedEndTag:
        return "结束标签与开始标签不符";
      case LoadStatus::TextAfterEndTag:
        return "子元素结束标签后有文字";
      case LoadStatus::AttributeWithoutValue:
        return "属性没有值";
      case LoadStatus::UnclosedCData:
        return "CDATA 段没有结束";
      case LoadStatus::NoCDataMarker:
        return "CDATA 段无法保存";
    }
    return "未知的读取结果";
  }
};

}  // namespace varnel::pathdoc
