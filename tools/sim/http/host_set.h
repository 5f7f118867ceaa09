#pragma once

#include <QString>
#include <QStringList>

namespace sim {

// Host names and host patterns: "cdn.vevodu.test" matches itself,
// "*.api.io.vevodu.test" matches one more label in front of its parent (as a
// TLS wildcard does) and "*" matches every host. Comparison ignores case.
class HostSet {
public:
    HostSet() = default;
    HostSet(std::initializer_list<QString> patterns);
    explicit HostSet(const QStringList& patterns);

    void add(const QString& pattern);
    bool contains(const QString& host) const;
    bool isEmpty() const { return patterns_.isEmpty(); }
    const QStringList& patterns() const { return patterns_; }

    static bool matches(const QString& pattern, const QString& host);

private:
    QStringList patterns_;
};

}  // namespace sim
