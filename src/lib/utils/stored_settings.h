#pragma once

#include "utils/setting_value.h"
#include "utils/video_quality.h"

// A picture quality is kept as the number the cameras speak; any other
// value (a text, a number out of range) reads as the default.
template <>
struct SettingTraits<VideoQuality> {
    using Default = VideoQuality;
    static VideoQuality fromDefault(VideoQuality d) { return d; }
    static VideoQuality read(const QJsonValue& v, VideoQuality fallback) {
        if (!v.isDouble()) return fallback;
        for (const VideoQuality q : {VideoQuality::Auto, VideoQuality::SD, VideoQuality::HD})
            if (v.toDouble() == toInt(q)) return q;
        return fallback;
    }
    static QJsonValue toJson(VideoQuality q) { return toInt(q); }
};

// Every setting the program keeps in its settings document (AppInfoStore),
// with its type and default. The groups and keys are those of the files
// users already have: renaming one forgets what they chose.
namespace StoredSettings {

// Stay signed in: the cached account is used at the next start.
inline constexpr SettingValue<bool> kRemember{SettingScope::Program, "settings", "remember", true};
// The grid the user chose: 1 to 3 tiles a side; 0 (or anything outside
// 0..3) is never chosen, the grid follows the number of cameras.
inline constexpr SettingValue<int> kPageMode{SettingScope::Program, "settings", "page_mode", 0};
// The store's address; none stored: the deployment's (valueOr).
inline constexpr SettingValue<QString> kStoreUrl{SettingScope::Program, "settings", "store_url", ""};
// Days between two checks for a newer version.
inline constexpr SettingValue<int> kUpdateDays{SettingScope::Program, "settings", "update_days", 1};
// The figures over every playing tile (frame rate, age, bit rate, stream).
inline constexpr SettingValue<bool> kHealthOverlay{SettingScope::Program, "settings", "health_overlay", false};

// The last check for a newer version: when (ISO date), what it found, the
// download address and how the user is told.
inline constexpr SettingValue<QString> kUpdateCheckTime{SettingScope::Program, "updater", "check_time", ""};
inline constexpr SettingValue<QString> kUpdateVersion{SettingScope::Program, "updater", "version", ""};
inline constexpr SettingValue<QString> kUpdateUrl{SettingScope::Program, "updater", "url", ""};
inline constexpr SettingValue<int> kUpdatePolicy{SettingScope::Program, "updater", "update_policy", 1};

// The installation's id in statistics events (VyStat): random, made once.
inline constexpr SettingValue<QString> kStatsDeviceId{SettingScope::Program, "statistics", "device_id", ""};

// A user's room choice (see RoomChoice) and, for a named room, its id.
inline constexpr SettingValue<QString> kRoomType{SettingScope::User, "user_", "room_type", "all"};
inline constexpr SettingValue<QString> kRoomName{SettingScope::User, "user_", "room_name", ""};
// A user's sharing of the cameras over RTSP: on or off, and for the local
// network (all addresses) rather than this computer only.
inline constexpr SettingValue<bool> kShareOn{SettingScope::User, "user_", "share_rtsp", false};
inline constexpr SettingValue<bool> kShareNetwork{SettingScope::User, "user_", "share_network", false};
// The layouts the user saved by name, as one JSON text (see SavedLayouts).
inline constexpr SettingValue<QString> kSavedLayouts{SettingScope::User, "user_", "saved_layouts", ""};

// A camera's picture quality: 0 Auto, 1 SD, 2 HD.
inline constexpr SettingValue<VideoQuality> kQuality{SettingScope::Camera, "", "quality", VideoQuality::HD};

}  // namespace StoredSettings
