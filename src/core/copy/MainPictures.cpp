#include "copy/MainPictures.h"

#include <set>
#include <string>

#include "copy/CopyWorker.h"
#include "copy/PackageFile.h"
#include "text/AtomicFile.h"
#include "text/TextRoutines.h"

namespace varnel::copy {

void DownloadMainPictures(RunContext& run, WorkerContext& worker, OfferRecord& record, int rowNumber) {
  const std::string images = std::string(kOfferPath) + "imageList";
  const std::string m = std::to_string(rowNumber);
  const std::string total = std::to_string(run.TotalRows());
  const char* extension = run.Type() == settings::PackageType::BusinessAssistant ? ".ali" : ".tbi";

  record.mainImagesText.clear();
  run.Log(text::LogTimestamp() + "  开始下载 第：" + m + "/" + total + "  个宝贝   宝贝主图数据！\r\n");
  std::set<std::string> used;
  for (int k = 1; worker.document.CountChildren(images) > 0; ++k) {
    run.SafePoint();
    run.Log(text::LogTimestamp() + "  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... \r\n");
    const std::string seed = text::UnixTimeText(true) + record.subject + record.offerId;
    std::string name = text::Md5Text32(seed);
    // Two pictures of one item named within the same millisecond would share
    // a name, and the second file would replace the first: salt the seed.
    for (int salt = 1; used.count(name) != 0; ++salt) name = text::Md5Text32(seed + "#" + std::to_string(salt));
    used.insert(name);
    record.mainImagesText += name + ":1:" + std::to_string(k - 1) + ":|;";

    const text::Bytes data = run.ReadPicture(worker.document.GetText(images + "/originalImageURI"));
    run.SafePoint();
    const std::string path = run.PictureFolder() + "/" + name + extension;
    // A picture can be downloaded again: it skips the flush the package gets.
    if (text::WriteResult written = text::WriteFileAtomically(path, data, 0644, text::Durability::Replaceable);
        !written)
      run.Log(text::LogTimestamp() + "  图片文件写入失败：" + path + "（" + written.error + "）\r\n");
    worker.document.RemoveNode(images);
  }
  run.Log(text::LogTimestamp() + "  下载完毕 第：" + m + "/" + total + "  个宝贝   宝贝主图数据！\r\n");
}

}  // namespace varnel::copy
