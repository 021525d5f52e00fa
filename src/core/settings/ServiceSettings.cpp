#include "settings/ServiceSettings.h"

#include <mutex>

#include "settings/IniFile.h"
#include "text/AtomicFile.h"
#include "text/TextRoutines.h"

namespace varnel::settings {
namespace {
std::mutex g_mutex;
ServiceSettings& Storage() {
  static ServiceSettings settings;
  return settings;
}
}  // namespace

const ServiceSettings& CurrentServiceSettings() {
  std::lock_guard lock(g_mutex);
  return Storage();
}

void SetServiceSettings(const ServiceSettings& settings) {
  std::lock_guard lock(g_mutex);
  Storage() = settings;
}

std::string ServiceSettingsPath(const std::string& runDir) { return runDir + "/options/service.ini"; }

ServiceSettings LoadServiceSettings(const std::string& runDir) {
  ServiceSettings settings;
  std::string bytes;
  if (!text::ReadWholeFile(ServiceSettingsPath(runDir), bytes)) return settings;

  auto text = [&](const char* key, std::string& field) {
    std::string value = text::Trim(ReadIniText(bytes, "service", key, IniEncoding::Utf8));
    if (!value.empty()) field = value;
  };
  auto number = [&](const char* key, int& field) {
    const std::string value = text::Trim(ReadIniText(bytes, "service", key, IniEncoding::Utf8));
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9) return;
    if (const int n = std::stoi(value); n > 0) field = n;
  };
  text("ServiceBaseUrl", settings.serviceBaseUrl);
  number("CredentialShift", settings.credentialShift);
  text("OpenApiGatewayHost", settings.openApiGatewayHost);
  text("MarketDetailHost", settings.marketDetailHost);
  text("TmallDetailHost", settings.tmallDetailHost);
  text("SecurityCheckHost", settings.securityCheckHost);
  text("TaobaoItemHost", settings.taobaoItemHost);
  text("NewsPageUrl", settings.newsPageUrl);
  text("HelpPageUrl", settings.helpPageUrl);
  text("SignInPageUrl", settings.signInPageUrl);
  text("SupportChatUrl", settings.supportChatUrl);
  text("SampleShopUrl", settings.sampleShopUrl);
  number("RequestTimeLimit", settings.requestTimeLimit);
  return settings;
}

}  // namespace varnel::settings
