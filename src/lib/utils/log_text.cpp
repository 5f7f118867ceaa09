/*
 * Escapes control characters in UTF-8 log text in two passes: firstSuspect finds the first byte
 * that might need an escape, and only from there does escape build a new string, copying the clean
 * prefix as is.
 */
#include "utils/log_text.h"

namespace ulo {
namespace {

const char kHex[] = "0123456789abcdef";

// Where the first byte that may need an escape is; size when there is none.
size_t firstSuspect(const char* in, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // 0xc2 and 0xe2 are the UTF-8 lead bytes of the C1 controls and of U+2028/U+2029; they
        // only mark a place to check, since most such sequences pass unchanged.
        if (c < 0x20 || c == 0x7f || c == 0xc2 || c == 0xe2) return i;
    }
    return size;
}

std::string escape(const char* in, size_t size, size_t i) {
    const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    std::string out(in, i);
    out.reserve(size + 16);
    for (; i < size; ++i) {
        const unsigned char c = byteAt(i);
        if (c == '\n') {
            out.append("\\n");
        } else if (c == '\r') {
            out.append("\\r");
        } else if (c == '\t') {
            out.append("\\t");
        } else if (c < 0x20 || c == 0x7f) {
            out.append("\\x");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        } else if (c == 0xc2 && i + 1 < size && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9f) {
            // U+0080 to U+009F, the C1 controls (NEL among them)
            const unsigned char low = byteAt(i + 1);
            out.append("\\u00");
            out.push_back(kHex[low >> 4]);
            out.push_back(kHex[low & 0xf]);
            // The continuation byte is consumed together with its lead byte.
            ++i;
        } else if (c == 0xe2 && i + 2 < size && byteAt(i + 1) == 0x80 &&
                   (byteAt(i + 2) == 0xa8 || byteAt(i + 2) == 0xa9)) {
            out.append(byteAt(i + 2) == 0xa8 ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            // A lead byte cut off at the end of the text, or followed by other bytes, is copied
            // unchanged.
            out.push_back(in[i]);
        }
    }
    return out;
}

}  // namespace

QByteArray escapeLogText(const QByteArray& utf8) {
    const auto size = static_cast<size_t>(utf8.size());
    const size_t first = firstSuspect(utf8.constData(), size);
    if (first == size) return utf8;  // most lines have nothing to escape
    return QByteArray::fromStdString(escape(utf8.constData(), size, first));
}

std::string escapeLogText(const std::string& utf8) {
    const size_t first = firstSuspect(utf8.data(), utf8.size());
    if (first == utf8.size()) return utf8;
    return escape(utf8.data(), utf8.size(), first);
}

}  // namespace ulo
