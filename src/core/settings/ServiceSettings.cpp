/*
 * Loads service.ini into ServiceSettings by starting from the struct's defaults and overriding
 * them key by key. Every key goes through the same read, trim and empty check. Text keys take any
 * non-empty value, and number keys take only positive integers. CredentialShift and
 * RequestTimeLimit also get range checks that add warnings, and the caller decides what to do with
 * those warnings.
 */
#include "core/settings/ServiceSettings.h"

#include "core/settings/IniFile.h"
#include "core/text/AtomicFile.h"
#include "core/text/TextRoutines.h"

namespace varnel::settings {

std::string ServiceSettingsPath(const std::string& runDir) { return runDir + "/options/service.ini"; }

namespace {
// A positive decimal integer of at most nine digits.
bool PositiveNumber(const std::string& value, int& number) {
  // The nine-digit cap keeps std::stoi within int (at most 999999999), so the call cannot throw.
  // "0", "+5" and "-3" are all refused.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9) return false;
  number = std::stoi(value);
  return number > 0;
}
}  // namespace

ServiceSettings LoadServiceSettings(const std::string& runDir, std::vector<std::string>* warnings) {
  ServiceSettings settings;
  std::string tooLarge;
  const std::string bytes = ReadSettingsFile(ServiceSettingsPath(runDir), &tooLarge);
  if (!tooLarge.empty() && warnings) warnings->push_back(tooLarge);
  // Empty bytes, from a missing, unreadable or too large file, leave every default in place.
  if (bytes.empty()) return settings;

  // Each lookup scans the whole text again, and the value is trimmed after it is read.
  auto value = [&](const char* key) { return text::Trim(ReadIniText(bytes, "service", key, IniEncoding::Utf8)); };
  auto text = [&](const char* key, std::string& field) {
    if (std::string v = value(key); !v.empty()) field = std::move(v);
  };
  auto number = [&](const char* key, int& field) {
    if (int n = 0; PositiveNumber(value(key), n)) field = n;
  };
  auto warn = [&](const std::string& line) {
    if (warnings) warnings->push_back(line);
  };
  text("ServiceBaseUrl", settings.serviceBaseUrl);
  if (const std::string shift = value("CredentialShift"); !shift.empty()) {
    const std::string range = std::to_string(kMinCredentialShift) + " 到 " + std::to_string(kMaxCredentialShift);
    int n = 0;
    // Values such as "0" or "abc" keep the default 3 with a warning. Values of 9 or more are still
    // used, but with a warning.
    if (!PositiveNumber(shift, n)) {
      warn("service.ini 的 CredentialShift=" + shift + " 不是 " + range + " 之间的正整数，改用默认值 " +
           std::to_string(settings.credentialShift));
    } else {
      settings.credentialShift = n;
      if (n > kMaxCredentialShift)
        warn("service.ini 的 CredentialShift=" + shift + " 不在 " + range + " 之间，仍按 " + std::to_string(n) +
             " 还原凭据，签名多半会被拒绝");
    }
  }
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
  // A value of 0, or one that is not a number, keeps 90 without a warning.
  number("RequestTimeLimit", settings.requestTimeLimit);
  // Every layer below counts the limit in milliseconds in 32 bits: beyond a
  // day it would wrap and fail every request at once.
  if (settings.requestTimeLimit > kMaxRequestTimeLimit) {
    warn("service.ini 的 RequestTimeLimit=" + std::to_string(settings.requestTimeLimit) + " 超过上限 " +
         std::to_string(kMaxRequestTimeLimit) + " 秒（一天），改用 " + std::to_string(kMaxRequestTimeLimit));
    // 86400 seconds is 86,400,000 ms, well under 2^31. A value of 100000, for example, becomes
    // 86400.
    settings.requestTimeLimit = kMaxRequestTimeLimit;
  }
  number("MaxListingPages", settings.maxListingPages);
  number("MaxOfferBytes", settings.maxOfferBytes);
  number("MaxPictureBytes", settings.maxPictureBytes);
  number("MaxPageBytes", settings.maxPageBytes);
  // These limits have no upper cap here: any positive value of up to nine digits is taken.
  number("PictureConnections", settings.pictureConnections);
  return settings;
}

}  // namespace varnel::settings
