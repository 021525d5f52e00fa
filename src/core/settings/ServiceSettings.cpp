#include "settings/ServiceSettings.h"

#include <mutex>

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

}  // namespace varnel::settings
