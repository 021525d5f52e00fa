// Routes that misbehave on purpose, the gateway's misbehaving offer replies,
// and the routes that show what a client sent, over which connection, and how
// it treats cookies: the network layer is tested against these.

#include "market-sim/SimConnection.h"
#include "market-sim/SimRoutes.h"

#include <algorithm>
#include <cstdlib>

namespace marketsim {

namespace {

// A hanging request gives up after this long even when nobody stops it.
constexpr int kHangLimitMs = 10 * 60 * 1000;

long ParamNumber(const httplib::Request &req, const char *name, long fallback, long low, long high)
{
    if (!req.has_param(name)) return fallback;
    const std::string value = req.get_param_value(name);
    char *end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str()) return fallback;
    return std::clamp(n, low, high);
}

std::string Filler(size_t length)
{
    static const char kPattern[] = "0123456789abcdef";
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = kPattern[i % 16];
    return out;
}

std::string RawHead(const std::string &statusLine, const std::string &headerLines, size_t contentLength)
{
    return statusLine + "\r\n" + headerLines + "Content-Length: " + std::to_string(contentLength) +
           "\r\nConnection: close\r\n\r\n";
}

// Answers with header lines written exactly as given (the library's writer
// would put them in its own order).
bool AnswerRaw(const std::string &headerLines, const std::string &body)
{
    SimConnection *conn = CurrentConnection();
    if (!conn) return false;
    conn->WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n" + headerLines, body.size()) + body);
    conn->Hijack();
    return true;
}

// Sends `body` after its head one byte every `ms` ms, until the client goes
// or the server stops.
void Drip(const SimContext &sim, SimConnection &conn, const std::string &body, int ms)
{
    conn.Hijack();
    if (!conn.WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n", body.size()))) return;
    for (char c : body) {
        if (!sim.Pause(ms) || !conn.WriteRaw(std::string_view(&c, 1))) break;
    }
}

// A body of `length` bytes of the filler pattern between `head` and `tail`,
// made piece by piece as the client reads it, so that the server holds none
// of it. With `announce` false no length is sent (a chunked answer).
void StreamPadded(httplib::Response &res, const char *type, std::string head, size_t length, std::string tail,
                  bool announce)
{
    const size_t total = head.size() + length + tail.size();
    auto piece = [head = std::move(head), length, tail = std::move(tail)](size_t offset, std::string &out) {
        static const std::string block = Filler(64 * 1024);
        out.clear();
        if (offset < head.size()) {
            out = head.substr(offset);
        } else if (offset < head.size() + length) {
            // Keep the pattern continuous across pieces.
            size_t at = offset - head.size();
            size_t skew = at % 16;
            out.assign(block, skew, std::min(length - at, block.size() - skew));
        } else {
            out = tail.substr(std::min(offset - head.size() - length, tail.size()));
        }
    };
    if (announce) {
        res.set_content_provider(total, type, [piece](size_t offset, size_t, httplib::DataSink &sink) {
            std::string out;
            piece(offset, out);
            return sink.write(out.data(), out.size());
        });
        return;
    }
    res.set_chunked_content_provider(type, [piece, total](size_t offset, httplib::DataSink &sink) {
        if (offset >= total) {
            sink.done();
            return true;
        }
        std::string out;
        piece(offset, out);
        return sink.write(out.data(), out.size());
    });
}

// The number behind `prefix` in `id`, or -1 when `id` is not prefix + digits.
long NumberAfter(const std::string &id, const std::string &prefix)
{
    if (id.rfind(prefix, 0) != 0 || id.size() == prefix.size() || id.size() > prefix.size() + 9) return -1;
    long n = 0;
    for (size_t i = prefix.size(); i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return -1;
        n = n * 10 + (id[i] - '0');
    }
    return n;
}

// An offer reply that a client reads like any other: subject and details
// under rsp/Responses/Response/Result/result/toReturn/.
const char kOfferType[] = "text/xml;charset=UTF-8";
std::string OfferHead(const std::string &offerId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp><Responses><Response><Result><success>true</success>"
           "<total>1</total><result><toReturn>\n<offerId>" +
           offerId + "</offerId><subject>" + offerId + "</subject>\n<details>";
}
const char kOfferTail[] = "</details>\n</toReturn></result></Result></Response></Responses></rsp>\n";

}  // namespace

bool ServeFaultOffer(const SimContext &sim, const std::string &offerId, httplib::Response &res)
{
    const long announced = NumberAfter(offerId, "fault-big-");
    const long streamed = NumberAfter(offerId, "fault-bigchunked-");
    if (announced > 0 || streamed > 0) {
        const size_t mb = static_cast<size_t>(std::min(std::max(announced, streamed), 4096L));
        StreamPadded(res, kOfferType, OfferHead(offerId), mb << 20, kOfferTail, announced > 0);
        return true;
    }
    if (const long ms = NumberAfter(offerId, "fault-drip-"); ms >= 0) {
        SimConnection *conn = CurrentConnection();
        if (!conn) return false;
        Drip(sim, *conn, OfferHead(offerId) + "slow" + kOfferTail, static_cast<int>(std::min(ms, 60000L)));
        return true;
    }
    return false;
}

bool ServeFaultRoute(const SimContext &sim, const RouteRequest &req, httplib::Response &res)
{
    const std::string &path = req.http.path;
    SimConnection *conn = CurrentConnection();

    if (path == "/echo") {
        res.set_content(req.rawHead + req.http.body, "text/plain");
        return true;
    }
    if (path == "/peer") {
        std::string ip;
        int port = 0;
        if (conn) conn->get_remote_ip_and_port(ip, port);
        res.set_content(ip + ":" + std::to_string(port), "text/plain");
        return true;
    }
    if (path == "/cookies/set") {
        return AnswerRaw("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\nSet-Cookie: c=3; path=/\r\n",
                         "cookies set\n");
    }
    if (path == "/cookies/noterm") return AnswerRaw("Set-Cookie: n=9\r\n", "cookie without terminator\n");
    if (path == "/cookies/lower") return AnswerRaw("set-cookie: low=1; path=/\r\n", "lower-case cookie header\n");

    if (path == "/fault/hang") {
        if (conn) {
            conn->WaitUntilPeerGone(kHangLimitMs);
            conn->Hijack();
        }
        return true;
    }
    if (path == "/fault/cut") {
        if (!conn) return false;
        size_t length = static_cast<size_t>(ParamNumber(req.http, "len", 100000, 2, 100000000));
        conn->WriteRaw(RawHead("HTTP/1.1 200 OK", "Content-Type: application/octet-stream\r\n", length) +
                       Filler(length / 2));
        conn->Hijack();
        return true;
    }
    if (path == "/fault/drip") {
        if (!conn) return false;
        size_t length = static_cast<size_t>(ParamNumber(req.http, "len", 20, 1, 100000));
        int ms = static_cast<int>(ParamNumber(req.http, "ms", 100, 0, 60000));
        Drip(sim, *conn, Filler(length), ms);
        return true;
    }
    if (path == "/fault/loop") {
        res.set_redirect("/fault/loop");
        return true;
    }
    if (path == "/fault/big") {
        size_t length = static_cast<size_t>(ParamNumber(req.http, "mb", 5, 1, 4096)) << 20;
        bool chunked = ParamNumber(req.http, "chunked", 0, 0, 1) == 1;
        StreamPadded(res, "application/octet-stream", "", length, "", !chunked);
        return true;
    }
    if (path == "/fault/status") {
        res.status = static_cast<int>(ParamNumber(req.http, "code", 500, 100, 599));
        res.set_content("status " + std::to_string(res.status) + "\n", "text/plain");
        return true;
    }
    return false;
}

}  // namespace marketsim
