#pragma once
// The end of a copy run: the package file written from the run's journal,
// row by row, so that memory holds one row at a time however many rows the
// run finished and however large they are.
//
// The link treatment goes row by row too. It gives the bytes that treating
// the whole package text at once gives, except where a tag left open at the
// end of one row would have reached into the next: each row keeps to itself.

#include <cstdint>
#include <string>

#include "core/copy/Description.h"
#include "core/settings/CopyOptions.h"
#include "core/text/AtomicFile.h"

namespace varnel::copy {

class PackageAssembly {
 public:
  // Reads the journal once through: its layout, its rows, and whether the
  // link treatment of `linkOptions` (qcl and qcllr as they are now) finds
  // anything to do. False (with the reason) when the journal cannot be read.
  // The records within the first `trustedBytes` bytes are not checked again
  // (those the run holding the journal checked or wrote itself); when that
  // run also counted its items (`knownRows`, else -1) and no link treatment
  // is asked for, the rows are not read at all before Write.
  bool Prepare(const std::string& journalPath, const settings::CopyOptions& linkOptions, std::string* error = nullptr,
               std::uint64_t trustedBytes = 0, int knownRows = -1);

  settings::PackageType Type() const { return m_type; }
  // The finished items the package will hold.
  int Rows() const { return m_rows; }
  // True when the links will be treated: some row holds "href" and qcl is not
  // Leave (the run logs kLinksTreatingLine and kLinksTreatedLine then).
  bool TreatsLinks() const { return m_treatsLinks; }

  // Writes the package to `packagePath` whole or not at all (a temporary
  // file beside it, flushed, then renamed over it). The journal stays, open
  // by the run since Prepare, so the records Prepare checked are not checked
  // again.
  text::WriteResult Write(const std::string& packagePath) const;

 private:
  std::string m_journalPath;
  settings::CopyOptions m_linkOptions;
  settings::PackageType m_type = settings::PackageType::Unset;
  int m_rows = 0;
  bool m_treatsLinks = false;
  std::uint64_t m_checkedBytes = 0;  // the journal's records that Prepare checked
};

}  // namespace varnel::copy
