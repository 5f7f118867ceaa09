#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A layout the user saved by name: a grid shape (GridGeometry::GridShape's
// value) and the camera (device id) in each of its cells, an empty id for
// an empty cell.
struct SavedLayout {
    QString name;
    int shape = 1;
    QStringList cells;
};

// The saved layouts of one account, kept in its settings as one JSON text.
// A stored text of another format, or broken, reads as no layouts (with a
// log line); it is replaced at the next change. GUI thread only.
class SavedLayouts {
public:
    // The text as stored: {"version":1,"layouts":[{"name","shape","cells"}]};
    // ok is false (and the list empty) when it is not such a text.
    static QList<SavedLayout> parse(const QString& text, bool* ok = nullptr);
    static QString serialize(const QList<SavedLayout>& layouts);

    // Loads the account's layouts.
    explicit SavedLayouts(const QString& userId);

    const QList<SavedLayout>& all() const { return layouts_; }
    // The layout of that name; null when there is none.
    const SavedLayout* find(const QString& name) const;
    // Saves a layout, over one of the same name; false for an empty name.
    bool save(const SavedLayout& layout);
    // False when there is no layout named from, or to is empty or taken.
    bool rename(const QString& from, const QString& to);
    bool remove(const QString& name);

private:
    int indexOf(const QString& name) const;
    void store() const;

    QString userId_;
    QList<SavedLayout> layouts_;
};
