// Picture servers that misbehave on purpose, and pictures that come late: the
// picture fetcher's limits, cancellation and concurrency are tested and
// measured against these.
//
//   /fault/picture/drip?ms=M          200 without a length: a JPEG signature,
//                                     then one byte every M ms (default 1000),
//                                     without end
//   /fault/picture/huge?ms=M&kb=K     announces Content-Length 3 GiB, then
//                                     sends K KiB (default 1) every M ms
//                                     (default 100)
//   /fault/picture/endless            200 without a length: a JPEG signature,
//                                     then bytes as fast as the client reads,
//                                     without end
//   /fault/picture/late/NAME.EXT?ms=D&kb=K
//                                     what /img/NAME.EXT answers, after D ms
//                                     (default 0); with K, a picture's body is
//                                     padded to K KiB
//
// The endless routes end when the client goes away, the server stops or ten
// minutes have passed.

#include "market-sim/SimConnection.h"
#include "market-sim/SimRoutes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace marketsim {

namespace {

constexpr int kEndlessLimitMs = 10 * 60 * 1000;
constexpr unsigned long long kHugeLength = 3ull << 30;

const std::string &JpegSignature()
{
    static const std::string signature("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    return signature;
}

long Param(const httplib::Request &req, const char *name, long fallback, long low, long high)
{
    if (!req.has_param(name)) return fallback;
    const std::string value = req.get_param_value(name);
    char *end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) return fallback;
    return std::clamp(n, low, high);
}

std::string Filler(size_t length, size_t offset = 0)
{
    static const char kPattern[] = "0123456789abcdef";
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = kPattern[(offset + i) % 16];
    return out;
}

// The head of an answer whose body runs until the connection closes, or
// that announces `length` bytes.
std::string Head(const std::string &lengthLine)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n" + lengthLine + "Connection: close\r\n\r\n";
}

// Sends `piece` every `everyMs` until the client goes away, the server stops
// or the limit passes.
void SendWithoutEnd(const SimContext &sim, SimConnection &conn, const std::string &piece, int everyMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndlessLimitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!sim.Pause(everyMs) || !conn.WriteRaw(piece)) return;
    }
}

bool ServeLatePicture(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const int ms = static_cast<int>(Param(req.http, "ms", 0, 0, 60000));
    const long kb = Param(req.http, "kb", 0, 0, 64 * 1024);
    if (ms > 0 && !sim.Pause(ms)) {
        if (SimConnection *conn = CurrentConnection()) conn->Hijack();
        return true;
    }
    httplib::Request picture = req.http;
    picture.path = "/img/" + req.http.path.substr(std::string("/fault/picture/late/").size());
    const RouteRequest route{picture, req.host, req.rawHead};
    if (!ServePictureRoute(sim, route, res)) return false;
    const size_t padded = static_cast<size_t>(kb) * 1024;
    // The status is still unset (-1) when the route answered with its default 200.
    const bool answered = res.status == -1 || (res.status >= 200 && res.status < 300);
    if (answered && !res.body.empty() && res.body.size() < padded)
        res.body += Filler(padded - res.body.size(), res.body.size());
    return true;
}

}  // namespace

bool ServePictureFaultRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const std::string &path = req.http.path;
    if (path.rfind("/fault/picture/", 0) != 0) return false;
    if (path.rfind("/fault/picture/late/", 0) == 0) return ServeLatePicture(sim, req, res);

    SimConnection *conn = CurrentConnection();
    if (!conn) return false;
    if (path == "/fault/picture/drip") {
        const int ms = static_cast<int>(Param(req.http, "ms", 1000, 1, 60000));
        conn->Hijack();
        if (conn->WriteRaw(Head("") + JpegSignature())) SendWithoutEnd(sim, *conn, "x", ms);
        return true;
    }
    if (path == "/fault/picture/huge") {
        const int ms = static_cast<int>(Param(req.http, "ms", 100, 1, 60000));
        const size_t kb = static_cast<size_t>(Param(req.http, "kb", 1, 1, 1024));
        conn->Hijack();
        if (conn->WriteRaw(Head("Content-Length: " + std::to_string(kHugeLength) + "\r\n") + JpegSignature()))
            SendWithoutEnd(sim, *conn, Filler(kb * 1024), ms);
        return true;
    }
    if (path == "/fault/picture/endless") {
        conn->Hijack();
        if (conn->WriteRaw(Head("") + JpegSignature())) SendWithoutEnd(sim, *conn, Filler(64 * 1024), 0);
        return true;
    }
    return false;
}

}  // namespace marketsim
