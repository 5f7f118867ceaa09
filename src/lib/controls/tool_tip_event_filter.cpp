/*
 * Watches a single widget. On Enter it creates the tip if needed, sets its title and content keys
 * and shows it beside the widget. On Leave or Hide it hides the tip. Events are never consumed.
 */
#include "controls/tool_tip_event_filter.h"

#include "controls/ulo_tool_tip.h"

#include <QEvent>
#include <QWidget>

namespace tooltips {

ToolTipEventFilter::ToolTipEventFilter(QWidget* widget, const char* titleKey, const char* contentKey)
    : QObject(widget), widget_(widget), titleKey_(titleKey), contentKey_(contentKey) {
    widget->installEventFilter(this);
}

ToolTipEventFilter::~ToolTipEventFilter() {
    // The tip is made without a parent, so only this deletes it; the QPointer gives null if it is
    // already gone.
    delete tip_.data();
}

bool ToolTipEventFilter::isShowing() const {
    return tip_ && tip_->isVisible();
}

bool ToolTipEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    if (event->type() == QEvent::Enter) {
        if (!tip_) tip_ = new ULOToolTip();
        tip_->setTitle(QLatin1String(titleKey_));
        tip_->setContent(QLatin1String(contentKey_));
        tip_->showNear(widget_);
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
        if (tip_) tip_->hide();
    }
    return false;
}

}  // namespace tooltips
