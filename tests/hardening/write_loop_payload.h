#pragma once

#include <QString>

// A 64 KiB text that differs for every round: a file cut short or mixed from
// two rounds never carries the payload of the round it names.
inline QString writeLoopPayload(qint64 round) {
    QString text;
    text.reserve(65536);
    quint32 x = quint32(round) * 2654435761u + 1u;
    while (text.size() < 65536) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text += QLatin1Char(char('a' + x % 26));
    }
    return text;
}
