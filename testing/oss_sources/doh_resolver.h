#pragma once

// A stand-in DNS-over-HTTPS resolver speaking the JSON form: GET <path>?name=<name>&type=TXT answers
// {"Status": 0, "Answer": [{"name", "type": 16, "TTL", "data"}]} for a name it knows and Status 3 (no such name)
// for any other. Each record's data holds its character-strings quoted and separated by a blank, as resolvers show
// them.

#include "http_server/http_server.h"

#include <QStringList>

namespace korvel::standin {

class DohResolver : public HttpServer {
    Q_OBJECT

public:
    // path: "/resolve" or "/dns-query".
    explicit DohResolver(const QString& path, Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The address the client is given.
    QString endpoint() const { return url(_path); }
    // The TXT records of a name, each a list of character-strings; the reply comes after delayMs.
    void setTxt(const QString& name, const QList<QStringList>& records, qint64 delayMs = 0);
    // A reply of its own for a name (a DNS failure status, other record types, an HTTP error).
    void setReply(const QString& name, HttpReply reply);
    // The queries received, by their decoded name.
    QStringList queriedNames() const;

    // A payload cut into character-strings of at most 255 bytes.
    static QStringList characterStrings(const QByteArray& payload);
    // The JSON answer of TXT records.
    static Json txtAnswer(const QString& name, const QList<QStringList>& records);

private:
    QString _path;
    std::map<QString, HttpReply> _replies;
};

} // namespace korvel::standin
