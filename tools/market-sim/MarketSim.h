#pragma once
// market-sim: the marketplace, its open-API gateway, its picture servers and
// the maker's preset service, played on 127.0.0.1 so that Varnel can be run and
// tested end to end without any outside service.
//
// Host scheme
// -----------
// One listening socket serves every role; the Host header tells them apart.
// libcurl and Chromium resolve every "*.localhost" name to loopback, so:
//   http://<shop>.localhost:PORT/...   a shop of the data set (<shop> is the
//                                      shop's name in the data set)
//   http://<securityCheckHost>:PORT/   the security-check page (any path);
//                                      "sec.localhost" by default
//   http://127.0.0.1:PORT/...          the gateway, the preset service, item
//                                      pages, pictures, fault routes (these
//                                      "general" routes answer on every host
//                                      that is not a shop route or the
//                                      security host, e.g. detail.localhost)
//
// Routes (GET unless said otherwise; pages and documents in GBK unless said)
// ------
// General:
//   /logo.xml             the preset document: <logo><key appkey=".." appsecret=".."/>..
//                         with every key and secret rotated forward by `shift`
//                         (digits within 0-9, letters within their case), so
//                         rotating back by the shift gives the data set's
//                         credentials; with `presetFile` the file's bytes as they are
//   /openapi/param2/1/cn.alibaba.open/offer.get/{appkey}?offerId=..&_aop_timestamp=..&_aop_signature=..
//                         the gateway: checks the HMAC-SHA1 signature with that
//                         key's secret; an error document (<error><code/><msg/>)
//                         for a bad signature, an unknown key or offer, or an
//                         offer failing for that key; else the offer document
//   /offer/{id}.html      single-item page: offer_id:"{id}", and <title>subject</title>
//   /item.htm?id={id}     Taobao/Tmall item page (same content as /offer/{id}.html)
//   /img/{name}           pictures of the data set's folder data/img and generated
//                         ones: sample.jpg .tga .gif .png .bmp .tif .ico .iff .ani
//                         .webp, empty.jpg (200 with an empty body); any other
//                         name answers 404
//   /img/中文/图片.jpg     a picture found only when its path is percent-encoded in GBK
//   /seccheck             302 to http://<securityCheckHost>:PORT/query.htm?smApp=sim
//   /echo                 any method: answers text/plain holding the request
//                         head exactly as received (request line, header lines
//                         in order, blank line) followed by the request body
//   /cookies/set          Set-Cookie: a=1; path=/  +  Set-Cookie: b=; path=/  +
//                         Set-Cookie: c=3; path=/   (a reader keeping non-empty
//                         values with ";" behind gets "a=1; c=3")
//   /cookies/noterm       Set-Cookie: n=9      (no ";" after the value)
//   /cookies/lower        set-cookie: low=1; path=/   (lower-case header name)
//   /fault/hang           accepts, reads the request and never answers; gives up
//                         when the client goes away or the server stops
//   /fault/cut?len=N      announces Content-Length N (default 100000), sends half
//                         of it, then closes the connection
//   /fault/drip?len=N&ms=M  Content-Length N (default 20), one byte every M ms
//                         (default 100)
//   /fault/loop           302 to /fault/loop, forever
//   /fault/big?mb=N       200 with a body of N MiB (default 5) of "0123456789abcdef"
//   /fault/status?code=N  answers status N with a short body
// Shop hosts (<shop>.localhost:PORT):
//   /page/offerlist.htm[?&pageNum=n]  the shop's listing page n (default 1) in its
//                         layout, with the item count and page count markers
//   /search.htm?...&scid=S&...&pageNum=n / ...&catId=C&...   a category list
//   a shop marked `locked` in the data set answers every page with a 302 to the
//   security-check host
// Security-check host: every path answers a small page titled with the host.
//
// Every response waits `latencyMs` first. Every request is logged, in order:
// "path?query" as sent (the request target) for general routes, and
// "host/path?query" (host without port) for shop and security-check routes.

#include <memory>
#include <string>
#include <vector>

namespace marketsim {

struct SimOptions {
    std::string dataDir;            // data set folder; empty: the built-in sample set path
    int port = 0;                   // 0: any free port
    int shift = 3;                  // rotation of the credentials in /logo.xml
    std::string presetFile;         // served as /logo.xml as it is, when not empty
    int latencyMs = 0;              // fixed delay before every response
    std::string securityCheckHost = "sec.localhost";
};

class MarketSim {
public:
    explicit MarketSim(SimOptions options);
    ~MarketSim();
    MarketSim(const MarketSim &) = delete;
    MarketSim &operator=(const MarketSim &) = delete;

    // Loads the data set and starts listening on 127.0.0.1; returns when the
    // socket listens (false when the data set or the port is unusable).
    bool Start();
    // Why Start failed, for the command line.
    std::string LastError() const;
    int Port() const;
    std::string BaseUrl() const;    // "http://127.0.0.1:PORT"
    // Stops listening and ends every open connection, hanging routes included.
    void Stop();
    std::vector<std::string> RequestLog() const;
    void ClearRequestLog();

    class Impl;
private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace marketsim
