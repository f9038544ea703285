#include "ui/web_engine_context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace korvel::ui {

namespace {

QOpenGLContext* deferred = nullptr;

} // namespace

void deferSharedGlContext()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!deferred && !qt_gl_global_share_context()) {
        // Lives as long as the process, as the one the application would have made.
        deferred = new QOpenGLContext;
        qt_gl_set_global_share_context(deferred);
    }
}

void prepareWebEngine()
{
    if (!deferred || deferred->isValid() || qt_gl_global_share_context() != deferred) {
        return;
    }
    deferred->setScreen(QGuiApplication::primaryScreen());
    // Without GL (the offscreen platform) creation fails and the engine draws in software, as it would at start.
    deferred->create();
}

} // namespace korvel::ui
