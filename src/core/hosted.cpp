#include "core/hosted.h"

#include "platform/connection.h"
#include "platform/inifile.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace vorta {

static QByteArray fetch(const QString &url, QString *error)
{
    QNetworkAccessManager manager;
    QNetworkRequest request {QUrl(url)};
    request.setTransferTimeout(15000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        *error = reply->errorString();
        return {};
    }
    return reply->read(64 * 1024); // a directory document is a few lines
}

bool ResolveHostedServer(const ServerProfile &profile, const QString &database,
                         HostedTarget *target, QString *error)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    target->serverName = profile.serverName;
    target->database = database;
    target->hostedDbName.clear();

    const QString config = profile.home + QStringLiteral("/ConfigServer.ini");
    const QString name = profile.serverName.trimmed();
    QString endpoint, element, marker;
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

    const QByteArray xml = fetch(endpoint, &why);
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
    const QString lookup = marker.isEmpty() ? name : name.left(name.size() - marker.size());

    ServerProfile directory = profile;
    directory.serverName = address;
    try {
        Connection c(QStringLiteral("HostedDirectory"));
        c.open(directory, directoryDb, true);
        QSqlQuery q = c.exec(QStringLiteral("Select IP, DBName From JBUser Where DnsName=:name"),
                             {{QStringLiteral("name"), lookup}});
        if (!q.next()) {
            why = QStringLiteral("The hosted name \"%1\" is not known").arg(lookup);
            return false;
        }
        const QString ip = q.value(0).toString().trimmed();
        const QString db = q.value(1).toString().trimmed();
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
