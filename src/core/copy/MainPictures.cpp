/*
 * Names, fetches and lists the gallery pictures of one item. Work happens in one of two ways:
 * PlanMainPictures names each picture and queues a download job, noting the name and address in
 * worker.ahead; DownloadMainPictures then reads the batch results in the same order. Otherwise
 * DownloadMainPictures names and downloads each picture itself. Both build record.mainImagesText
 * from the names without extension. GalleryNames keeps the names of one pass unique, and
 * TakeGallery prefers the page's gallery over the reply's imageList elements.
 */
#include "core/copy/MainPictures.h"

#include <set>
#include <string>

#include "core/copy/CopyWorker.h"
#include "core/copy/PackageFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy {

namespace {

// The gallery pictures' file names: from the time, the subject and the offer.
class GalleryNames {
 public:
  explicit GalleryNames(const OfferRecord& record) : m_record(record) {}
  // The seed joins the current time text with the subject and offer ID and hashes it; a name
  // already handed out is rehashed with "#1", "#2" and so on until it is new.
  std::string Next() {
    const std::string seed = text::UnixTimeText(true) + m_record.subject + m_record.offerId;
    std::string name = text::Md5Text32(seed);
    // Two pictures of one item named within the same millisecond would share
    // a name, and the second file would replace the first: salt the seed.
    for (int salt = 1; m_used.count(name) != 0; ++salt) name = text::Md5Text32(seed + "#" + std::to_string(salt));
    m_used.insert(name);
    return name;
  }

 private:
  const OfferRecord& m_record;
  std::set<std::string> m_used;
};

// The extension is always four characters, which the ahead branch of DownloadMainPictures relies
// on when it strips it.
const char* GalleryExtension(RunContext& run) {
  return run.Type() == settings::PackageType::BusinessAssistant ? ".ali" : ".tbi";
}

// The gallery's addresses in order: the item page's list, else the reply's
// imageList elements, consumed.
std::vector<std::string> TakeGallery(WorkerContext& worker, const OfferRecord& record) {
  // When the record carries a page gallery, the document is left untouched; otherwise each
  // imageList element is read and removed until none remain.
  if (record.gallery) return *record.gallery;
  const std::string images = std::string(kOfferPath) + "imageList";
  std::vector<std::string> addresses;
  while (worker.document.CountChildren(images) > 0) {
    addresses.push_back(worker.document.GetText(images + "/originalImageURI"));
    worker.document.RemoveNode(images);
  }
  return addresses;
}

}  // namespace

// Jobs are appended in gallery order and worker.ahead.gallery in the same order, so that job
// results can later be matched to names by index.
void PlanMainPictures(RunContext& run, WorkerContext& worker, const OfferRecord& record,
                      std::vector<net::PictureJob>& jobs) {
  GalleryNames names(record);
  for (const std::string& address : TakeGallery(worker, record)) {
    const std::string name = names.Next() + GalleryExtension(run);
    worker.ahead.gallery.emplace_back(name, address);
    net::PictureJob job;
    job.address = address;
    job.folder = run.PictureFolder();
    job.name = name;
    job.nameIsStem = false;
    job.keepEmpty = true;  // as a one-at-a-time download writes what it got
    jobs.push_back(std::move(job));
  }
}

void DownloadMainPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber) {
  const std::string m = std::to_string(rowNumber);
  const std::string total = std::to_string(run.TotalRows());
  const char* extension = GalleryExtension(run);
  auto writeFailed = [&](const std::string& path, const std::string& error) {
    run.Log(ItemEvent(run, worker, ports::LogKind::Problem, "  图片文件写入失败：" + path + "（" + error + "）"));
    worker.pictureNotSaved = true;
  };

  record.mainImagesText.clear();
  run.Log(
      ItemEvent(run, worker, ports::LogKind::Step, "  开始下载 第：" + m + "/" + total + "  个宝贝   宝贝主图数据！"));
  if (worker.ahead.active) {
    // Fetched already, with the names they were given then.
    for (size_t i = 0; i < worker.ahead.gallery.size(); ++i) {
      run.SafePoint();
      run.Log(ItemEvent(run, worker, ports::LogKind::Step,
                        "  正在下载 第：" + std::to_string(i + 1) + "  张 宝贝主图数据... "));
      const std::string& name = worker.ahead.gallery[i].first;
      // The last four characters, the extension, are cut so the column lists the same stems as the
      // downloading branch. Each entry is "stem:1:index:|;" with the index counted from 0.
      record.mainImagesText += name.substr(0, name.size() - 4) + ":1:" + std::to_string(i) + ":|;";
      // galleryResults is read at the same index as gallery, so it must hold one result per
      // planned job, in order.
      const net::PictureResult& got = worker.ahead.galleryResults[i];
      if (got.status == net::FetchStatus::TooLarge)
        run.Log(ItemEvent(run, worker, ports::LogKind::Problem,
                          "  图片超过大小限制（" + std::to_string(run.Services().pictureLimits.maxBytes) + " 字节）：" +
                              worker.ahead.gallery[i].second));
      if (got.writeFailed) writeFailed(run.PictureFolder() + "/" + name, got.error);
    }
  } else {
    GalleryNames names(record);
    const std::vector<std::string> gallery = TakeGallery(worker, record);
    for (int k = 1; k <= static_cast<int>(gallery.size()); ++k) {
      run.SafePoint();
      run.Log(ItemEvent(run, worker, ports::LogKind::Step,
                        "  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... "));
      const std::string name = names.Next();
      // For example, the second picture with name N adds "N:1:1:|;".
      record.mainImagesText += name + ":1:" + std::to_string(k - 1) + ":|;";

      const text::Bytes data = run.ReadPicture(gallery[static_cast<size_t>(k - 1)]);
      run.SafePoint();
      const std::string path = run.PictureFolder() + "/" + name + extension;
      // A picture can be downloaded again: it skips the flush the package gets.
      if (text::WriteResult written = text::WriteFileAtomically(path, data, 0644, text::Durability::Replaceable);
          !written)
        writeFailed(path, written.error);
    }
  }
  run.Log(
      ItemEvent(run, worker, ports::LogKind::Step, "  下载完毕 第：" + m + "/" + total + "  个宝贝   宝贝主图数据！"));
}

}  // namespace varnel::copy
