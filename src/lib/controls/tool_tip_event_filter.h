#pragma once

#include <QObject>
#include <QPointer>

#include "controls/ulo_tool_tip.h"
class QWidget;

namespace tooltips {

// Shows a title-and-body tip beside a widget while the pointer is over it.
// Title and content are translation keys; the tip translates them.
class ToolTipEventFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on widget (and is owned by it).
    ToolTipEventFilter(QWidget* widget, const char* titleKey, const char* contentKey);
    ~ToolTipEventFilter() override;

    ULOToolTip* tip() const { return tip_; }
    bool isShowing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_ = nullptr;
    const char* titleKey_;
    const char* contentKey_;
    QPointer<ULOToolTip> tip_;
};

}  // namespace tooltips
