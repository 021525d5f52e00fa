#pragma once
// What the route files share: the request as a route sees it and the server
// services a route may use. Each Serve* answers true when it took the request.

#include <httplib.h>

#include <cstddef>
#include <string>

namespace marketsim {

class SimData;

// The server as routes see it.
class SimContext {
public:
    virtual ~SimContext() = default;
    // Waits up to ms; false when the server is stopping meanwhile.
    virtual bool Pause(int ms) const = 0;
    virtual int Port() const = 0;
    virtual const SimData &Data() const = 0;
    virtual int Shift() const = 0;
    virtual const std::string &PresetFile() const = 0;
    // Adds to the count of preset file bytes handed to the sockets.
    virtual void CountPresetBytes(std::size_t bytes) const = 0;
    virtual const std::string &SecurityCheckHost() const = 0;
};

struct RouteRequest {
    const httplib::Request &http;
    std::string host;     // Host header, lower-cased, without the port
    std::string rawHead;  // request line and header lines as received
};

// "http://127.0.0.1:PORT"
std::string GeneralBase(const SimContext &sim);

bool ServeFaultRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
// Picture servers that drip, announce too much or never end, and late pictures.
bool ServePictureFaultRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
// The gateway's misbehaving replies for the offer IDs that ask for one (after
// the signature check): true when `offerId` is one of them.
bool ServeFaultOffer(const SimContext &sim, const std::string &offerId, httplib::Response &res);
bool ServePresetRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
bool ServeGatewayRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
bool ServePictureRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
bool ServeItemPageRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
// Today's item pages with the offer in embedded data, and their description scripts.
bool ServeItemPageTodayRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
// Today's pages: script-drawn keyword lists, item pages, the robot check.
bool ServeTodayRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
// Shop hosts; `shop` is the shop's name from the host.
bool ServeShopRoute(const SimContext &sim, const std::string &shop, const RouteRequest &req, httplib::Response &res);
// The sign-in page and the pass that spreads its session cookie to every host.
bool ServeSignInRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res);
void ServeSecurityPage(const SimContext &sim, const RouteRequest &req, httplib::Response &res);

}  // namespace marketsim
