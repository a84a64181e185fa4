#pragma once

#include "platform/serverprofile.h"

namespace vorta {

// Hosted servers: a server name carrying one of two configured markers is looked up in a
// directory, which maps it to the real server address and, where it fixes one, the book's
// database. The operator's own login and password are used throughout; the directory
// hands out no credentials.
//
// ConfigServer.ini, section [Hosted]: Marker1, Endpoint1, Marker2, Endpoint2. An endpoint
// is a URL (http, https or file) of a small XML document whose top element holds the
// directory's address ("ip" or "ip2") and database ("dbname"). No marker configured: no
// look-up.
struct HostedTarget
{
    QString serverName; // the address to connect to
    QString database; // the database to open (the hosted book when the directory fixes one)
    QString hostedDbName; // empty unless the directory fixed the book
};

// Resolves profile.serverName for database; returns the name unchanged when it carries no
// marker. False with *error when a marked name could not be resolved.
bool ResolveHostedServer(const ServerProfile &profile, const QString &database,
                         HostedTarget *target, QString *error = nullptr);

} // namespace vorta
