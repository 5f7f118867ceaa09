/*
 * Runs the RC4 key schedule, then discards the first 1024 key-stream bytes. Because i_ and j_
 * persist between apply() calls, encrypting in pieces gives the same stream as encrypting in one
 * call.
 */
#include "sim/cloud/sim_rc4.h"

#include <utility>

namespace sim {

SimRc4::SimRc4(const QByteArray& key) {
    for (int k = 0; k < 256; ++k) s_[k] = uint8_t(k);
    // An empty key skips the schedule and keeps the identity permutation.
    if (!key.isEmpty()) {
        uint8_t j = 0;
        for (int k = 0; k < 256; ++k) {
            j = uint8_t(j + s_[k] + uint8_t(key.at(k % key.size())));
            std::swap(s_[k], s_[j]);
        }
    }
    QByteArray drop(1024, '\0');
    apply(drop);
}

void SimRc4::apply(QByteArray& data) {
    char* p = data.data();
    for (int n = 0; n < data.size(); ++n) {
        i_ = uint8_t(i_ + 1);
        j_ = uint8_t(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        p[n] = char(uint8_t(p[n]) ^ s_[uint8_t(s_[i_] + s_[j_])]);
    }
}

}  // namespace sim
