#include "core/copy/Description.h"

#include <algorithm>

#include "core/copy/CleaningScan.h"
#include "core/copy/CopyWorker.h"
#include "core/copy/PictureReferences.h"
#include "core/copy/PictureSources.h"
#include "core/pathdoc/PageSearch.h"
#include "core/pathdoc/PathDocument.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

using text::ReplaceAll;

std::string CleanDescriptionText(std::string_view details) {
  return RemoveForeignPictureSources(RunCleaningSteps(details));  // the cleaned text moved, not copied
}

std::string CleanDescription(pathdoc::PathDocument& document) {
  // A description of megabytes is cleaned where it lies in the reply, which
  // the document hands over: the reply's bytes become the description, and
  // no second copy of it is ever made.
  const std::string path = std::string(kOfferPath) + "details";
  std::string bytes;
  size_t offset = 0, size = 0;
  if (document.TakeText(path, bytes, offset, size)) {
    RunCleaningStepsInPlace(bytes, offset, size);
    return RemoveForeignPictureSources(std::move(bytes));
  }
  const pathdoc::NodeTree& tree = document.Tree();
  const int index = tree.FindIndex(path);
  if (index <= 0 || tree.NodeState(index) < 0) return CleanDescriptionText({});
  return CleanDescriptionText(tree.TextView(index));
}

std::string ItemFolderName(std::string_view subject, settings::PackageType type) {
  const std::string name = text::SanitizeUtf8(subject);
  // Path separators, dots, "%", spaces and colons go; so do control
  // characters (C0, DEL and C1), which make names no one can type or see.
  std::string kept;
  kept.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '/' || c == '\\' || c == '.' || c == '%' || c == ' ' || c == ':') continue;
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    kept.push_back(name[i]);
  }
  if (type == settings::PackageType::TaobaoAssistant) kept = text::GbkToUtf8(text::Utf8ToGbk(kept));
  // File systems take names of 255 bytes at most; cut before a character.
  if (kept.size() > kMaxItemFolderBytes) {
    size_t cut = kMaxItemFolderBytes;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return kept;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  for (size_t at = text::FindNoCase(text, find, 0); at != std::string_view::npos;
       at = text::FindNoCase(text, find, from)) {
    out.append(text.substr(from, at - from)).append(with);
    from = at + find.size();
  }
  out.append(text.substr(from));
  return out;
}

namespace {

// A matcher of one of the description's patterns. The patterns are compiled
// once for the process; a worker's copy shares the compiled pattern (which
// is never changed, so any thread may match with it) and keeps its own
// matches.
const pathdoc::RegexMatcher& CompiledPattern(std::string_view pattern) {
  auto compile = [](std::string_view text) {
    pathdoc::RegexMatcher matcher;
    matcher.Create(text);
    return matcher;
  };
  static const pathdoc::RegexMatcher image = compile(kImagePattern);
  static const pathdoc::RegexMatcher background = compile(kBackgroundPattern);
  static const pathdoc::RegexMatcher chinese = compile(kChinesePattern);
  if (pattern == kImagePattern) return image;
  if (pattern == kBackgroundPattern) return background;
  return chinese;
}

// Runs a picture pattern over a description and gives group 1 of each match.
// Each is tried only where its match must begin: a description of megabytes
// holds a few dozen pictures. ("bac" and not "background": ignoring case,
// the Kelvin sign is a "k".)
std::vector<std::string> FindPictures(WorkerContext& worker, std::string_view pattern, const std::string& description,
                                      bool validUtf8 = false) {
  worker.pictureMatcher = CompiledPattern(pattern);
  const std::string_view lead = pattern == kImagePattern ? "<IMG " : "bac";
  const int n = worker.pictureMatcher.ExecuteWhereBegins(description, lead, validUtf8);
  std::vector<std::string> addresses;
  addresses.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) addresses.push_back(worker.pictureMatcher.SubMatchText(i, 1));
  return addresses;
}

// Both passes' addresses, the text checked for UTF-8 once for both (unless
// it is `knownValid`).
DescriptionAddresses FindAddresses(WorkerContext& worker, const std::string& description, bool knownValid) {
  DescriptionAddresses found;
  found.validUtf8 = knownValid || text::IsValidUtf8(description);
  found.images = FindPictures(worker, kImagePattern, description, found.validUtf8);
  found.backgrounds = FindPictures(worker, kBackgroundPattern, description, found.validUtf8);
  return found;
}

std::string WithoutAmp(std::string_view addressPart) { return ReplaceAll(addressPart, "amp;", ""); }

struct PassLines {
  std::string w, m, total, n;
  std::string Prefix() const { return " 线程：" + w; }
};

void LogWriteFailure(RunContext& run, WorkerContext& worker, const PassLines& lines, const std::string& path,
                     const std::string& error) {
  run.Log(ItemEvent(run, worker, ports::LogKind::Problem,
                    lines.Prefix() + "  图片文件写入失败：" + path + "（" + error + "）"));
  worker.pictureNotSaved = true;
}

void WritePicture(RunContext& run, WorkerContext& worker, const PassLines& lines, const std::string& path,
                  const text::Bytes& data) {
  // A picture can be downloaded again: it skips the flush the package gets.
  text::WriteResult written = text::WriteFileAtomically(path, data, 0644, text::Durability::Replaceable);
  if (!written) LogWriteFailure(run, worker, lines, path, written.error);
}

// One download of a description picture: fetched now (data), or taken from
// the item's pictures fetched at once (ahead: its file is written already).
struct Download {
  text::Bytes data;
  std::optional<net::PictureResult> ahead;
  bool Empty() const { return ahead ? !ahead->HasBody() : data.empty(); }
};

// The address a description picture is read from: Taobao's picture space as
// written (with taobao_only), the others with their Chinese characters encoded.
std::string PictureAddress(RunContext& run, WorkerContext& worker, const std::string& addressPart) {
  if (run.Options().taobao_only) return "http://" + WithoutAmp(addressPart);
  return PictureUrl(worker, addressPart);
}

// Points the reference of "http://" + an address part at `with` (quoted text,
// or "" to empty it).
using ReplaceReference = std::function<void(const std::string& addressPart, const std::string& with)>;

void RunPass(RunContext& run, WorkerContext& worker, int rowNumber, const std::vector<std::string>& addresses,
             const std::string& itemFolder, bool secondPass, const ReplaceReference& replace) {
  const int n = static_cast<int>(addresses.size());
  if (n <= 0) return;

  PassLines lines{std::to_string(worker.number), std::to_string(rowNumber), std::to_string(run.TotalRows()),
                  std::to_string(n)};
  // Made once per item: by the pictures fetched at once, or by the first pass.
  if (worker.ahead.madeFolder != itemFolder) {
    if (text::WriteResult made = text::MakeDirectory(itemFolder); !made)
      run.Log(ItemEvent(run, worker, ports::LogKind::Problem,
                        lines.Prefix() + "  图片文件夹创建失败：" + itemFolder + "（" + made.error + "）"));
    else
      worker.ahead.madeFolder = itemFolder;
  }

  for (int i = 1; i <= n; ++i) {
    run.SafePoint();
    const std::string& a = addresses[static_cast<size_t>(i - 1)];
    const std::string counter = std::to_string(i) + "/" + lines.n;
    const std::string lineHead =
        lines.Prefix() + "  正在下载第:" + lines.m + "/" + lines.total + " 个宝贝 描述图片 " + counter;
    if (run.Options().taobao_only && a.find("taobao") == std::string::npos) {
      run.Log(ItemEvent(run, worker, ports::LogKind::Step, lineHead + "  非淘宝空间图片 已跳过"));
      continue;
    }
    run.Log(ItemEvent(run, worker, ports::LogKind::Step, lineHead));

    auto replaceReference = [&](const std::string& with) { replace(a, with); };
    const std::string stem = itemFolder + "/" + text::Md5Text16(a) + ".";
    // The file's type is told by the bytes that are saved, so one download
    // both names and fills it.
    auto keep = [&](const Download& got) {
      const std::string file = stem + (got.ahead ? got.ahead->extension : text::SniffImageType(got.data));
      replaceReference(DoubleQuotes("file://" + file));
      if (!got.ahead)
        WritePicture(run, worker, lines, file, got.data);
      else if (got.ahead->writeFailed)
        LogWriteFailure(run, worker, lines, file, got.ahead->error);
    };
    auto download = [&](bool retryRound) {
      Download got;
      const std::string url = PictureAddress(run, worker, a);
      got.ahead = worker.ahead.Take(url, retryRound);
      if (!got.ahead)
        got.data = run.ReadPicture(url);
      else if (got.ahead->status == net::FetchStatus::TooLarge)
        run.Log(ItemEvent(
            run, worker, ports::LogKind::Problem,
            "  图片超过大小限制（" + std::to_string(run.Services().pictureLimits.maxBytes) + " 字节）：" + url));
      return got;
    };
    Download data = download(false);
    run.SafePoint();
    if (!data.Empty()) {
      keep(data);
      continue;
    }

    const std::string failHead = lines.Prefix() + "  第:" + lines.m + "/" + lines.total + " 个宝贝 描述图片 字节集为0 ";
    switch (run.Options().fall) {
      case settings::FallPolicy::Delete:
        replaceReference("");
        run.Log(ItemEvent(run, worker, ports::LogKind::Step, failHead + "已经删除 " + counter));
        break;
      case settings::FallPolicy::RetryThenDelete:
        run.Log(ItemEvent(run, worker, ports::LogKind::Step, failHead + "正在重新下载 " + counter));
        data = download(true);
        run.SafePoint();
        if (!data.Empty()) {
          keep(data);
        } else {
          replaceReference("");
          if (secondPass)
            run.Log(
                ItemEvent(run, worker, ports::LogKind::Problem, failHead + "重新下载失败===已经删除图片 " + counter));
        }
        break;
      default:
        break;  // Keep (or nothing loaded): the remote address stays
    }
  }
}

}  // namespace

std::string PictureUrl(WorkerContext& worker, const std::string& addressPart) {
  // Chinese characters are never ASCII: an ASCII address needs no search.
  const bool ascii =
      std::all_of(addressPart.begin(), addressPart.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return "http://" + WithoutAmp(addressPart);
  worker.chineseMatcher = CompiledPattern(kChinesePattern);
  const int count = worker.chineseMatcher.Execute(addressPart);
  if (count <= 0) return "http://" + WithoutAmp(addressPart);
  std::string repaired = addressPart;
  for (int k = 1; k <= count; ++k) {
    const std::string c = worker.chineseMatcher.SubMatchText(k, 1);
    repaired = ReplaceAll(repaired, c, text::PercentEncodeGbk(c));
  }
  return "http://" + repaired;
}

text::Bytes FetchPicture(RunContext& run, WorkerContext& worker, const std::string& addressPart) {
  return run.ReadPicture(PictureUrl(worker, addressPart));
}

std::vector<net::PictureJob> DescriptionPictureJobs(RunContext& run, WorkerContext& worker, const OfferRecord& record) {
  std::vector<net::PictureJob> jobs;
  const std::string itemFolder = run.PictureFolder() + "/" + ItemFolderName(record.subject, run.Type());
  const bool taobaoOnly = run.Options().taobao_only;
  DescriptionAddresses found = FindAddresses(worker, record.description, record.descriptionValidUtf8);
  for (const auto* addresses : {&found.images, &found.backgrounds}) {
    for (const std::string& a : *addresses) {
      if (taobaoOnly && a.find("taobao") == std::string::npos) continue;
      net::PictureJob job;
      job.address = PictureAddress(run, worker, a);
      job.folder = itemFolder;
      job.name = text::Md5Text16(a);
      jobs.push_back(std::move(job));
    }
  }
  worker.ahead.found = std::move(found);
  worker.ahead.foundIn = record.description;
  // When it cannot be made, the passes try again and say why.
  if (!jobs.empty() && text::MakeDirectory(itemFolder)) worker.ahead.madeFolder = itemFolder;
  return jobs;
}

void LocaliseDescriptionPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber) {
  // The addresses the jobs found, when they were found in this very text.
  const bool foundHere = worker.ahead.found && worker.ahead.foundIn.data() == record.description.data() &&
                         worker.ahead.foundIn.size() == record.description.size();
  const DescriptionAddresses found = foundHere ? std::move(*worker.ahead.found)
                                               : FindAddresses(worker, record.description, record.descriptionValidUtf8);
  worker.ahead.found.reset();
  worker.ahead.foundIn = {};
  const std::string itemFolder = run.PictureFolder() + "/" + ItemFolderName(record.subject, run.Type());

  // A local address is quoted text: one holding a quote, or a text the
  // rebuild cannot take exactly, is replaced one picture at a time.
  ReferenceRewrite rewrite(record.description, found);
  const bool rewriteWhole = rewrite.Exact() && itemFolder.find('"') == std::string::npos;
  if (rewriteWhole) {
    const ReplaceReference gather = [&rewrite](const std::string& a, const std::string& with) {
      rewrite.Replace(a, with);
    };
    RunPass(run, worker, rowNumber, found.images, itemFolder, false, gather);
    if (rewrite.SecondPassKnown()) {
      RunPass(run, worker, rowNumber, rewrite.BackgroundsLeft(found), itemFolder, true, gather);
      rewrite.ApplyTo(record.description);
      return;
    }
    // A replaced address held where a background match could begin: the
    // second pass looks at the text the first one made.
    rewrite.ApplyTo(record.description);
  }
  // The reference as the pattern found it, between its quotes: an address
  // that begins another one ("…/p.jpg" and "…/p.jpg.png") never changes the
  // other's reference.
  const ReplaceReference replaceNow = [&record](const std::string& a, const std::string& with) {
    record.description = ReplaceAllNoCase(record.description, "\"http://" + a + "\"", "\"" + with + "\"");
  };
  if (!rewriteWhole) RunPass(run, worker, rowNumber, found.images, itemFolder, false, replaceNow);
  RunPass(run, worker, rowNumber, FindPictures(worker, kBackgroundPattern, record.description), itemFolder, true,
          replaceNow);
}

LinkRewriter::LinkRewriter(const settings::CopyOptions& options) {
  if (options.qcl == settings::LinkTreatment::Leave) return;
  if (options.qcl == settings::LinkTreatment::RemoveTags) {
    m_search.emplace(R"(<a(.+?)>|</a>)");
  } else {
    // The replacement target is the user's text, taken literally ("$" and
    // "\" are not special) and quoted like every other quoted content.
    m_search.emplace(R"re(href=""([\s\S]*?)"")re");
    m_replacement = "href=\"\"" + DoubleQuotes(options.qcllr) + "\"\"";
  }
}

std::string LinkRewriter::Apply(const std::string& text) const {
  // A search that gives up on a pathological description leaves the links.
  if (!m_search) return text;
  return m_search->ReplaceAll(text, m_replacement).value_or(text);
}

std::string TreatLinks(const std::string& rows, const settings::CopyOptions& options,
                       const std::function<void(const std::string&)>& log) {
  const LinkRewriter treatment(options);
  if (!treatment.Active() || rows.find("href") == std::string::npos) return rows;
  log(text::LogTimestamp() + std::string(kLinksTreatingLine));
  std::string result = treatment.Apply(rows);
  log(text::LogTimestamp() + std::string(kLinksTreatedLine));
  return result;
}

}  // namespace varnel::copy
