// The INI reader and the one-key update on any bytes: no crash, and a key
// written into any file reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/IniFile.h"

using namespace varnel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto encoding : {settings::IniEncoding::Gbk, settings::IniEncoding::Utf8}) {
    (void)settings::ReadIniText(bytes, "DL_PIC", "download", encoding);
    (void)settings::ReadIniText(bytes, "service", "ServiceBaseUrl", encoding);
    const auto updated = settings::UpdateIniText(bytes, "DL_PIC", "qcllr", "http://a/?b=1", encoding);
    if (settings::ReadIniText(updated, "DL_PIC", "qcllr", encoding) != "http://a/?b=1") std::abort();
    const auto added = settings::UpdateIniText(bytes, "SAVE", "type", "5", encoding);
    if (settings::ReadIniText(added, "save", "TYPE", encoding) != "5") std::abort();
  }
  return 0;
}
