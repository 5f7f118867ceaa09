// The camera's whole-frame and audio cipher at the 24-byte line below which
// the client takes a frame as plain.
#include "frame_cipher.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <sodium.h>

TEST(FrameCipher, FramesUnder24BytesStayPlain) {
    ASSERT_GE(sodium_init(), 0);
    simcam::StreamKey key;
    randombytes_buf(key.data(), key.size());
    const QByteArray clientKey(reinterpret_cast<const char*>(key.data()), int(key.size()));
    for (const std::size_t size : {0, 1, 15, 16, 23, 24, 25, 320}) {
        simcam::Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const simcam::Bytes sent = simcam::encipherWhole(plain, key);
        if (size < simcam::kMinEncipheredFrame) {
            EXPECT_EQ(sent, plain) << size;
            continue;
        }
        ASSERT_EQ(sent.size(), size + 8) << size;
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(decryptWhole(sent, clientKey, back)) << size;
        EXPECT_EQ(back, plain) << size;
    }
}
