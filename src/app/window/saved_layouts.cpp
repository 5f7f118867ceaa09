/*
 * Reads and writes one account's named grid layouts as a compact JSON text in that account's
 * stored settings. The constructor parses the stored text once; save, rename and remove change the
 * list in memory and, on success, write the whole list back through store. parse rejects the whole
 * text rather than single entries, so one broken entry drops every layout.
 */
#include "app/window/saved_layouts.h"

#include "app/window/grid_geometry.h"
#include "utils/stored_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kFormat = 1;
}

QList<SavedLayout> SavedLayouts::parse(const QString& text, bool* ok) {
    if (ok) *ok = true;
    // An empty stored text is a valid empty list, so an account with nothing saved logs no
    // warning.
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject root = doc.object();
    QList<SavedLayout> layouts;
    // A wrong version or a missing array marks the text bad, yet the loop below still runs; its
    // result is thrown away at the end.
    bool good = doc.isObject() && root.value(QStringLiteral("version")).toInt() == kFormat &&
                root.value(QStringLiteral("layouts")).isArray();
    for (const QJsonValue& v : root.value(QStringLiteral("layouts")).toArray()) {
        const QJsonObject o = v.toObject();
        SavedLayout l;
        l.name = o.value(QStringLiteral("name")).toString();
        l.shape = o.value(QStringLiteral("shape")).toInt();
        const QJsonValue cells = o.value(QStringLiteral("cells"));
        // Bad when the entry is not an object, has no name, has a shape that shapeOf does not map
        // back to the same value, or has no cells array; the first bad entry ends the loop.
        if (!v.isObject() || l.name.isEmpty() || int(GridGeometry::shapeOf(l.shape)) != l.shape || !cells.isArray()) {
            good = false;
            break;
        }
        for (const QJsonValue& c : cells.toArray()) l.cells << c.toString();
        // Never more cells than the shape has; missing ones are empty.
        const int n = GridGeometry::cellCount(GridGeometry::shapeOf(l.shape));
        // E.g. a shape whose cellCount is 4 with six stored ids keeps the first four; with two
        // ids, two empty ones are appended.
        l.cells = l.cells.mid(0, n);
        while (l.cells.size() < n) l.cells << QString();
        layouts << l;
    }
    if (!good) {
        if (ok) *ok = false;
        return {};
    }
    return layouts;
}

QString SavedLayouts::serialize(const QList<SavedLayout>& layouts) {
    QJsonArray list;
    for (const SavedLayout& l : layouts)
        list.append(QJsonObject{{QStringLiteral("name"), l.name},
                                {QStringLiteral("shape"), l.shape},
                                {QStringLiteral("cells"), QJsonArray::fromStringList(l.cells)}});
    const QJsonObject root{{QStringLiteral("version"), kFormat}, {QStringLiteral("layouts"), list}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

SavedLayouts::SavedLayouts(const QString& userId) : userId_(userId) {
    bool ok = true;
    // A bad text leaves the list empty; the stored text stays as it is until a successful save,
    // rename or remove overwrites it.
    layouts_ = parse(StoredSettings::kSavedLayouts.value(userId_), &ok);
    if (!ok) qWarning("saved layouts: the stored text is not readable, no layouts");
}

int SavedLayouts::indexOf(const QString& name) const {
    for (int i = 0; i < layouts_.size(); ++i)
        if (layouts_.at(i).name == name) return i;
    return -1;
}

const SavedLayout* SavedLayouts::find(const QString& name) const {
    const int i = indexOf(name);
    // The pointer points into layouts_ and is only good until the list next changes.
    return i < 0 ? nullptr : &layouts_.at(i);
}

bool SavedLayouts::save(const SavedLayout& layout) {
    // A name of only spaces is refused, but names are kept untrimmed, so " a" and "a" are two
    // layouts.
    if (layout.name.trimmed().isEmpty()) return false;
    const int i = indexOf(layout.name);
    if (i < 0)
        layouts_ << layout;
    else
        layouts_[i] = layout;
    store();
    return true;
}

bool SavedLayouts::rename(const QString& from, const QString& to) {
    const int i = indexOf(from);
    // Renaming a layout to its own name fails, since indexOf(to) finds the layout itself.
    if (i < 0 || to.trimmed().isEmpty() || indexOf(to) >= 0) return false;
    layouts_[i].name = to;
    store();
    return true;
}

bool SavedLayouts::remove(const QString& name) {
    const int i = indexOf(name);
    if (i < 0) return false;
    layouts_.removeAt(i);
    store();
    return true;
}

// Writes the full list every time, under this account's id.
void SavedLayouts::store() const {
    StoredSettings::kSavedLayouts.setValue(serialize(layouts_), userId_);
}
