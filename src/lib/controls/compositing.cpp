#include "controls/compositing.h"

#include <QGuiApplication>
#include <QWidget>
#include <QX11Info>

#include <atomic>

namespace Compositing {
namespace {

std::atomic<Answer> forced{Answer::Detect};

}  // namespace

bool translucencyAvailable() {
    switch (forced.load()) {
        case Answer::Translucent: return true;
        case Answer::Opaque: return false;
        case Answer::Detect: break;
    }
    // The xcb platform tracks the owner of the screen's _NET_WM_CM_S<n>
    // selection, so asking costs no round trip to the X server.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return QX11Info::isCompositingManagerRunning();
    return true;
}

void forceForTest(Answer answer) {
    forced.store(answer);
}

bool applyTo(QWidget* popup) {
    const bool translucent = translucencyAvailable();
    popup->setAttribute(Qt::WA_TranslucentBackground, translucent);
    return translucent;
}

}  // namespace Compositing
