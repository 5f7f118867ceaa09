// The account service's answers to the service login: the JSON object in the
// "extension-pragma" header (secret and nonce) and the "&&&START&&&" body
// with the location of the token step. Input: byte 0 picks the parser, the
// rest is the header value or the body.
#include "support/fuzz_support.h"

#include "vyaccount/service_login.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::initQt();
    if (size == 0) return 0;
    fuzz::Input in(data, size);
    const bool header = in.u8() & 1;
    const QByteArray text = in.rest();
    if (header) {
        QString ssecurity;
        long long nonce = 0;
        if (ServiceLogin::extractSecurity(text, ssecurity, nonce)) {
            if (ssecurity.isEmpty()) std::abort();
            ServiceLogin::clientSign(nonce, ssecurity);
        }
    } else {
        QString location;
        if (ServiceLogin::extractLocation(text, location) &&
            !location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            std::abort();
    }
    return 0;
}
