#include "core/copy/PackageAssembly.h"

#include <future>
#include <optional>

#include "core/copy/PackageFile.h"
#include "core/copy/RunJournal.h"
#include "core/text/AtomicStream.h"

namespace varnel::copy {
namespace {

// The size of a converted row from which the next row is made while it is
// written.
constexpr size_t kRowMadeAhead = 256 * 1024;

}  // namespace

bool PackageAssembly::Prepare(const std::string& journalPath, const settings::CopyOptions& linkOptions,
                              std::string* error, std::uint64_t trustedBytes, int knownRows) {
  m_journalPath = journalPath;
  m_linkOptions = linkOptions;
  m_rows = 0;
  m_treatsLinks = false;
  m_checkedBytes = 0;
  JournalReader reader;
  if (!reader.Open(journalPath, error)) return false;
  reader.TrustChecked(trustedBytes);
  m_type = reader.Head().type;
  // The whole package's text is treated when any row has a link, and then
  // every row is, with links or not (an anchor's closing tag alone, say).
  const bool treating = LinkRewriter(linkOptions).Active();
  if (knownRows >= 0 && !treating) {
    m_rows = knownRows;
    m_checkedBytes = trustedBytes;
    return true;
  }
  JournalEntry entry;
  while (reader.Next(entry)) {
    ++m_rows;
    if (treating && entry.packageRow.find("href") != std::string::npos) m_treatsLinks = true;
  }
  m_checkedBytes = reader.CheckedBytes();
  return true;
}

text::WriteResult PackageAssembly::Write(const std::string& packagePath) const {
  JournalReader reader;
  text::WriteResult result;
  if (!reader.Open(m_journalPath, &result.error)) return result;
  reader.TrustChecked(m_checkedBytes);
  const LinkRewriter treatment(m_linkOptions);
  text::AtomicFileStream out;
  if (result = out.Open(packagePath); !result) return result;
  if (result = out.Write(PackageHeadBytes(m_type)); !result) return result;
  // The next row read, treated and converted; none at the end.
  auto nextRow = [&]() -> std::optional<text::Bytes> {
    JournalEntry entry;
    if (!reader.Next(entry)) return std::nullopt;
    if (m_treatsLinks) entry.packageRow = treatment.Apply(entry.packageRow);
    return PackageRowBytes(m_type, std::move(entry.packageRow));
  };
  // Only the rows Prepare counted: a run that wrote more since is not this
  // package's. After a large row the next one is made on a second thread
  // while this one is written, so that the end of a run of large
  // descriptions has both cores; small rows are made in line, where a
  // thread would cost more than it saves.
  int written = 0;
  std::future<std::optional<text::Bytes>> ahead;
  std::optional<text::Bytes> row = m_rows > 0 ? nextRow() : std::nullopt;
  while (row) {
    ++written;
    const bool large = row->size() >= kRowMadeAhead;
    if (large && written < m_rows) ahead = std::async(std::launch::async, nextRow);
    result = out.Write(*row);
    if (!result) return result;  // a row made ahead is waited for on the way out
    if (written == m_rows)
      row.reset();
    else
      row = large ? ahead.get() : nextRow();
  }
  if (written < m_rows) return text::WriteResult{false, m_journalPath + " lost rows while the package was written"};
  if (result = out.Write(PackageTailBytes(m_type)); !result) return result;
  return out.Commit();
}

}  // namespace varnel::copy
