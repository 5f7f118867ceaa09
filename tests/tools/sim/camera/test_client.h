#pragma once

// A client made of our P2P library and libsodium, for the camera tests: it
// connects like the product (signed JSON account for encrypted cameras),
// removes the stream cipher by the three layouts and decodes pictures with
// libavcodec. It does not use the product's driver.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "camera_fleet.h"

struct ReceivedFrame {
    int rc = 0;
    std::array<std::uint8_t, 28> header{};
    std::vector<std::uint8_t> data;

    int codec() const { return header[0] | (header[1] << 8); }
    bool key() const { return header[2] != 0; }
    int width() const { return header[8] | (header[9] << 8); }
    int height() const { return header[10] | (header[11] << 8); }
    std::uint32_t time() const {
        return header[20] | (header[21] << 8) | (header[22] << 16) | (static_cast<std::uint32_t>(header[23]) << 24);
    }
    bool isAudio() const { return codec() == 136 || codec() == 138; }
};

class TestClient {
public:
    enum class Account { kAsProduct, kPlain, kBadSignature };

    explicit TestClient(CameraFleet& fleet) : fleet_(fleet) {}
    ~TestClient();

    // IOTC session only; returns the session id or the connect's code.
    int connect(const SimCameraSpec& cameraSpec);
    // Connect and start the AV client; returns the AV index or the failing code.
    int open(const SimCameraSpec& cameraSpec, const QString& password = QString(), Account account = Account::kAsProduct);
    void close();

    int sid() const { return sid_; }
    int av() const { return av_; }
    const QByteArray& key() const { return key_; }

    int send(unsigned type, const QByteArray& payload);
    int sendJson(unsigned type, const QJsonObject& o);
    int sendZeros(unsigned type) { return send(type, QByteArray(8, '\0')); }
    // Waits up to timeoutMs for an io-control message; the call's result.
    int recvIoCtrl(unsigned& type, QByteArray& data, int timeoutMs);

    // The next frame of the video channel (audio frames there included) or
    // of the audio channel; false when none came within timeoutMs. A result
    // other than a frame (a negative code) is returned as rc.
    bool nextVideoChannel(ReceivedFrame& f, int timeoutMs = 10000);
    bool nextAudioChannel(ReceivedFrame& f, int timeoutMs = 10000);
    // The next video picture, skipping audio frames on the video channel.
    bool nextPicture(ReceivedFrame& f, int timeoutMs = 10000);

    // Removes the cipher by the camera's layout; false when the frame is malformed.
    bool plainVideo(const SimCameraSpec& cameraSpec, const ReceivedFrame& f, std::vector<std::uint8_t>& out) const;
    bool plainAudio(const ReceivedFrame& f, std::vector<std::uint8_t>& out) const;

private:
    CameraFleet& fleet_;
    int sid_ = -1;
    int av_ = -1;
    QByteArray key_;
};

void ensureIotcLibrary();

// Layouts of the stream cipher, as a client reads them.
bool decryptPartial(const std::vector<std::uint8_t>& frame, const QByteArray& key, std::vector<std::uint8_t>& out);
bool decryptWhole(const std::vector<std::uint8_t>& frame, const QByteArray& key, std::vector<std::uint8_t>& out);

// Decodes one access unit with libavcodec; the picture size or false.
bool decodePicture(SimVideoCodec codec, const std::vector<std::uint8_t>& accessUnit, int& width, int& height);
bool startsWithStartCode(const std::vector<std::uint8_t>& au);

// The state directory the camera tests share (the clips are made once per build tree).
QString testStateDir();
