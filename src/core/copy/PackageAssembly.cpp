#include "copy/PackageAssembly.h"

#include "copy/PackageFile.h"
#include "copy/RunJournal.h"
#include "text/AtomicStream.h"

namespace varnel::copy {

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
  JournalEntry entry;
  // Only the rows Prepare counted: a run that wrote more since is not this
  // package's.
  int written = 0;
  for (; written < m_rows && reader.Next(entry); ++written) {
    if (m_treatsLinks) entry.packageRow = treatment.Apply(entry.packageRow);
    if (result = out.Write(PackageRowBytes(m_type, entry.packageRow)); !result) return result;
  }
  if (written < m_rows) return text::WriteResult{false, m_journalPath + " lost rows while the package was written"};
  if (result = out.Write(PackageTailBytes(m_type)); !result) return result;
  return out.Commit();
}

}  // namespace varnel::copy
