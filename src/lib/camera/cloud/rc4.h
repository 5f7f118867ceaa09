#pragma once

#include <QByteArray>
#include <QObject>

#include <array>
#include <cstdint>

// The RC4 stream cipher: key scheduling at construction, then a running key
// stream that process() XORs into the data.
class RC4 : public QObject {
public:
    explicit RC4(const QByteArray& key, QObject* parent = nullptr);

    // XORs the bytes in place with the next key-stream bytes.
    void process(QByteArray& bytes);
    void process(char* data, int length);

private:
    std::array<std::uint8_t, 256> s_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};
