#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// One bubble of the first-run guide as its manifest describes it.
struct GuideRecord {
    int id = 0;
    QRect geometry;
    QString title;
    QString titleStyle;
    QString content;
    QString contentStyle;
    QString background;  // "r,g,b"
    int placement = 0;
    QString placementTarget;
    QPoint targetOffset;
    int closePolicy = 0;
};

// The guide manifest ({"guides": [...]}) read into its records. Only Qt
// Core, so the parser can be driven on its own with any bytes.
struct GuideManifest {
    // False when the document is empty or not JSON; a document without
    // guides gives no records.
    static bool parse(const QByteArray& bytes, QList<GuideRecord>* records);
};
