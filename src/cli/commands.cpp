#include "commands.h"

#include "core/dbroutines.h"
#include "core/dbserver.h"
#include "core/sheetexport.h"

namespace vorta::cli {

static const char usageText[]
    = "usage: vortactl [common options] COMMAND [arguments]\n"
      "\n"
      "common options:\n"
      "  --home DIR       application folder (default $VORTA_HOME)\n"
      "  --server S       \".\" or empty: the embedded data folder; host[:port]: PostgreSQL\n"
      "  --pg-user ROLE   PostgreSQL role (password from PGPASSWORD or the password file)\n"
      "  --db NAME        account-book database\n"
      "  --                ends the options (for values that start with \"-\")\n"
      "\n"
      "commands:\n"
      "  export --db NAME --out FILE \"SELECT ...\"\n"
      "        runs one read-only statement and writes its rows to FILE\n"
      "        (.xls, .xlsx or .csv by the extension)\n";

ServerProfile profileFor(const Options &o)
{
    ServerProfile p
        = ServerProfile::fromConfig(o.home.isEmpty() ? ServerProfile::defaultHome() : o.home);
    if (o.serverGiven)
        p.serverName = o.server;
    if (!o.pgUser.isEmpty())
        p.login = o.pgUser;
    return p;
}

int exportQuery(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.db.isEmpty() || o.out.isEmpty() || o.positional.size() != 1) {
        err << "export needs --db NAME, --out FILE and one statement\n" << usageText;
        return Usage;
    }
    const QString sql = o.positional.first();
    if (!isSingleReadStatement(sql)) {
        err << "Refused: export runs exactly one read-only statement (SELECT or WITH).\n";
        return Refused;
    }
    const ServerProfile profile = profileFor(o);
    QString dbName = o.db;
    if (!ServerProfile::isRegistryName(dbName)) {
        try {
            dbName = DbServer(profile).storedName(o.db);
        } catch (const DbError &e) {
            err << "Cannot connect with the appointed server: " << e.message() << '\n';
            return Refused;
        }
        if (dbName.isEmpty()) {
            err << "The account-book database \"" << o.db << "\" does not exist.\n";
            return Refused;
        }
    }
    Connection conn(QStringLiteral("vortactl"));
    try {
        conn.open(profile, dbName, true);
    } catch (const DbError &e) {
        err << "Cannot open the database \"" << o.db << "\": " << e.message() << '\n';
        return Refused;
    }
    DataSet data;
    try {
        conn.runCommand([&](Connection &c) { OpenDataSet(c, data, sql); }, TxMode::ReadOnly);
    } catch (const DbError &e) {
        err << "The query failed: " << e.message() << '\n';
        return Refused;
    } catch (const DataSetError &e) {
        err << "The query failed: " << e.message() << '\n';
        return Refused;
    }
    QString error;
    if (!ExportDataSetToFile(o.out, true, data, &error)) {
        err << error << '\n';
        return Refused;
    }
    err << data.rowCount() << " rows exported to " << o.out << '\n';
    out.flush();
    return Done;
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Options o;
    QString command;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        const auto takeValue = [&](QString &target) -> bool {
            if (i + 1 >= arguments.size())
                return false;
            target = arguments[++i];
            return true;
        };
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && a.startsWith(QLatin1String("--"))) {
            bool ok = true;
            if (a == QLatin1String("--home"))
                ok = takeValue(o.home);
            else if (a == QLatin1String("--server"))
                ok = o.serverGiven = takeValue(o.server);
            else if (a == QLatin1String("--pg-user"))
                ok = takeValue(o.pgUser);
            else if (a == QLatin1String("--db"))
                ok = takeValue(o.db);
            else if (a == QLatin1String("--user"))
                ok = takeValue(o.user);
            else if (a == QLatin1String("--out"))
                ok = takeValue(o.out);
            else if (a == QLatin1String("--help")) {
                out << usageText;
                return Done;
            } else {
                err << "unknown option " << a << '\n' << usageText;
                return Usage;
            }
            if (!ok) {
                err << a << " needs a value\n" << usageText;
                return Usage;
            }
        } else if (command.isEmpty()) {
            command = a;
        } else {
            o.positional << a;
        }
    }
    if (command == QLatin1String("export"))
        return exportQuery(o, out, err);
    if (command.isEmpty() || command == QLatin1String("help")) {
        (command.isEmpty() ? err : out) << usageText;
        return command.isEmpty() ? Usage : Done;
    }
    err << "unknown command " << command << '\n' << usageText;
    return Usage;
}

} // namespace vorta::cli
