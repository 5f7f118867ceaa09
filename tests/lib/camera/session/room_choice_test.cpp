/*
 * Checks how RoomChoice turns a stored type and id into a choice and back into a stored type, and
 * which cameras each choice selects. Selection takes a camera's room name, its shared flag and the
 * account's room list, which maps room ids to room names.
 */
#include "camera/session/room_choice.h"

#include <gtest/gtest.h>

namespace {

// Builds a RoomInfo from UTF-8 literals so the rooms list below stays one line.
RoomInfo room(const char* id, const char* name) {
    RoomInfo r;
    r.id = QString::fromUtf8(id);
    r.name = QString::fromUtf8(name);
    return r;
}

}  // namespace

// The stored words are those users' settings files already hold.
TEST(RoomChoiceTest, ReadsAndWritesTheStoredWords) {
    // Rows where the stored words are unknown or incomplete fall back to all. For example, type
    // "named" with an empty id reads as all() and is stored back as "all". The id "x" beside
    // "default" is ignored, since the result still equals defaultRoom().
    const struct {
        const char* type;
        const char* id;
        RoomChoice choice;
        const char* storedType;
    } cases[] = {
        {"all", "", RoomChoice::all(), "all"},
        {"default", "x", RoomChoice::defaultRoom(), "default"},
        {"shared", "", RoomChoice::shared(), "shared"},
        {"named", "100001", RoomChoice::named(QStringLiteral("100001")), "named"},
        {"named", "", RoomChoice::all(), "all"},  // a named room without its id
        {"", "", RoomChoice::all(), "all"},       // nothing stored
        {"kitchen", "", RoomChoice::all(), "all"},
    };
    // Each row is checked twice: the choice that was read must equal the expected one, and writing
    // it back must give the expected stored type.
    for (const auto& c : cases) {
        const RoomChoice read = RoomChoice::fromStored(QString::fromUtf8(c.type), QString::fromUtf8(c.id));
        EXPECT_EQ(read, c.choice) << c.type;
        EXPECT_EQ(read.storedType(), QLatin1String(c.storedType)) << c.type;
    }
    EXPECT_EQ(RoomChoice::named(QStringLiteral("100001")).roomId(), QStringLiteral("100001"));
    EXPECT_TRUE(RoomChoice::shared().roomId().isEmpty());
}

// Cameras name their room, the choice names the room's id.
TEST(RoomChoiceTest, SelectsTheCamerasOfTheChosenRoom) {
    // The ids 100001 and 100002 resolve to the names Living and Kitchen, so named choices are
    // matched against a camera's room name, not its id.
    const QList<RoomInfo> rooms{room("100001", "Living"), room("100002", "Kitchen")};
    const struct {
        const char* cameraRoom;
        bool shared;
        bool all, defaultRoom, sharedRoom, living, kitchen, unknownId;
    } cases[] = {
        // camera room, shared: all, default, shared, Living, Kitchen, id "Attic"
        {"", false, true, true, false, false, false, false},
        {"", true, true, false, true, false, false, false},
        {"Living", false, true, false, false, true, false, false},
        {"Living", true, true, false, true, true, false, false},
        {"Kitchen", false, true, false, false, false, true, false},
        // A room the account's list lacks is matched by its id as the name.
        {"Attic", false, true, false, false, false, false, true},
        {"100001", false, true, false, false, false, false, false},
    };
    // Every row is checked against all six choices, so each column states whether that choice
    // selects a camera with the row's room and shared flag.
    for (const auto& c : cases) {
        const QString r = QString::fromUtf8(c.cameraRoom);
        EXPECT_EQ(RoomChoice::all().selects(r, c.shared, rooms), c.all) << c.cameraRoom << c.shared;
        EXPECT_EQ(RoomChoice::defaultRoom().selects(r, c.shared, rooms), c.defaultRoom) << c.cameraRoom << c.shared;
        EXPECT_EQ(RoomChoice::shared().selects(r, c.shared, rooms), c.sharedRoom) << c.cameraRoom << c.shared;
        // The id 100001 resolves to Living, so a camera in room "Living" is selected. The last
        // row's camera, whose room is literally "100001", is not selected, because the camera's
        // room is compared with the room name.
        EXPECT_EQ(RoomChoice::named(QStringLiteral("100001")).selects(r, c.shared, rooms), c.living) << c.cameraRoom;
        EXPECT_EQ(RoomChoice::named(QStringLiteral("100002")).selects(r, c.shared, rooms), c.kitchen) << c.cameraRoom;
        // "Attic" is not an id in the rooms list, so the id itself is used as the name, and only
        // the camera whose room is "Attic" matches.
        EXPECT_EQ(RoomChoice::named(QStringLiteral("Attic")).selects(r, c.shared, rooms), c.unknownId) << c.cameraRoom;
    }
}
