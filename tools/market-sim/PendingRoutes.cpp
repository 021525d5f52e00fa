/*
 * Route handlers that take on no request: each of the five that return bool answers false, so a
 * caller goes on to its next route or its own fallback.
 */
#include "SimRoutes.h"

namespace marketsim {

bool ServePresetRoute(const SimContext &, const RouteRequest &, httplib::Response &) { return false; }
bool ServeGatewayRoute(const SimContext &, const RouteRequest &, httplib::Response &) { return false; }
bool ServePictureRoute(const SimContext &, const RouteRequest &, httplib::Response &) { return false; }
bool ServeItemPageRoute(const SimContext &, const RouteRequest &, httplib::Response &) { return false; }
bool ServeShopRoute(const SimContext &, const std::string &, const RouteRequest &, httplib::Response &) { return false; }
// Writes nothing, so the response keeps whatever status and body it already held.
void ServeSecurityPage(const SimContext &, const RouteRequest &, httplib::Response &) {}

}  // namespace marketsim
