/*
 * A set of lower-cased host patterns with duplicates dropped, tested in order by matches(). "*"
 * matches any host, and "*.parent" matches a host with exactly one extra label before parent. Any
 * other pattern matches only the same name, ignoring case.
 */
#include "sim/http/host_set.h"

namespace sim {

HostSet::HostSet(std::initializer_list<QString> patterns) {
    for (const QString& p : patterns) add(p);
}

HostSet::HostSet(const QStringList& patterns) {
    for (const QString& p : patterns) add(p);
}

void HostSet::add(const QString& pattern) {
    const QString p = pattern.toLower();
    if (!patterns_.contains(p)) patterns_.append(p);
}

bool HostSet::contains(const QString& host) const {
    for (const QString& p : patterns_)
        if (matches(p, host)) return true;
    return false;
}

bool HostSet::matches(const QString& pattern, const QString& host) {
    if (pattern == QLatin1String("*")) return true;
    if (pattern.startsWith(QLatin1String("*."))) {
        const QString parent = pattern.mid(1);  // ".api.io.vevodu.test"
        // E.g. "*.a.test" matches "x.a.test" but neither "a.test" nor "y.x.a.test".
        if (host.size() <= parent.size() || !host.endsWith(parent, Qt::CaseInsensitive)) return false;
        const QString label = host.left(host.size() - parent.size());
        return !label.contains(QLatin1Char('.'));
    }
    return pattern.compare(host, Qt::CaseInsensitive) == 0;
}

}  // namespace sim
