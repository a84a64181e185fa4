#pragma once

#include "platform/serverprofile.h"

#include <QStringList>
#include <QTextStream>

namespace vorta {
class Connection;
struct Session;
} // namespace vorta

namespace vorta::cli {

// Exit codes of every command.
enum Exit { Done = 0, Refused = 1, Usage = 2 };

struct Options
{
    QString home;
    QString server;
    bool serverGiven = false;
    QString pgUser;
    QString db;
    QString user;
    QString out;
    QString name;
    QString mode;
    QString data;
    QString header;
    QString kind;
    bool audit = false;
    QString dir;
    QString keep;
    QString file;
    QString key;
    bool closeOthers = false;
    QString target;
    QString sheet;
    QString encoding; // of a text table
    QStringList maps; // SRC=DEST, in order
    bool dryRun = false;
    bool allOrNothing = false;
    QStringList vars; // NAME=VALUE, in order
    QStringList positional; // after the command name
};

// The profile the common options describe: ConfigServer.ini of the home folder, then the
// options on top.
ServerProfile profileFor(const Options &options);

int exportQuery(const Options &options, QTextStream &out, QTextStream &err);
int verify(const Options &options, QTextStream &out, QTextStream &err);
int init(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);
int books(const Options &options, QTextStream &out, QTextStream &err);
int login(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);
int bill(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);
int createBook(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);
int evalCapitals(const Options &options, QTextStream &out, QTextStream &err);
int render(const Options &options, QTextStream &out, QTextStream &err);
int evalExpression(const Options &options, QTextStream &out, QTextStream &err);
int backup(const Options &options, QTextStream &out, QTextStream &err);
int restore(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);
int makeUpgradeKey(const Options &options, QTextStream &out, QTextStream &err);
int makeUpgrade(const Options &options, QTextStream &out, QTextStream &err);
int importBase(const Options &options, QTextStream &in, QTextStream &out, QTextStream &err);

// The registry of the profile's server, created when missing; false with the message said.
bool openRegistry(Connection &registry, const ServerProfile &profile, QTextStream &err);
// The book --db names, opened for the operator --user whose password is read from standard
// input, with the session a window would have after the same login. False (with the message
// said) when refused.
bool openAsOperator(const Options &o, QTextStream &in, QTextStream &err, Connection &registry,
                    Connection &book, Session &session);
// A password from standard input: one line, the end of line dropped, never echoed.
QString readPassword(QTextStream &in, QTextStream &err, const char *prompt);

// Whether the command line asks for a command that lays out text.
bool needsFonts(int argc, char *argv[]);

// Parses argv and runs the command; the program's whole life.
int run(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace vorta::cli
