#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

// A hover tip with a bold title and a wrapped body, drawn as a dark rounded
// bubble whose arrow points at the widget it explains. It never takes focus
// or the mouse, so showing it cannot steal the hover from that widget.
//
// Title and content may be translation keys of this class's context (such as
// "ULOToolTipZoomTitle"): the tip shows their translation and translates them
// again when the language changes. Texts without a translation show as given.
class ULOToolTip : public QWidget {
    Q_OBJECT
public:
    // Where the bubble stands relative to its target.
    enum class Side { Below, Above };

    struct Placement {
        QRect geometry;  // the bubble's window geometry, in global coordinates
        Side side = Side::Below;
        int arrowX = 0;  // the arrow's tip, in the bubble's coordinates
    };

    explicit ULOToolTip(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setContent(const QString& content);
    QString titleKey() const { return titleKey_; }
    QString contentKey() const { return contentKey_; }
    // The texts as shown (translated).
    QString title() const;
    QString content() const;

    // Shows the bubble beside target (below it, or above it when the screen
    // has no room below), kept inside the target's screen.
    void showNear(QWidget* target);
    // Same for a rectangle in global coordinates within the given screen area.
    void showNear(const QRect& target_global, const QRect& screen_available);
    // Shows the bubble with its arrow's tip at a global position, below it.
    void showAt(const QPoint& global_pos);

    Side side() const { return placement_.side; }

    // The bubble of the given size beside a target rectangle: centred on the
    // target below it; above it when there is no room below and there is room
    // above; shifted sideways to stay inside the screen; the arrow stays over
    // the target's centre as far as the bubble's rounded corners allow.
    static Placement place(const QSize& bubble, const QRect& target, const QRect& screen);

    QSize sizeHint() const override;
    // False when no compositing manager blends the tip: it is then a plain
    // square panel without the arrow.
    bool isBubble() const { return bubble_; }

    static constexpr int kArrowHeight = 7;
    static constexpr int kGap = 4;  // between the target and the arrow's tip

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textArea() const;
    void paintText(QPainter& p);
    void layoutText();

    QString titleKey_;
    QString contentKey_;
    QSize titleSize_;
    QSize contentSize_;
    Placement placement_;
    bool bubble_ = true;
};
