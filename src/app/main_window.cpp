/*
 * Keeps the process-wide window pointer in a QPointer, so instance() gives null once that window
 * is destroyed, and builds the view, forwarding its init-completed signal before putting it into
 * Initializing.
 */
#include "app/main_window.h"

#include "app/main_window_ui.h"

#include <QPointer>

namespace {
QPointer<MainWindow> g_mainWindow;
}

MainWindow* MainWindow::instance() {
    return g_mainWindow.data();
}
void MainWindow::setInstance(MainWindow* window) {
    g_mainWindow = window;
}

MainWindow::MainWindow(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    ui = new MainWindowUI(this);
    connect(ui, &MainWindowUI::singalInitCompleted, this, &MainWindow::signalInitCompleted);
    init();
}

MainWindow::~MainWindow() = default;

void MainWindow::init() {
    ui->setStatus(MainWindowUI::Initializing);
}
