#pragma once
// What a copy run is given: the inputs fixed at its start, as one value, and
// the few settings it reads again while it runs, through a small source.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ports/ItemRow.h"
#include "core/settings/CopyOptions.h"
#include "core/settings/ServiceSettings.h"

namespace varnel::net {
class CookieJar;
}

namespace varnel::copy {

// Fixed for the whole run once it has started.
struct CopyRunInputs {
  // Every row of the item list, in display order (rows without an ID included:
  // the run sets them aside itself).
  std::vector<ports::ItemRow> rows;
  // OutputDirectory followed by OutputBaseName: where the pictures go.
  std::string pictureFolder;
  // The package layout (CopyOptions.type), one for every row and the header.
  settings::PackageType type = settings::PackageType::Unset;
  // The open-API gateway (OpenApiGatewayHost), the time limit in seconds of
  // every outside fetch of the run (RequestTimeLimit) and the caps on what a
  // fetch may bring (MaxOfferBytes, MaxPictureBytes).
  settings::ServiceSettings service;
  // The user's cookie store that the run's offer requests and item pages go
  // with (the sign-in window's session); none: no stored cookie is sent.
  net::CookieJar* cookieJar = nullptr;
  // Where each offer is read: the open API, the item page, or the item page
  // when the open API gives no subject.
  settings::OfferSource source = settings::OfferSource::Api;
  // Discard a journal the output already has instead of continuing it (or
  // refusing one that does not fit the options).
  bool freshJournal = false;
  // The list file the rows came from, after its links (empty for a list that
  // is no file, as in the window): a journal begun for one list file is not
  // continued from another.
  std::string listPath;
  // The caller made the picture folder for this run alone (a claimed default
  // name): like a folder the run makes itself, it is removed again when the
  // run ends without a package and the folder is still empty.
  bool pictureFolderClaimed = false;
};

// What a run reads again at the moment it needs it, so that a change the user
// makes during the run counts from then on. Called from any thread; an answer
// never waits for the window.
class LiveSettings {
 public:
  virtual ~LiveSettings() = default;
  // download, taobao_only, fall, qcl and qcllr as they stand now.
  virtual settings::CopyOptions Options() = 0;
  // The output path as it stands now (where the package file goes).
  virtual std::string OutputPath() = 0;
};

// Live settings kept as a copy: the owner sets it whenever its controls
// change, and a worker reads it under a lock. Without controls (the command
// line, the tests) it is set once.
class SettingsSnapshot : public LiveSettings {
 public:
  SettingsSnapshot() = default;
  SettingsSnapshot(settings::CopyOptions options, std::string outputPath)
      : m_options(std::move(options)), m_outputPath(std::move(outputPath)) {}

  void Set(settings::CopyOptions options, std::string outputPath) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
    m_outputPath = std::move(outputPath);
  }
  void SetOptions(settings::CopyOptions options) {
    std::lock_guard lock(m_mutex);
    m_options = std::move(options);
  }
  void SetOutputPath(std::string outputPath) {
    std::lock_guard lock(m_mutex);
    m_outputPath = std::move(outputPath);
  }

  settings::CopyOptions Options() override {
    std::lock_guard lock(m_mutex);
    return m_options;
  }
  std::string OutputPath() override {
    std::lock_guard lock(m_mutex);
    return m_outputPath;
  }

 private:
  std::mutex m_mutex;
  settings::CopyOptions m_options;
  std::string m_outputPath;
};

}  // namespace varnel::copy
