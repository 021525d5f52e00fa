/*
 * Converts text at the server's edge: UTF-8 to GBK through iconv, byte-wise percent encoding and
 * decoding, and an HMAC-SHA1 signature printed as hex through OpenSSL. No state is kept between
 * calls.
 */
#include "market-sim/SimText.h"

#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cerrno>
#include <cstdio>

namespace marketsim {

std::string Utf8ToGbk(const std::string &utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // If the converter cannot be opened, the UTF-8 text is returned unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out;
    char buffer[4096];
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the 4096-byte buffer filled; its bytes are already appended, so the
        // loop simply continues.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character GBK lacks (or broken UTF-8): write "?" and skip it.
            out += '?';
            ++in;
            --inLeft;
            // Skipping the lead byte and its 10xxxxxx continuation bytes turns one unconvertible
            // character into a single "?".
            while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    return out;
}

std::string PercentEncodeBytes(const std::string &bytes)
{
    std::string out;
    char hex[4];
    for (unsigned char c : bytes) {
        // hex holds "%XX" plus its terminator; "ab" becomes "%61%62".
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
    }
    return out;
}

std::string PercentDecode(const std::string &text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must exist and be valid: "a%2Fb" gives "a/b", while "%4" at the end or
        // "%zz" is copied literally.
        if (text[i] == '%' && i + 2 < text.size() + 0 && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HmacSha1Hex(const std::string &key, const std::string &message)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char *>(message.data()),
         message.size(), digest, &length);
    std::string out;
    char hex[3];
    // SHA-1 yields 20 bytes, printed as 40 lower-case hex digits.
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

}  // namespace marketsim
