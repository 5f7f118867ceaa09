#pragma once

#include <QByteArray>

#include <cstdint>

namespace sim {

// RC4 with the first 1024 key-stream bytes dropped, as the cloud envelope
// uses it. The simulator's own implementation, kept apart from the client's
// so that each checks the other.
class SimRc4 {
public:
    explicit SimRc4(const QByteArray& key);
    // XORs the next key-stream bytes into data.
    void apply(QByteArray& data);

private:
    uint8_t s_[256];
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

}  // namespace sim
