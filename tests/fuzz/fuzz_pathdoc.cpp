// Loads arbitrary bytes into a PathDocument, then reads by path, edits, writes
// the document back and reloads what was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/pathdoc/PathDocument.h"

using varnel::pathdoc::LoadResult;
using varnel::pathdoc::LoadStatus;
using varnel::pathdoc::PathDocument;

namespace {

// The offset of a load result names the byte it is about, in the input as
// given, whatever conversion the reader made first.
void CheckLoadResult(std::string_view input, const LoadResult& result, bool loaded) {
  if (result.Ok() != loaded) std::abort();
  if (result.status == LoadStatus::Loaded || result.status == LoadStatus::Empty) {
    if (result.offset != 0) std::abort();
    return;
  }
  if (result.offset >= input.size()) std::abort();
  const char at = input[result.offset];
  const size_t first = input.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // where a first tag without "<" starts
  switch (result.status) {
    case LoadStatus::TextBeforeMarkup:
    case LoadStatus::TextAfterEndTag:
      // A CDATA section counts as text.
      if (at == ' ' || at == '\t' || at == '\r' || at == '\n' || at == '>') std::abort();
      if (at == '<' && !input.substr(result.offset).starts_with("<![CDATA[")) std::abort();
      break;
    case LoadStatus::UnclosedCData:
    case LoadStatus::NoCDataMarker:
      if (!input.substr(result.offset).starts_with("<![CDATA[")) std::abort();
      break;
    case LoadStatus::UnclosedTag:
      if (at != '<') std::abort();
      break;
    default:  // a tag at fault or left open
      if (at != '<' && result.offset != first) std::abort();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool quoteAware = (data[0] & 1) != 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  PathDocument doc;
  const bool loaded = doc.LoadText(input, true, quoteAware).Ok();
  CheckLoadResult(input, doc.LastLoad(), loaded);
  if (!loaded) {
    if (doc.Tree().RootIndex() != 0 || doc.Tree().SlotCount() != 0) std::abort();
    return 0;
  }
  if (doc.Tree().RootIndex() != doc.Tree().SlotCount()) std::abort();
  if ((doc.LastLoad().status == LoadStatus::Empty) != (doc.Tree().SlotCount() == 0) &&
      doc.LastLoad().status != LoadStatus::Unclosed)
    std::abort();

  std::string root = doc.GetRootName();
  std::vector<std::string> names;
  doc.ListChildNames("@1", names);
  std::vector<std::string> paths = {"@1", "@#0", "@1/@1", "@1/@2/@1", "@#1", "@#2/@1", "a/b", "@1//x", "/", ""};
  for (const auto& name : names) paths.push_back(root + "/" + name);
  for (const auto& name : names) paths.push_back("@1/" + name + "/@1");

  std::string value;
  for (const auto& path : paths) {
    doc.GetText(path);
    doc.CountChildren(path);
    doc.CountAttributes(path);
    doc.GetAttribute(path, "x", value);
    std::vector<std::string> list;
    doc.ListAttributeNames(path, list);
  }

  // Consume a repeated element, add and change a few, then write it all out.
  if (!names.empty()) doc.RemoveNode(root + "/" + names.front());
  doc.AddChild("@1/@1", "n", "t<1");
  doc.SetText("@#1", "text");
  doc.AddAttribute("@1", "k", "v");
  doc.RemoveNode("@1/@1");
  doc.AddChild("@1", "m", "");

  PathDocument copy = doc.Clone();
  PathDocument reread;
  reread.LoadText(copy.ToBytes(), true, quoteAware);
  reread.GetText("@1/@1");
  return 0;
}
