#include "connectiontarget.h"

#include "errors.h"

#include <QUrl>
#include <QUrlQuery>

namespace dbengine {

namespace {

[[noreturn]] void malformed(const QString& why) {
    throw DatabaseError(QStringLiteral("Malformed database URL: %1").arg(why));
}

QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

int portNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        malformed(QStringLiteral("invalid port \"%1\"").arg(text));
    return port;
}

ConnectionTarget sqliteSpec(const QString& rest) {
    ConnectionTarget location;
    location.engine = Engine::SQLite;
    location.folder = rest.startsWith(QStringLiteral("//")) ? rest.mid(2) : rest;
    if (location.folder.isEmpty())
        malformed(QStringLiteral("no folder given"));
    return location;
}

void readAuthority(ConnectionTarget& location, const QString& authority) {
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(u':');
        location.userName = decoded(colon < 0 ? userInfo : userInfo.left(colon));
        if (colon >= 0)
            location.password = decoded(userInfo.mid(colon + 1));
    }
    const QString hostPort = authority.mid(at + 1);
    qsizetype colon = hostPort.lastIndexOf(u':');
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            malformed(QStringLiteral("unterminated IPv6 address"));
        location.host = hostPort.mid(1, close - 1);
        colon = hostPort.indexOf(u':', close);
    } else {
        location.host = decoded(colon < 0 ? hostPort : hostPort.left(colon));
    }
    if (colon >= 0)
        location.port = portNumber(hostPort.mid(colon + 1));
}

void readQuery(ConnectionTarget& location, const QString& query) {
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = decoded(item.left(equals)).toLower();
        const QString value = equals < 0 ? QString() : decoded(item.mid(equals + 1));
        if (key == u"host")
            location.host = value;
        else if (key == u"port")
            location.port = portNumber(value);
        else if (key == u"user")
            location.userName = value;
        else if (key == u"password")
            location.password = value;
        else if (key == u"dbname")
            location.databaseName = value;
        else
            malformed(QStringLiteral("unsupported parameter \"%1\"").arg(key));
    }
}

ConnectionTarget postgresSpec(const QString& rest) {
    ConnectionTarget location;
    location.engine = Engine::PostgreSQL;
    const qsizetype question = rest.indexOf(u'?');
    const QString beforeQuery = question < 0 ? rest : rest.left(question);
    const qsizetype slash = beforeQuery.indexOf(u'/');
    readAuthority(location, slash < 0 ? beforeQuery : beforeQuery.left(slash));
    if (slash >= 0)
        location.databaseName = decoded(beforeQuery.mid(slash + 1));
    if (question >= 0)
        readQuery(location, rest.mid(question + 1));
    if (location.databaseName.isEmpty())
        malformed(QStringLiteral("no database name"));
    return location;
}

QString encoded(const QString& text) {
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

} // namespace

ConnectionTarget ConnectionTarget::fromUrl(const QString& url) {
    const QString text = url.trimmed();
    if (text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive))
        return sqliteSpec(text.mid(7));
    for (const QString& scheme : {QStringLiteral("postgresql://"), QStringLiteral("postgres://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return postgresSpec(text.mid(scheme.size()));
    }
    malformed(QStringLiteral("expected sqlite:FOLDER or postgresql://..."));
}

ConnectionTarget ConnectionTarget::fromServerName(const QString& server, const QString& user,
                                                  const QString& password) {
    const QString text = server.trimmed();
    const bool url = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ||
                     text.contains(QStringLiteral("://"));
    ConnectionTarget location = url ? fromUrl(text) : postgresSpec(text);
    if (location.engine == Engine::PostgreSQL) {
        if (location.userName.isEmpty())
            location.userName = user;
        if (location.password.isEmpty())
            location.password = password;
    }
    return location;
}

QString ConnectionTarget::redactedUrl() const {
    if (engine == Engine::SQLite)
        return QStringLiteral("sqlite:") + folder;
    QString url = QStringLiteral("postgresql://");
    if (!userName.isEmpty())
        url += encoded(userName) + (password.isEmpty() ? QString() : QStringLiteral(":***")) + u'@';
    const bool socketFolder = host.startsWith(u'/');
    if (!socketFolder)
        url += host.contains(u':') ? u'[' + host + u']' : encoded(host);
    url += u':' + QString::number(port) + u'/' + encoded(databaseName);
    if (socketFolder)
        url += QStringLiteral("?host=") + encoded(host);
    return url;
}

} // namespace dbengine
