/*
 * Turns a typed database address into a ConnectionTarget, and back into text for messages. fromUrl
 * picks the engine by the scheme and passes the rest to sqliteSpec or postgresSpec; a PostgreSQL
 * address is read as authority, then path, then query, so a later part overwrites an earlier one.
 * Pieces are cut apart first and percent-decoded afterwards, which keeps an encoded separator
 * inside its value. redactedUrl rebuilds the address from the fields, while redactedText works on
 * the raw text, which may not parse at all.
 */
#include "connectiontarget.h"

#include "errors.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace dbengine {

namespace {

[[noreturn]] void malformed(const QString& why) {
    throw DatabaseError(QStringLiteral("Malformed database URL: %1").arg(why));
}

QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

const QString passwordMask = QStringLiteral("***");

// Accepts 1 to 65535. "70000" is refused with the number in the message, "s3cret" and an empty
// text without it.
int portNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (ok && port > 0 && port <= 65535)
        return port;
    // What stands where the port should be may be a password that lost its "@": only digits are
    // shown.
    const bool digits =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    malformed(digits ? QStringLiteral("invalid port %1").arg(shownValue(text))
                     : QStringLiteral("the port is not a number"));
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
    // The last "@" ends the user part and the first ":" in it ends the user name: "ana:a@b:c@srv"
    // gives user "ana", password "a@b:c" and host "srv". Without an "@", at is -1 and mid(0) below
    // takes the whole text as host and port.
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
        // The search starts at the bracket, past the colons of the address itself: "[::1]:5433"
        // gives host "::1" and port 5433.
        colon = hostPort.indexOf(u':', close);
    } else {
        location.host = decoded(colon < 0 ? hostPort : hostPort.left(colon));
    }
    // No colon keeps the default port; a colon with nothing after it is refused by portNumber.
    if (colon >= 0)
        location.port = portNumber(hostPort.mid(colon + 1));
}

void readQuery(ConnectionTarget& location, const QString& query) {
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        // An item without "=" has equals at -1, and left(-1) returns the whole item: a bare "user"
        // is a key with an empty value.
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
            malformed(QStringLiteral("unsupported parameter \"%1\"").arg(shownValue(key)));
    }
}

ConnectionTarget postgresSpec(const QString& rest) {
    ConnectionTarget location;
    location.engine = Engine::PostgreSQL;
    // The query is cut off before the slash is looked for, because a value such as "host=/tmp/pg"
    // holds slashes of its own.
    const qsizetype question = rest.indexOf(u'?');
    const QString beforeQuery = question < 0 ? rest : rest.left(question);
    const qsizetype slash = beforeQuery.indexOf(u'/');
    readAuthority(location, slash < 0 ? beforeQuery : beforeQuery.left(slash));
    if (slash >= 0)
        location.databaseName = decoded(beforeQuery.mid(slash + 1));
    if (question >= 0)
        readQuery(location, rest.mid(question + 1));
    // Checked last, since the name may come from the path or from a dbname item in the query.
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
    // Text with "://" goes to fromUrl even when its scheme is unknown, so it is refused there
    // instead of being read as a host name.
    const bool url = text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive) ||
                     text.contains(QStringLiteral("://"));
    ConnectionTarget location = url ? fromUrl(text) : postgresSpec(text);
    if (location.engine == Engine::PostgreSQL) {
        // User and password are filled in separately: an address that names just a user still
        // takes the given password. An SQLite target ignores both.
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
    // The mask has a fixed length, so it does not tell how long the password is. With no user name
    // the password is left out altogether.
    if (!userName.isEmpty())
        url += encoded(userName) + (password.isEmpty() ? QString() : u':' + passwordMask) + u'@';
    const bool socketFolder = host.startsWith(u'/');
    if (!socketFolder)
        url += host.contains(u':') ? u'[' + host + u']' : encoded(host);
    url += u':' + QString::number(port) + u'/' + encoded(databaseName);
    if (socketFolder)
        url += QStringLiteral("?host=") + encoded(host);
    return url;
}

namespace {

// TEXT with the value of every "?NAME=VALUE" or "&NAME=VALUE" item after FROM whose name reads
// "password" (percent-encoded or not, in any case) masked.
QString withPasswordItemsMasked(const QString& text, qsizetype from) {
    QString result = text.left(from);
    qsizetype itemStart = from;
    // Runs one step past the last character so that the final item is flushed too. Each item keeps
    // its leading separator: "srv/erp?user=ana&port=1" is handled as "srv/erp", "?user=ana" and
    // "&port=1".
    for (qsizetype i = from; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'?' && text[i] != u'&')
            continue;
        QString item = text.mid(itemStart, i - itemStart);
        const qsizetype equals = item.indexOf(u'=');
        // The name starts after the separator, at 1, and is decoded because readQuery decodes it
        // too: "p%61ssword" is the same key.
        if (itemStart > from && equals > 0 &&
            decoded(item.mid(1, equals - 1)).trimmed().compare(u"password", Qt::CaseInsensitive) == 0)
            item = item.left(equals + 1) + passwordMask;
        result += item;
        itemStart = i;
    }
    return result;
}

} // namespace

QString ConnectionTarget::redactedText(const QString& url) {
    QString text = url;
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    // sqlite:FOLDER holds no password; a folder may well contain ":" and "@".
    if (schemeEnd < 0 && text.trimmed().startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive))
        return text;
    // Without "://" nothing tells a user, a password and a host apart: all after the scheme goes.
    if (schemeEnd < 0) {
        // "erp:ana:x" becomes "erp:***"; a text without a colon is returned as it is.
        const qsizetype colon = text.indexOf(u':');
        return colon < 0 ? text : text.left(colon + 1) + passwordMask;
    }
    const qsizetype start = schemeEnd + 3;
    // The password items of a query go first: their values may hold "@", which must not be taken
    // for the end of a user part.
    text = withPasswordItemsMasked(text, start);
    // USER:PASSWORD@: everything from the first ":" after the scheme to the last "@" is masked, so
    // that a password holding "/", "?", "@" or ":" never shows, whatever else is wrong.
    const qsizetype at = text.lastIndexOf(u'@');
    // start still fits after the masking above, which leaves the text before it untouched; the two
    // positions are looked up only now because the masking can move them.
    const qsizetype colon = text.indexOf(u':', start);
    if (at > start && colon >= 0 && colon < at) {
        text.replace(colon + 1, at - colon - 1, passwordMask);
    } else if (at < start) {
        // USER:PASSWORD without its "@" reads as HOST:PORT: a port that is not a number is masked.
        const qsizetype authorityEnd = text.indexOf(QRegularExpression(QStringLiteral("[/?]")), start);
        const QString authority = text.mid(start, authorityEnd < 0 ? -1 : authorityEnd - start);
        const qsizetype portColon = authority.lastIndexOf(u':');
        const QString port = authority.mid(portColon + 1);
        const bool number = std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
        if (portColon >= 0 && !number && !port.endsWith(u']'))
            text.replace(start + portColon + 1, port.size(), passwordMask);
    }
    return text;
}

} // namespace dbengine
