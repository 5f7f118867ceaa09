// Control of the simulated cameras: the motor in both command forms, the
// recordings list over an RDT channel (with its faults) and the disconnect
// command.

#include <QJsonDocument>
#include <QJsonObject>
#include <vector>

#include "fleet_fixture.h"
#include "iotc/iotc_api.h"

namespace {

// Drives the simulated cameras' control commands from a test client and checks the replies against
// state the fleet reports. turn sends one motor step in either the binary 16-byte block or the
// JSON form, depending on the camera spec, and parses the JSON answer into MotorAnswer.
// readRecordings announces a channel with a JSON command, opens RDT on it, requests the list and
// rebuilds the header and records from reads that may be partial. It then destroys the channel,
// and sameRecords compares the result with the fleet's own list.
struct MotorAnswer {
    // Stays -1 when the answer has no angle; ret defaults to 0, and the tests treat a negative ret
    // as a refused step.
    int angle = -1;
    int ret = 0;
};

// Sends one motor command in the camera's form and reads the 0xF006 answer.
bool turn(TestClient& client, const SimCameraSpec& cameraSpec, int direction, MotorAnswer& answer) {
    // The binary form puts a code from a five-entry table, indexed by direction, in byte 0, so
    // direction must be 0 to 4.
    if (cameraSpec.motor == SimMotorFamily::Binary) {
        const int codes[] = {0, 3, 6, 1, 2};
        QByteArray block(16, '\0');
        block[0] = static_cast<char>(codes[direction]);
        // Bytes 12 to 15 carry client.av() least significant byte first, so 0x01020304 becomes 04
        // 03 02 01.
        for (int i = 0; i < 4; ++i) block[12 + i] = static_cast<char>((client.av() >> (8 * i)) & 0xFF);
        if (client.send(0x1001, block) != 0) return false;
    } else {
        QJsonObject o;
        o.insert(QStringLiteral("operation"), direction);
        if (client.sendJson(0xF005, o) != 0) return false;
    }
    unsigned type = 0;
    QByteArray data;
    // Both forms must be answered by a 0xF006 reply within the timeout; a failed read, a timeout
    // or any other type makes the step fail.
    if (client.recvIoCtrl(type, data, 10000) <= 0 || type != 0xF006) return false;
    const QJsonObject reply = QJsonDocument::fromJson(data).object();
    answer.angle = reply.value(QStringLiteral("angle")).toInt(-1);
    answer.ret = reply.value(QStringLiteral("ret")).toInt(0);
    // angle and ret are filled before this check, so a false result can still leave parsed values
    // in answer. QJsonObject keeps its keys sorted, so re-serialising reproduces the bytes only
    // when the camera sent exactly that layout.
    return data == QJsonDocument(reply).toJson(QJsonDocument::Compact);  // compact, keys in order
}

struct RecordingsReply {
    std::uint32_t announced = 0;
    std::vector<SimRecording> records;
    int error = 0;       // the read that failed, if one did
    int shortReads = 0;  // reads that returned fewer bytes than asked
};

// The client's side of the recordings protocol: request 6, a 12-byte header,
// then 8-byte records up to the announced length.
RecordingsReply readRecordings(TestClient& client, int readTimeoutMs = 5000) {
    RecordingsReply r;
    // The channel number is sent to the camera in the 0x200 command so both ends use the same
    // channel; a negative channel skips the send and reports -1.
    const int channel = IOTC_Session_Get_Free_Channel(client.sid());
    QJsonObject o;
    o.insert(QStringLiteral("channel"), channel);
    if (channel < 0 || client.sendJson(0x200, o) != 0) {
        r.error = -1;
        return r;
    }
    const int rdt = RDT_Create(client.sid(), 10000, static_cast<unsigned char>(channel));
    if (rdt < 0) {
        r.error = rdt;
        return r;
    }
    // Repeats reads until size bytes have arrived, counting each read that delivered less than was
    // still missing; a read returning zero or less is passed back unchanged as the error.
    auto readExactly = [&](unsigned char* out, int size) {
        for (int got = 0; got < size;) {
            const int n = RDT_Read(rdt, reinterpret_cast<char*>(out) + got, size - got, readTimeoutMs);
            if (n <= 0) return n;
            if (n < size - got) ++r.shortReads;
            got += n;
        }
        return size;
    };
    const unsigned char request[4] = {6, 0, 0, 0};
    unsigned char header[12];
    if (RDT_Write(rdt, reinterpret_cast<const char*>(request), 4) != 4) {
        r.error = -2;
    } else if (const int n = readExactly(header, 12); n != 12) {
        r.error = n;
    } else {
        // Header bytes 4 to 7 hold the list length in bytes, little endian; the other header bytes
        // are not read.
        r.announced = header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
        // left is signed, so a length that is not a multiple of 8 still ends the loop. With 12,
        // one record is read, 4 remain, and the next 8-byte read waits for data that never comes.
        for (std::int64_t left = r.announced; left > 0; left -= 8) {
            unsigned char rec[8];
            if (const int m = readExactly(rec, 8); m != 8) {
                r.error = m;
                break;
            }
            SimRecording s;
            // Each record is a little-endian start, then one byte each for length and the two
            // markers; byte 7 is skipped.
            s.start = rec[0] | (rec[1] << 8) | (rec[2] << 16) | (static_cast<std::uint32_t>(rec[3]) << 24);
            s.length = rec[4];
            s.firstMarker = rec[5];
            s.secondMarker = rec[6];
            r.records.push_back(s);
        }
    }
    // Once the RDT channel exists it is always destroyed and the 0x201 command sent for the same
    // channel, whatever failed in between.
    RDT_Destroy(rdt);
    client.sendJson(0x201, o);
    return r;
}

// Compares only the first count entries field by field; false if either list holds fewer than
// count.
bool sameRecords(const std::vector<SimRecording>& a, const QVector<SimRecording>& b, int count) {
    if (static_cast<int>(a.size()) < count || b.size() < count) return false;
    for (int i = 0; i < count; ++i) {
        const SimRecording& x = a[static_cast<std::size_t>(i)];
        const SimRecording& y = b[i];
        if (x.start != y.start || x.length != y.length || x.firstMarker != y.firstMarker ||
            x.secondMarker != y.secondMarker)
            return false;
    }
    return true;
}

}  // namespace

using CameraControl = FleetTest;

// Both cameras start at angle 50 and move 5 per accepted step. Going right, ten steps reach 100
// and the eleventh returns a negative ret. Going down, ten steps reach 0. One step back from each
// limit then gives 95 and 5.
TEST_F(CameraControl, MotorTurnsToItsLimitsInBothCommandForms) {
    for (const SimCameraSpec& cameraSpec : {cams::h264Partial(), cams::h264Whole()}) {
        SCOPED_TRACE(cameraSpec.deviceId.toStdString());
        TestClient client(fleet_);
        ASSERT_GE(client.open(cameraSpec), 0);
        MotorAnswer a;
        std::vector<int> asked;
        for (int direction : {2, 4}) {  // right to the pan limit, down to the tilt limit
            int expected = 50;
            for (;;) {
                ASSERT_TRUE(turn(client, cameraSpec, direction, a));
                asked.push_back(direction);
                if (a.ret < 0) break;
                expected += direction == 2 ? 5 : -5;
                EXPECT_EQ(a.angle, expected);
                ASSERT_LE(expected, 100);
                ASSERT_GE(expected, 0);
            }
            EXPECT_EQ(a.angle, direction == 2 ? 100 : 0) << "stopped at the limit";
        }
        ASSERT_TRUE(turn(client, cameraSpec, 1, a));  // left, away from the limit
        EXPECT_EQ(a.ret, 0);
        EXPECT_EQ(a.angle, 95);
        ASSERT_TRUE(turn(client, cameraSpec, 3, a));  // up
        EXPECT_EQ(a.angle, 5);
        asked.insert(asked.end(), {1, 3});

        // The control interface sees every command, refused ones included.
        simcam::CameraMotor::State motor;
        // The fleet's record lists every command in order, so it must equal asked, refused steps
        // included.
        ASSERT_TRUE(fleet_.motorState(cameraSpec.deviceId, &motor));
        EXPECT_EQ(motor.directions, asked);
        EXPECT_EQ(motor.pan, 95);
        EXPECT_EQ(motor.tilt, 5);
    }
}

// Each camera answers only its own form: the JSON camera neither replies to nor records a binary
// block, and the camera in none does not reply to the JSON form.
TEST_F(CameraControl, MotorIgnoresTheOtherCommandForm) {
    TestClient client(fleet_);
    const SimCameraSpec json = cams::h264Partial();
    ASSERT_GE(client.open(json), 0);
    ASSERT_EQ(client.send(0x1001, QByteArray(16, '\x06')), 0);
    unsigned type = 0;
    QByteArray data;
    EXPECT_EQ(client.recvIoCtrl(type, data, 1000), ULO_AV_ERR_TIMEOUT);
    simcam::CameraMotor::State motor;
    ASSERT_TRUE(fleet_.motorState(json.deviceId, &motor));
    EXPECT_TRUE(motor.directions.empty());

    const SimCameraSpec none = cams::h265Whole();
    ASSERT_GE(client.open(none), 0);
    QJsonObject o;
    o.insert(QStringLiteral("operation"), 1);
    ASSERT_EQ(client.sendJson(0xF005, o), 0);
    EXPECT_EQ(client.recvIoCtrl(type, data, 1000), ULO_AV_ERR_TIMEOUT);
}

TEST_F(CameraControl, RecordingsListOverRdt) {
    const SimCameraSpec cameraSpec = cams::h264Partial();
    const QVector<SimRecording> card = fleet_.recordings(cameraSpec.deviceId);
    // Days of stretches with gaps, each at most 255 s.
    ASSERT_GT(card.size(), 100);
    EXPECT_GT(card.back().start - card.front().start, 2u * 24 * 3600);
    bool gap = false;
    for (int i = 1; i < card.size(); ++i) {
        // Each recording must start at or after the end of the previous one, so the list is sorted
        // and does not overlap; a strictly later start counts as a gap.
        ASSERT_GE(card[i].start, card[i - 1].start + card[i - 1].length);
        gap = gap || card[i].start > card[i - 1].start + card[i - 1].length;
    }
    EXPECT_TRUE(gap);

    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split writes" : "whole writes");
        // With split writes the reply arrives in pieces, so the reader has to join them and must
        // see short reads; with whole writes only the contents are checked.
        ASSERT_TRUE(fleet_.setSplitRdtWrites(cameraSpec.deviceId, split));
        const RecordingsReply r = readRecordings(client);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.announced, static_cast<std::uint32_t>(8 * card.size()));
        EXPECT_EQ(static_cast<int>(r.records.size()), card.size());
        EXPECT_TRUE(sameRecords(r.records, card, card.size()));
        // The reader saw the pieces apart and put them together.
        if (split) {
            EXPECT_GT(r.shortReads, 0);
        }
    }
}

// Announcing 12 bytes yields one record and then an RDT timeout within the 1000 read bound.
// clearFaults removes that fault before the extra records are added after the card's real ones.
TEST_F(CameraControl, RecordingsListFaults) {
    const SimCameraSpec cameraSpec = cams::h265Partial();
    const QVector<SimRecording> card = fleet_.recordings(cameraSpec.deviceId);
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);

    // A length of 12: one record, then the second read waits past what was sent.
    ASSERT_TRUE(fleet_.setAnnouncedListLength(cameraSpec.deviceId, 12));
    RecordingsReply r = readRecordings(client, 1000);
    EXPECT_EQ(r.announced, 12u);
    EXPECT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.error, ULO_RDT_ERR_TIMEOUT);
    EXPECT_TRUE(sameRecords(r.records, card, 1));

    // An over-long list: the real records, then thousands more.
    ASSERT_TRUE(fleet_.clearFaults(cameraSpec.deviceId));
    ASSERT_TRUE(fleet_.setExtraRecords(cameraSpec.deviceId, 20000));
    r = readRecordings(client);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(static_cast<int>(r.records.size()), card.size() + 20000);
    EXPECT_TRUE(sameRecords(r.records, card, card.size()));
}

TEST_F(CameraControl, DisconnectCommandClosesTheSession) {
    const SimCameraSpec cameraSpec = cams::plain();
    TestClient client(fleet_);
    ASSERT_GE(client.open(cameraSpec), 0);
    // The 0x2FF command with a zero payload makes the camera close the session; the close shows on
    // the next video read and in the fleet's session count.
    ASSERT_EQ(client.sendZeros(0x2FF), 0);
    ReceivedFrame f;
    ASSERT_TRUE(client.nextVideoChannel(f));
    EXPECT_EQ(f.rc, ULO_AV_ERR_CLOSED_BY_REMOTE);
    EXPECT_TRUE(waitUntil([&] { return fleet_.sessionCount(cameraSpec.deviceId) == 0; }));
}
