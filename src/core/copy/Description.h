#pragma once
// The item description: cleaning it for a quoted package field, localising its
// pictures into the run's picture folder, and the link treatment of the whole
// package at the end of a run.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/OfferRecord.h"
#include "core/net/PictureBatch.h"
#include "core/pathdoc/PageSearch.h"
#include "core/settings/CopyOptions.h"
#include "core/text/Gbk.h"

namespace varnel::pathdoc {
class PathDocument;
}

namespace varnel::copy {

class RunContext;
struct WorkerContext;

// The picture patterns of the two passes: image tags, and background
// attributes (written for the doubled quotes of the cleaned text).
inline constexpr std::string_view kImagePattern = R"re(<IMG .*?"http://(.*?)".*?>)re";
inline constexpr std::string_view kBackgroundPattern = R"re(background=""http://(.*?)"")re";
// One CJK unified ideograph.
inline constexpr std::string_view kChinesePattern = R"(([\u4e00-\u9fa5]))";

// The cleaning of a description text: entities, commas, line feeds, quotes
// (each doubled once), "_.webp" endings and https; then picture sources that
// are no web address are emptied (RemoveForeignPictureSources).
std::string CleanDescriptionText(std::string_view details);
// The offer's details field, cleaned. A large one is taken out of the
// document (its text there is empty afterwards) and cleaned in place.
std::string CleanDescription(pathdoc::PathDocument& document);

// The item's picture subfolder name for a package of `type`: the subject
// without "/", "\", ".", "%", " ", ":" and control characters, so that it always
// names one folder inside the picture folder, cut on a character boundary to
// at most kMaxItemFolderBytes. For a Taobao package (GBK) it is made from the
// text the package holds, each character GBK lacks a "?", so that the
// picture addresses the package holds name this folder.
inline constexpr size_t kMaxItemFolderBytes = 200;
std::string ItemFolderName(std::string_view subject, settings::PackageType type);

// Every occurrence of `find`, ignoring ASCII case, replaced by `with`.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with);

// The data of a description picture whose address part (after "http://") is
// `addressPart`: Chinese characters are sent percent-encoded in GBK.
text::Bytes FetchPicture(RunContext& run, WorkerContext& worker, const std::string& addressPart);
// The address FetchPicture reads.
std::string PictureUrl(WorkerContext& worker, const std::string& addressPart);

// One job per picture the two passes of LocaliseDescriptionPictures will ask
// for in the description as it is now (taobao_only skips as they do), named
// as they name it; makes the item folder when there is any.
std::vector<net::PictureJob> DescriptionPictureJobs(RunContext& run, WorkerContext& worker, const OfferRecord& record);

// Downloads the description's pictures into the item folder and points the
// description at the local files; pictures that yield nothing are handled as
// CopyOptions.fall says. `rowNumber` is the row number of the item (from 1).
void LocaliseDescriptionPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber);

// The log lines around a link treatment that found links.
inline constexpr std::string_view kLinksTreatingLine = "  根据设置，正在进行描述超链接处理……\r\n";
inline constexpr std::string_view kLinksTreatedLine = "  描述超链接处理完毕\r\n";

// The link treatment as `options.qcl` says, compiled once for many texts:
// RemoveTags removes anchor tags, ReplaceTarget points every link at
// `options.qcllr`.
class LinkRewriter {
 public:
  explicit LinkRewriter(const settings::CopyOptions& options);
  // False when links are left as they are (Leave).
  bool Active() const { return m_search.has_value(); }
  // `text` with its links treated; unchanged when the search gives up on it.
  std::string Apply(const std::string& text) const;

 private:
  std::optional<pathdoc::PageSearch> m_search;
  std::string m_replacement;
};

// The link treatment of the whole package text as `options.qcl` says; the two
// log lines go to `log`. Text without "href" is left as it is.
std::string TreatLinks(const std::string& rows, const settings::CopyOptions& options,
                       const std::function<void(const std::string&)>& log);

}  // namespace varnel::copy
