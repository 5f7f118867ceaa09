/*
 * Implements RC4: the constructor runs key scheduling into s_, and each process() call continues
 * generation from i_ and j_, so consecutive calls act as one continuous stream.
 */
#include "camera/cloud/rc4.h"

#include <utility>

RC4::RC4(const QByteArray& key, QObject* parent) : QObject(parent) {
    for (int k = 0; k < 256; ++k) s_[k] = std::uint8_t(k);
    const int keyLength = key.size();
    std::uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        // An empty key schedules as a key of zero bytes instead of dividing by zero.
        const std::uint8_t keyByte = keyLength > 0 ? std::uint8_t(key.at(k % keyLength)) : 0;
        // j is uint8_t, so the sum wraps modulo 256.
        j = std::uint8_t(j + s_[k] + keyByte);
        std::swap(s_[k], s_[j]);
    }
}

void RC4::process(QByteArray& bytes) {
    process(bytes.data(), bytes.size());
}

void RC4::process(char* data, int length) {
    for (int n = 0; n < length; ++n) {
        i_ = std::uint8_t(i_ + 1);
        j_ = std::uint8_t(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        // Encryption and decryption are the same XOR, so one call undoes another only when both
        // start at the same stream position.
        data[n] = char(std::uint8_t(data[n]) ^ s_[std::uint8_t(s_[i_] + s_[j_])]);
    }
}
