#pragma once

// The failure kinds that records, parsers and services raise. Each is a std::exception carrying its message;
// callers that show or log a failure use what() (UTF-8).

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace korvel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    explicit Error(const char* message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A value of the wrong JSON type, or a cast that cannot hold.
class TypeError : public Error {
    using Error::Error;
};

// An argument outside what the operation accepts; carries the argument's name and the rejected value when known.
class InvalidArgument : public Error {
public:
    using Error::Error;
    InvalidArgument(const QString& message, const QString& name, const QString& value)
        : Error(message), _name(name), _value(value)
    {
    }
    const QString& name() const { return _name; }
    const QString& value() const { return _value; }

private:
    QString _name;
    QString _value;
};

// An argument that is well-formed but refused by the operation's rules (for example a clock that went back).
class ArgumentError : public Error {
    using Error::Error;
};

// An operation called in a state that does not allow it.
class StateError : public Error {
    using Error::Error;
};

// Text that does not have the expected format.
class FormatError : public Error {
    using Error::Error;
};

// An operation the value does not support (for example changing a read-only collection).
class UnsupportedError : public Error {
    using Error::Error;
};

// A case that has no implementation (for example an unknown group type name).
class UnimplementedError : public Error {
    using Error::Error;
};

// A failure's text as the user sees it: every "Exception: " in it taken out, wherever it stands.
inline QString withoutExceptionWord(QString text)
{
    text.remove(QStringLiteral("Exception: "));
    return text;
}

// The message of a captured exception; empty when there is none.
inline QString errorText(const std::exception_ptr& error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace korvel
