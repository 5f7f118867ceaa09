/*
 * Drives the P2P library as a product client would against the simulated fleet. ensureIotcLibrary
 * sets up the IOTC, AV and RDT layers and libsodium once per process. connect opens an IOTC
 * session through the fleet's directory port, and open then starts an AV client, sending a signed
 * JSON account and deriving the stream key for encrypted cameras. Frames are pulled by polling the
 * AV receive calls until data or a timeout, and the cipher is removed by decryptWhole or
 * decryptPartial according to the camera's spec. decodePicture checks an access unit with
 * libavcodec, and one TestClient holds a single session and AV index at a time.
 */
#include "test_client.h"

#include <gtest/gtest.h>
#include <sodium.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QJsonDocument>

#include <chrono>
#include <mutex>
#include <thread>

#include "iotc/iotc_api.h"

namespace {

// Reads a little-endian 32-bit value. The top byte is widened before its shift so bit 31 is not
// shifted into a signed int.
std::uint32_t u32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

void ensureIotcLibrary() {
    // call_once runs the setup a single time even though both FleetTest::SetUp and every connect
    // call this function.
    static std::once_flag once;
    std::call_once(once, [] {
        avClientSetMaxBufSize(5000);
        IOTC_Initialize2(0);
        avInitialize(128);
        RDT_Initialize();
        if (sodium_init() < 0) ADD_FAILURE() << "libsodium";
    });
}

QString testStateDir() {
    return QStringLiteral(ULO_SIM_CAMERA_TEST_STATE);
}

TestClient::~TestClient() {
    close();
}

// Stops the AV client before closing the session it runs on, then sets both to -1 so that a second
// close, or the destructor, does nothing.
void TestClient::close() {
    if (av_ >= 0) avClientStop(av_);
    if (sid_ >= 0) IOTC_Session_Close(sid_);
    av_ = -1;
    sid_ = -1;
}

int TestClient::connect(const SimCameraSpec& cameraSpec) {
    ensureIotcLibrary();
    close();
    // The directory is pointed at the fleet before each connect so the P2P id resolves to the
    // simulated camera.
    IOTC_Set_Directory("127.0.0.1", fleet_.directoryPort());
    sid_ = IOTC_Get_SessionID();
    if (sid_ < 0) return sid_;
    const int rc = IOTC_Connect_ByUID_Parallel(cameraSpec.p2pId.toLatin1().constData(), sid_);
    // On failure the session id is released here and sid_ reset, so the caller gets the negative
    // code and the client holds nothing.
    if (rc < 0) {
        IOTC_Session_Close(sid_);
        sid_ = -1;
    }
    return rc;
}

int TestClient::open(const SimCameraSpec& cameraSpec, const QString& password, Account account) {
    const int rc = connect(cameraSpec);
    if (rc < 0) return rc;
    QByteArray accountText = "admin";
    // key_ stays empty for unencrypted cameras and for the kPlain account, and plainAudio treats
    // an empty key as no cipher.
    key_.clear();
    if (cameraSpec.encrypted && account != Account::kPlain) {
        // What the cloud and the product do: a fresh key pair, the cloud's
        // signature over its hex text, the camera's public key from the cloud.
        unsigned char pk[crypto_box_PUBLICKEYBYTES];
        unsigned char sk[crypto_box_SECRETKEYBYTES];
        crypto_box_keypair(pk, sk);
        const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex());
        // kBadSignature signs the hex with a "0" appended, so the signature is genuine but covers
        // a different text from the public_key that is sent.
        const QString sign =
            fleet_.keys().signForAppData(account == Account::kBadSignature ? hex + QStringLiteral("0") : hex);
        const QByteArray devicePublic = QByteArray::fromHex(fleet_.keys().devicePublicKeyHex(cameraSpec.deviceId).toLatin1());
        // This is the shared key from the client's secret and the camera's public key, which the
        // camera can derive from its own side.
        key_ = QByteArray(crypto_box_BEFORENMBYTES, '\0');
        if (crypto_box_beforenm(reinterpret_cast<unsigned char*>(key_.data()),
                                reinterpret_cast<const unsigned char*>(devicePublic.constData()), sk) != 0)
            ADD_FAILURE() << "key agreement";
        QJsonObject o;
        o.insert(QStringLiteral("account"), QStringLiteral("admin"));
        o.insert(QStringLiteral("public_key"), hex);
        o.insert(QStringLiteral("sign"), sign);
        accountText = QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    // A null password means the spec's own password; an empty but non-null QString is sent as
    // given.
    const QByteArray pw = (password.isNull() ? cameraSpec.password : password).toLatin1();
    unsigned servType = 0;
    int resend = 0;
    // av_ keeps the returned index or the negative error code, and close only stops the AV client
    // when av_ is non-negative.
    av_ = avClientStart2(sid_, accountText.constData(), pw.constData(), 10, &servType, 0, &resend);
    return av_;
}

int TestClient::send(unsigned type, const QByteArray& payload) {
    return avSendIOCtrl(av_, type, payload.constData(), payload.size());
}

int TestClient::sendJson(unsigned type, const QJsonObject& o) {
    return send(type, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

int TestClient::recvIoCtrl(unsigned& type, QByteArray& data, int timeoutMs) {
    // Replies are read into a 2048-byte buffer, and data is left empty whenever rc is not
    // positive.
    char buf[2048] = {};
    const int rc = avRecvIOCtrl(av_, &type, buf, sizeof buf, static_cast<unsigned>(timeoutMs));
    data = rc > 0 ? QByteArray(buf, rc) : QByteArray();
    return rc;
}

namespace {

// Calls poll every 5 ms until it returns anything other than ULO_AV_ERR_NO_DATA. That result, a
// frame length or an error code, is stored in f.rc and true is returned. False comes only when the
// deadline passes with no data.
template <typename Poll>
bool pollFrame(ReceivedFrame& f, int timeoutMs, Poll poll) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        f.rc = poll();
        if (f.rc != ULO_AV_ERR_NO_DATA) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool TestClient::nextVideoChannel(ReceivedFrame& f, int timeoutMs) {
    // Allocates a 1 MiB buffer per call. The 28-byte frame info is written straight into f.header,
    // which the ReceivedFrame accessors read.
    std::vector<char> buf(1 << 20);
    return pollFrame(f, timeoutMs, [&] {
        int actual = 0, expected = 0, infoSize = 0;
        unsigned index = 0;
        const int rc = avRecvFrameData2(av_, buf.data(), static_cast<int>(buf.size()), &actual, &expected,
                                        reinterpret_cast<char*>(f.header.data()), 28, &infoSize, &index);
        // On a negative code f.data is emptied, so bytes from an earlier poll never look like a
        // frame.
        f.data.assign(buf.begin(), buf.begin() + (rc > 0 ? rc : 0));
        return rc;
    });
}

bool TestClient::nextAudioChannel(ReceivedFrame& f, int timeoutMs) {
    char buf[2048];
    return pollFrame(f, timeoutMs, [&] {
        unsigned index = 0;
        const int rc = avRecvAudioData(av_, buf, sizeof buf, reinterpret_cast<char*>(f.header.data()), 28, &index);
        f.data.assign(buf, buf + (rc > 0 ? rc : 0));
        return rc;
    });
}

// Each pass gives nextVideoChannel only the time still left, so skipping audio frames cannot
// stretch the total wait past timeoutMs. An error code (rc <= 0) ends the search and is returned
// as true with rc set.
bool TestClient::nextPicture(ReceivedFrame& f, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !nextVideoChannel(f, left)) return false;
        if (f.rc <= 0 || !f.isAudio()) return true;
    }
}

bool TestClient::plainVideo(const SimCameraSpec& cameraSpec, const ReceivedFrame& f, std::vector<std::uint8_t>& out) const {
    if (!cameraSpec.encrypted) {
        out = f.data;
        return true;
    }
    return cameraSpec.fullEncryption ? decryptWhole(f.data, key_, out) : decryptPartial(f.data, key_, out);
}

bool TestClient::plainAudio(const ReceivedFrame& f, std::vector<std::uint8_t>& out) const {
    // Audio under 24 bytes passes through unchanged, matching the camera's rule of sending such
    // frames plain; decryptWhole would refuse them.
    if (key_.isEmpty() || f.data.size() < 24) {
        out = f.data;
        return true;
    }
    return decryptWhole(f.data, key_, out);
}

// Partial layout: an 8-byte nonce, a count byte, then count pairs of little-endian offset and
// length, then the payload. For each region with len above 48, 16 bytes are XORed with the first
// 16 keystream bytes at offsets 32, 192, 352 and so on, while below len − 16. For example, len 400
// gives blocks at 32, 192 and 352, while len 200 gives one at 32.
bool decryptPartial(const std::vector<std::uint8_t>& frame, const QByteArray& key, std::vector<std::uint8_t>& out) {
    const std::size_t n = frame.size();
    if (n < 9 || key.size() != 32) return false;
    const std::uint8_t* nonce = frame.data();
    const std::size_t count = frame[8];
    // The check is written as 8*count > n-9 so it cannot wrap, since n is already known to be at
    // least 9.
    if (8 * count > n - 9) return false;
    const std::size_t head = 9 + 8 * count;
    // The frame is refused unless at least one payload byte follows the offset table.
    if (n - head < 1) return false;
    out.assign(frame.begin() + static_cast<std::ptrdiff_t>(head), frame.end());
    std::uint8_t stream[16];
    crypto_stream_chacha20(stream, sizeof stream, nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t o = u32(frame.data() + 9 + 8 * i);
        const std::int64_t len = u32(frame.data() + 13 + 8 * i);
        if (len - 16 <= 32) continue;
        for (std::int64_t at = 32; at < len - 16; at += 160) {
            // A block reaching past the payload rejects the whole frame rather than being clipped.
            if (o + at + 16 > static_cast<std::int64_t>(out.size())) return false;
            for (int b = 0; b < 16; ++b) out[static_cast<std::size_t>(o + at + b)] ^= stream[b];
        }
    }
    return true;
}

// Whole layout: the first 8 bytes are the ChaCha20 nonce and the rest is XORed with the keystream,
// so the output is 8 bytes shorter. Frames under 24 bytes are refused because the camera sends
// those plain.
bool decryptWhole(const std::vector<std::uint8_t>& frame, const QByteArray& key, std::vector<std::uint8_t>& out) {
    if (frame.size() < 24 || key.size() != 32) return false;
    out.resize(frame.size() - 8);
    crypto_stream_chacha20_xor(out.data(), frame.data() + 8, out.size(), frame.data(),
                               reinterpret_cast<const unsigned char*>(key.constData()));
    return true;
}

// Accepts a 4-byte or a 3-byte Annex B start code, and requires at least one byte after it.
bool startsWithStartCode(const std::vector<std::uint8_t>& au) {
    return (au.size() > 4 && au[0] == 0 && au[1] == 0 && au[2] == 0 && au[3] == 1) ||
           (au.size() > 3 && au[0] == 0 && au[1] == 0 && au[2] == 1);
}

bool decodePicture(SimVideoCodec codec, const std::vector<std::uint8_t>& accessUnit, int& width, int& height) {
    const AVCodec* c = avcodec_find_decoder(codec == SimVideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!c) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    std::vector<std::uint8_t> padded(accessUnit);
    // The padding bytes past the packet end are zeroed for libavcodec's readers, while pkt->size
    // still counts only the real bytes.
    padded.resize(accessUnit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (ctx && pkt && frame && avcodec_open2(ctx, c, nullptr) == 0) {
        pkt->data = padded.data();
        pkt->size = static_cast<int>(accessUnit.size());
        // Sending nullptr after the packet puts the decoder in draining mode, so a decoder that
        // buffers frames still emits the single picture.
        if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_send_packet(ctx, nullptr) == 0 &&
            avcodec_receive_frame(ctx, frame) == 0) {
            width = frame->width;
            height = frame->height;
            // A picture counts only when the decoder flagged no error and reported a positive
            // width.
            ok = !(frame->decode_error_flags) && width > 0;
        }
    }
    // These free functions accept pointers to null, so cleanup runs whichever allocation failed
    // earlier.
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return ok;
}
