#pragma once
// The core's state that the main window owns, in a header of its own: the
// controllers of the window's parts work on it without knowing what made it.

#include "core/itemlist/ItemList.h"
#include "core/preset/CredentialPool.h"
#include "core/settings/CopyOptions.h"
#include "core/settings/OutputLocation.h"
#include "core/settings/ServiceSettings.h"

#include <string>

namespace varnel::net {
class CookieJar;
}

namespace varnel::gui {

// What lives as long as the main window.
struct AppState {
  std::string runDirectory;
  preset::CredentialPool credentials;
  itemlist::ItemList itemList;
  settings::CopyOptions copyOptions;
  settings::OutputLocation outputLocation;
  // service.ini as read at start; a controller takes what it needs when it is made.
  settings::ServiceSettings service;
  // The user's cookie store, made by the program before anything needs it:
  // the web views, collection and copy runs all go with it.
  net::CookieJar* cookieJar = nullptr;
  // The last default package path the program chose (empty once none): a
  // run to it replaces nothing, the next default name is taken instead.
  std::string defaultOutputPath;
};

}  // namespace varnel::gui
