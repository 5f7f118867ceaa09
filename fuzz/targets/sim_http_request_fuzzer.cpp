// The simulator's HTTP request parser, which every test and the demo put in
// front of the client: request line, header fields, Content-Length bodies,
// pipelined requests, bytes arriving in pieces, then the cookies and form
// fields the services read from each request. Small bounds so that the
// fuzzer reaches every limit. Input: byte 0 seeds the piece sizes; the rest
// is the connection's byte stream.
#include "support/fuzz_support.h"

#include "sim/http/http_request_parser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    sim::HttpLimits limits;
    limits.maxRequestLine = 256;
    limits.maxHeaderBytes = 1024;
    limits.maxHeaderCount = 16;
    limits.maxBodyBytes = 2048;
    sim::HttpRequestParser parser(limits);
    const size_t step = size_t(data[0] % 64) + 1;
    QByteArray buffer;
    size_t pos = 1;
    int requests = 0;
    while (pos < size) {
        const size_t n = std::min(step, size - pos);
        buffer.append(reinterpret_cast<const char*>(data + pos), int(n));
        pos += n;
        for (;;) {
            const sim::HttpRequestParser::Result r = parser.parse(buffer);
            if (r == sim::HttpRequestParser::Result::Error) {
                if (parser.errorStatus() < 400 || parser.errorStatus() > 599) std::abort();
                return 0;
            }
            if (r == sim::HttpRequestParser::Result::NeedMore) break;
            const sim::HttpRequest req = parser.takeRequest();
            if (req.body.size() > limits.maxBodyBytes) std::abort();
            req.header(QByteArrayLiteral("Host"));
            req.cookies();
            req.formItems();
            ++requests;
        }
    }
    return 0;
}
