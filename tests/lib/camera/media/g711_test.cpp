// G.711 A-law expansion against sox's own decoder, and the codec rule.
#include "camera/media/g711.h"
#include "camera/media/audio_frame.h"
#include "lib/camera/media/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace media_test;

// Writes all 256 A-law byte values to a raw file, has sox expand them to 16-bit little-endian PCM,
// then checks both the frame decoder and the per-byte expansion against sox's bytes.
TEST(G711, AlawTableMatchesSox) {
    QTemporaryDir dir;
    QByteArray all(256, '\0');
    // Byte i holds value i, so sample i of the sox output is the expansion of code i.
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    QFile in(dir.filePath(QStringLiteral("all.al")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(all);
    in.close();
    const QString out = dir.filePath(QStringLiteral("all.s16"));
    QString error;
    ASSERT_TRUE(
        runTool(QStringLiteral("sox"),
                {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("a-law"),
                 QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"), in.fileName(),
                 QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed"),
                 QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-L"), out},
                &error))
        << error.toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray sox = result.readAll();
    // Each A-law byte expands to one two-byte sample, so 256 codes give 512 bytes.
    ASSERT_EQ(sox.size(), 512);
    // The client's decoder, through the codec rule, gives sox's bytes exactly.
    EXPECT_EQ(G711::decodeAudio(138, all), sox);
    for (int i = 0; i < 256; ++i) {
        // Rebuilds sample i low byte first; for code 0x00, bytes 0x80 and 0xEA give 0xEA80, which
        // as qint16 is -5504.
        const auto expected = qint16(quint8(sox[2 * i]) | (quint8(sox[2 * i + 1]) << 8));
        EXPECT_EQ(G711::alawToLinear(quint8(i)), expected) << "byte " << i;
    }
}

TEST(G711, CodecRule) {
    // Each pair differs only in bit 0x80, which flips the sign and keeps the magnitude.
    EXPECT_EQ(G711::alawToLinear(0x55), -8);
    EXPECT_EQ(G711::alawToLinear(0xd5), 8);
    EXPECT_EQ(G711::alawToLinear(0x00), -5504);
    EXPECT_EQ(G711::alawToLinear(0x80), 5504);
    const QByteArray frame = randomBytes(160);
    // Any codec but 136 is A-law: twice the length, low byte first.
    const QByteArray pcm = G711::decodeAudio(140, frame);
    // 160 A-law bytes give 160 samples of two bytes each.
    ASSERT_EQ(pcm.size(), 320);
    const auto first = qint16(quint8(pcm[0]) | (quint8(pcm[1]) << 8));
    EXPECT_EQ(first, G711::alawToLinear(quint8(frame[0])));
    // 136 is PCM already.
    EXPECT_EQ(G711::decodeAudio(AudioFrame::kCodecPcm, frame), frame);
    // An empty frame decodes to empty PCM.
    EXPECT_TRUE(G711::decodeAudio(138, QByteArray()).isEmpty());
}
