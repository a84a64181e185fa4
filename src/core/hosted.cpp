/*
 * Maps a server name carrying a configured marker to a real server and possibly a book.
 * ResolveHostedServer picks a marker and endpoint pair from ConfigServer.ini, loads the directory
 * document through fetch, takes the directory server's address and database from it, then queries
 * that database's JBUser by DnsName for an IP or a database name. Names without a marker pass
 * through unchanged and return true.
 */
#include "core/hosted.h"

#include "platform/connection.h"
#include "platform/inifile.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <memory>

namespace vorta {

// The directory decides which server receives the operator's password, so it is read over
// https (or from a local file the administrator placed), never plain http.
static QByteArray fetch(const QUrl &url, QString *error)
{
    // Reads stop at 64 KiB, from a file or a reply alike; a longer document is cut off at that
    // size.
    constexpr qint64 limit = 64 * 1024; // a directory document is a few lines
    if (url.isLocalFile()) {
        QFile f(url.toLocalFile());
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return {};
        }
        return f.read(limit);
    }
    // The request runs with an event loop of its own on a thread of its own: a nested loop
    // on the caller's thread would let its windows act in the middle of a login.
    QByteArray body;
    // The lambda writes body and *error by reference; wait() below keeps the caller blocked until
    // the thread ends, so both stay valid.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setTransferTimeout(15000);
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished would never reach the loop's quit, so the loop only
        // runs while it is still pending.
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError)
            *error = reply->errorString();
        else
            body = reply->read(limit);
    }));
    worker->start();
    worker->wait();
    return body;
}

bool ResolveHostedServer(const ServerProfile &profile, const QString &database,
                         HostedTarget *target, QString *error)
{
    QString ignored;
    // With no error pointer, messages go to a local string, so the code below can always write
    // through why.
    QString &why = error ? *error : ignored;
    // These defaults pass the profile's name and the caller's database through unchanged, which is
    // the result when no marker matches.
    target->serverName = profile.serverName;
    target->database = database;
    target->hostedDbName.clear();

    const QString config = profile.home + QStringLiteral("/ConfigServer.ini");
    const QString name = profile.serverName.trimmed();
    QString endpoint, element, marker;
    // The loop ends at the first pair that matches, and pairs with either setting empty are
    // skipped. A name ending in the marker uses the directory's ip2 address and drops the marker
    // for the look-up, e.g. marker "-h" and name "acme-h" look up "acme"; a name starting with it
    // uses ip and looks up the whole name.
    for (int i = 1; i <= 2 && endpoint.isEmpty(); ++i) {
        const QString m
            = ReadIniString(config, QStringLiteral("Hosted"), QStringLiteral("Marker%1").arg(i));
        const QString e
            = ReadIniString(config, QStringLiteral("Hosted"), QStringLiteral("Endpoint%1").arg(i));
        if (m.isEmpty() || e.isEmpty())
            continue;
        if (name.endsWith(m, Qt::CaseInsensitive)) {
            endpoint = e;
            element = QStringLiteral("ip2");
            marker = m;
        } else if (name.startsWith(m, Qt::CaseInsensitive)) {
            endpoint = e;
            element = QStringLiteral("ip");
        }
    }
    if (endpoint.isEmpty())
        return true;

    const QUrl url(endpoint);
    // Anything but an https or file URL is refused before any request is made.
    if (url.scheme() != QLatin1String("https") && !url.isLocalFile()) {
        why = QStringLiteral("The hosted-server directory must be reached over https:// (the "
                             "settings name %1)")
                  .arg(endpoint);
        return false;
    }
    const QByteArray xml = fetch(url, &why);
    if (xml.isEmpty()) {
        why = QStringLiteral("The hosted-server directory cannot be read: ") + why;
        return false;
    }
    QDomDocument doc;
    if (!doc.setContent(xml)) {
        why = QStringLiteral("The hosted-server directory sent no valid document");
        return false;
    }
    const QDomElement root = doc.documentElement();
    const QString address = root.firstChildElement(element).text().trimmed();
    const QString directoryDb = root.firstChildElement(QStringLiteral("dbname")).text().trimmed();
    if (address.isEmpty() || directoryDb.isEmpty()) {
        why = QStringLiteral("The hosted-server directory names no server");
        return false;
    }
    // marker is only set in the suffix case, so the prefix case looks up the full trimmed name.
    const QString lookup = marker.isEmpty() ? name : name.left(name.size() - marker.size());

    ServerProfile directory = profile;
    directory.serverName = address;
    try {
        Connection c(QStringLiteral("HostedDirectory"));
        c.open(directory, directoryDb, true);
        Query q = c.exec(QStringLiteral("Select IP, DBName From JBUser Where DnsName=:name"),
                         {{QStringLiteral("name"), lookup}});
        if (!q.next()) {
            why = QStringLiteral("The hosted name \"%1\" is not known").arg(lookup);
            return false;
        }
        const QString ip = q.value(0).toString().trimmed();
        const QString db = q.value(1).toString().trimmed();
        // A database named by the directory wins and the book is opened on the directory's own
        // server; otherwise a listed IP replaces the server name and the caller's database stays.
        // With both empty the name passes through unchanged.
        if (!db.isEmpty()) {
            target->serverName = address;
            target->database = db;
            target->hostedDbName = db;
        } else if (!ip.isEmpty()) {
            target->serverName = ip;
        }
        return true;
    } catch (const DbError &e) {
        why = e.message();
        return false;
    }
}

} // namespace vorta
