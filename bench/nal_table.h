#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <utility>
#include <vector>

// The NAL units of an access unit as the benchmarks' cipher needs them:
// offset of each header byte and its length.
inline std::vector<std::pair<quint32, quint32>> nalTable(const QByteArray& unit) {
    std::vector<std::pair<quint32, quint32>> nals;
    const auto* b = reinterpret_cast<const uint8_t*>(unit.constData());
    const int n = unit.size();
    for (int i = 0; i + 3 <= n; ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            if (!nals.empty()) nals.back().second = quint32(i - int(nals.back().first));
            nals.emplace_back(quint32(i + 3), 0);
            i += 2;
        }
    if (!nals.empty()) nals.back().second = quint32(n - int(nals.back().first));
    return nals;
}
