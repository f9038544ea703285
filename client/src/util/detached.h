#pragma once

// detached(task, context) lets a started task run on without anybody awaiting it. A failure is logged, naming the
// context; one that comes after the context has gone is expected (the task found its owner gone) and logged at
// debug level only. The task ends with its context by its own guard check after every await (see "Coroutines and
// asynchrony" in DEVELOPING.md): a suspended coroutine cannot be stopped from outside, since whatever it waits on
// still holds its handle.

#include "async/lifetime.h"
#include "base/errors.h"
#include "util/common_print.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <utility>

namespace korvel {

namespace detail {

void logDetachedFailure(const QString& context, bool contextAlive, const std::exception_ptr& error);

template <class T, class Alive>
QCoro::Task<> runDetached(QCoro::Task<T> task, Alive alive, QString context)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        logDetachedFailure(context, static_cast<bool>(alive), error);
    }
}

} // namespace detail

template <class T>
void detached(QCoro::Task<T> task, const QObject* context)
{
    const QString name = QString::fromLatin1(context->metaObject()->className());
    detail::runDetached(std::move(task), QPointer<const QObject>(context), name);
}

// For an owner that is no QObject: its lifetime's watch and a name for the log.
template <class T>
void detached(QCoro::Task<T> task, LifetimeWatch context, const char* name)
{
    detail::runDetached(std::move(task), std::move(context), QString::fromLatin1(name));
}

} // namespace korvel
