#pragma once
// The inputs of a run and an in-memory marketplace for the copy engine's tests.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RecordingCopyView.h"
#include "core/copy/CopyInputs.h"
#include "core/copy/CopyRun.h"
#include "core/copy/OfferRecord.h"
#include "core/text/TextRoutines.h"

namespace varnel::copy::testing {

using fakes::RecordingCopyView;
using fakes::WithoutTimestamp;

// The inputs of a run over `rows` against the gateway "gw", its pictures in
// `pictureFolder`.
inline CopyRunInputs InputsOf(std::vector<ports::ItemRow> rows, std::string pictureFolder,
                              settings::PackageType type = settings::PackageType::TaobaoAssistant) {
  CopyRunInputs inputs;
  inputs.rows = std::move(rows);
  inputs.pictureFolder = std::move(pictureFolder);
  inputs.type = type;
  inputs.service.openApiGatewayHost = "gw";
  return inputs;
}

// One offer of the fake marketplace.
struct FakeOffer {
  std::string subject;
  std::string details;  // raw details text (entities as the API sends them)
  std::vector<std::string> images;
  std::string extraFields;  // further fields, as markup
};

inline std::string XmlEscape(const std::string& text) {
  std::string out = text::ReplaceAll(text, "&", "&amp;");
  out = text::ReplaceAll(out, "<", "&lt;");
  return text::ReplaceAll(out, ">", "&gt;");
}

inline std::string OfferReply(const FakeOffer& offer) {
  std::string fields = "<subject>" + offer.subject +
                       "</subject><amount>10</amount>"
                       "<productUnitWeight>0.1</productUnitWeight><retailPrice><amount>9.9</amount></retailPrice>"
                       "<details>" +
                       XmlEscape(offer.details) + "</details>";
  for (const std::string& image : offer.images)
    fields += "<imageList><originalImageURI>" + image + "</originalImageURI></imageList>";
  fields += offer.extraFields;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result><toReturn>" + fields +
         "</toReturn></result></Result></Response></Responses></rsp>";
}

// The marketplace in memory: offers by ID, pictures by address, failures on
// demand, and a log of every request.
class FakeMarket {
 public:
  std::map<std::string, FakeOffer> offers;
  std::set<std::string> failingOffers;          // every reply an error
  std::map<std::string, int> failuresLeft;      // error replies before a good one
  std::map<std::string, std::string> pictures;  // address -> bytes
  std::function<void()> beforeOfferReply;       // runs inside every offer request

  CopyServices Services() {
    CopyServices services;
    services.fetchOffer = [this](const std::string& url) { return Offer(url); };
    services.readPicture = [this](const std::string& url) { return Picture(url); };
    return services;
  }

  // "appKey offerId" per offer request, in order.
  std::vector<std::string> OfferRequests() {
    std::lock_guard lock(m_mutex);
    return m_offerRequests;
  }
  std::vector<std::string> PictureRequests() {
    std::lock_guard lock(m_mutex);
    return m_pictureRequests;
  }

 private:
  text::Bytes Offer(const std::string& url) {
    if (beforeOfferReply) beforeOfferReply();
    const std::string key = text::SliceBetween(url, "offer.get/", "?");
    const std::string id = text::SliceBetween(url, "offerId=", "&");
    std::lock_guard lock(m_mutex);
    m_offerRequests.push_back(key + " " + id);
    bool fail = failingOffers.count(id) != 0;
    if (auto left = failuresLeft.find(id); left != failuresLeft.end() && left->second > 0) {
      --left->second;
      fail = true;
    }
    if (fail) return "<error><code>1</code><msg>offer failed</msg></error>";
    auto offer = offers.find(id);
    if (offer == offers.end()) return "<error><code>2</code><msg>unknown offer</msg></error>";
    return OfferReply(offer->second);
  }
  text::Bytes Picture(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_pictureRequests.push_back(url);
    auto picture = pictures.find(url);
    return picture == pictures.end() ? text::Bytes() : picture->second;
  }

  std::mutex m_mutex;
  std::vector<std::string> m_offerRequests;
  std::vector<std::string> m_pictureRequests;
};

inline preset::CredentialPool PoolOf(int n) {
  preset::CredentialPool pool;
  for (int i = 1; i <= n; ++i) pool.Append({"key" + std::to_string(i), "secret" + std::to_string(i)});
  return pool;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("varnel-copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  std::string Path() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

// Polls `condition` until it holds or 20 s have passed.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline const std::string kJpeg("\xFF\xD8\xFF\xE0jpegdata", 12);
inline const std::string kPng("\x89PNG\r\n\x1A\npngdata", 15);

}  // namespace varnel::copy::testing
