/*
 * Checks RC4 against known key-stream bytes, and checks RC4DropCoder, which takes a base64 key,
 * skips the first 1024 key-stream bytes and exchanges base64 text. Encrypting zeros yields the raw
 * key stream, so each test reads the stream at an offset by processing that many zeros first. Both
 * classes keep their stream position between calls, and the tests rely on that.
 */
#include "camera/cloud/rc4.h"
#include "camera/cloud/rc4_drop_coder.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Holds a key in hex, a key-stream offset, and the 16 stream bytes expected there, also in hex.
struct Rc4Vector {
    const char* key;
    int offset;
    const char* stream;
};

// Key-stream bytes at given offsets, from the published RC4 test vectors.
const Rc4Vector kVectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
    {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
};

const QByteArray kKey128 = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");

TEST(RC4, PublishedKeyStreamInOneCall) {
    for (const Rc4Vector& v : kVectors) {
        RC4 rc4(QByteArray::fromHex(v.key));
        // offset + 16 zeros, e.g. 256 for offset 240. mid(offset) then keeps only the last 16
        // bytes.
        QByteArray zeros(v.offset + 16, '\0');
        rc4.process(zeros);
        EXPECT_EQ(zeros.mid(v.offset).toHex(), QByteArray(v.stream)) << v.key << " @" << v.offset;
    }
}

TEST(RC4, StreamRunsOnAcrossCalls) {
    // Offsets 1008 and 1024 of the 40-bit key, reached in uneven pieces.
    RC4 rc4(QByteArray::fromHex("0102030405"));
    // 1000 + 8 puts c at offset 1008, and its 32 bytes cover the two vectors at 1008 and 1024 back
    // to back.
    QByteArray a(1000, '\0'), b(8, '\0'), c(32, '\0');
    rc4.process(a);
    rc4.process(b);
    rc4.process(c);
    EXPECT_EQ(c.toHex(), QByteArray("45129048e6a0ed0b56b490338f078da530abbcc7c20b01609f23ee2d5f6bb7df"));
}

TEST(RC4, ProcessIsItsOwnInverse) {
    const QByteArray plain("attack at dawn, or a bit later");
    QByteArray bytes = plain;
    // A fresh RC4 with the same key starts the same stream again, so XOR-ing twice restores the
    // text.
    RC4(kKey128).process(bytes);
    EXPECT_NE(bytes, plain);
    RC4(kKey128).process(bytes);
    EXPECT_EQ(bytes, plain);
}

TEST(RC4DropCoder, DropsExactlyTheFirst1024Bytes) {
    LogCapture log;  // the 16-byte key is reported as invalid, and used all the same
    // The key is passed as base64 text.
    RC4DropCoder coder(QString::fromLatin1(kKey128.toBase64()));
    // Decrypting zeros yields the key stream: it must start at offset 1024.
    EXPECT_EQ(coder.decode(QByteArray(16, '\0').toBase64()).toHex(), QByteArray("bdf0324e6083dcc6d3cedd3ca8c53c16"));
    // ... and run on: 1040 + 480 = 1520.
    coder.decode(QByteArray(480, '\0').toBase64());
    EXPECT_EQ(coder.decode(QByteArray(16, '\0').toBase64()).toHex(), QByteArray("b40110c4190b5622a96116b0017ed297"));
}

TEST(RC4DropCoder, EncodeGivesBase64OfTheEncryptedUtf8) {
    // 32 bytes is the length the coder accepts without a warning.
    const QByteArray key(32, '\x5a');
    // The non-ASCII character checks that the text is encrypted as UTF-8 bytes.
    const QString text = QStringLiteral("{\"name\":\"K\u00fcche\"}");
    RC4DropCoder encoder(QString::fromLatin1(key.toBase64()));
    const QString encoded = encoder.encode(text);

    QByteArray expected = text.toUtf8();
    RC4 reference(key);
    // The reference discards 1024 stream bytes before encrypting, just as the coder does.
    QByteArray drop(1024, '\0');
    reference.process(drop);
    reference.process(expected);
    EXPECT_EQ(encoded, QString::fromLatin1(expected.toBase64()));

    RC4DropCoder decoder(QString::fromLatin1(key.toBase64()));
    // A second coder is used because the encoder's stream has already moved past the bytes it
    // used.
    EXPECT_EQ(QString::fromUtf8(decoder.decode(encoded.toLatin1())), text);
}

TEST(RC4DropCoder, ReportsBadKeysAndEmptyData) {
    struct Case {
        QByteArray key;
        const char* warning;
    };
    // An empty key and lengths of 16 and 31 each warn. A 32-byte key, below, logs nothing.
    const Case cases[] = {{QByteArray(), "rc4 key is null"},
                          {QByteArray(16, '\1'), "rc4Key length is invalid"},
                          {QByteArray(31, '\1'), "rc4Key length is invalid"}};
    for (const Case& c : cases) {
        LogCapture log;
        RC4DropCoder coder(QString::fromLatin1(c.key.toBase64()));
        EXPECT_TRUE(log.contains(QLatin1String(c.warning))) << c.warning;
    }
    LogCapture log;
    RC4DropCoder coder(QString::fromLatin1(QByteArray(32, '\1').toBase64()));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(coder.encode(QString()).isEmpty());
    EXPECT_TRUE(coder.decode(QByteArray()).isEmpty());
    // encode and decode of empty input each log "no block data" once, so the exact line appears
    // twice.
    EXPECT_EQ(log.lines().count(QStringLiteral("[qt] no block data")), 2);
}

}  // namespace
