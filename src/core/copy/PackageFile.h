#pragma once
// The package file: one row per copied item in the layout the chosen shop
// assistant imports. The Taobao Assistant package is a 5.x CSV file (GBK,
// comma separated, three header lines); the Business Assistant package an
// Alibaba data package (UTF-16LE with byte-order mark, tab separated, its own
// header block).
//
// Rows are built with real double quotes around quoted fields, and every
// quote inside a field's content doubled, so an item's own text (a quote, or
// the three characters "|*|") reaches the file as itself.

#include <string>
#include <string_view>

#include "core/copy/OfferRecord.h"
#include "core/settings/CopyOptions.h"
#include "core/text/AtomicFile.h"
#include "core/text/Gbk.h"

namespace varnel::copy {

// The three header lines of the Taobao layout (UTF-8; 1003 bytes in GBK).
const std::string& TaobaoHeaderText();
// The Business Assistant header block: byte-order mark and three LF-ended lines
// in UTF-16LE (1086 bytes).
const text::Bytes& AssistantHeaderBytes();

// The row of `record` for package `type`, ending in CR LF; empty while no
// type is set.
std::string BuildPackageRow(const OfferRecord& record, settings::PackageType type);

// The same row in three pieces, so that a description of megabytes reaches
// the journal from where it lies rather than through a joined copy: the
// fields before the description up to its opening quote, the description as
// the record holds it (a view, valid while the record lives and is not
// changed), and the rest from its closing quote to the CR LF.
struct PackageRowPieces {
  std::string head;
  std::string_view description;
  std::string tail;
  size_t Size() const { return head.size() + description.size() + tail.size(); }
  std::string Joined() const;
};
PackageRowPieces BuildPackageRowPieces(const OfferRecord& record, settings::PackageType type);

// The file's bytes for `type` from the package rows (the Taobao layout while
// no type is set).
text::Bytes PackageFileBytes(settings::PackageType type, const std::string& packageRows);

// The same bytes in pieces, for a file written row by row: the head, each
// row's bytes, and the tail. PackageHeadBytes, then PackageRowBytes of every
// row in order, then PackageTailBytes give PackageFileBytes of the rows.
text::Bytes PackageHeadBytes(settings::PackageType type);
text::Bytes PackageRowBytes(settings::PackageType type, std::string_view row);
// The same, a GBK row converted in the row's own buffer.
text::Bytes PackageRowBytes(settings::PackageType type, std::string&& row);
text::Bytes PackageTailBytes(settings::PackageType type);

// Writes the package file whole (or not at all) and says why when it fails.
text::WriteResult WritePackageFile(settings::PackageType type, const std::string& path, const std::string& packageRows);

}  // namespace varnel::copy
