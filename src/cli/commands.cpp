/*
 * Implements the vortactl command line. run parses the arguments into an Options value and
 * dispatches by command name to one function per command; each function returns Done, Usage or
 * Refused, writes results to out and messages to err. Commands working on a book either open it
 * read-only through openReadOnly, or log in through openAsOperator, which opens the registry
 * (creating it when missing), opens the book, reads the operator's password from standard input
 * and loads a Session. Passwords are read by readPassword with echo off on a terminal. usage
 * completes the static help text with the bill kinds known at run time.
 */
#include "cli/commands.h"

#include "bills/billdocument.h"
#include "bills/purchase_sales/billfile.h"
#include "bills/purchase_sales/kinds.h"
#include "core/billkinds.h"
#include "core/bookverify.h"
#include "core/capitals.h"
#include "core/dbroutines.h"
#include "core/login.h"
#include "core/session.h"
#include "platform/dataset.h"
#include "platform/dbserver.h"
#include "platform/privatefiles.h"
#include "platform/sheetexport.h"
#include "reports/csvdata.h"
#include "reports/engine.h"
#include "reports/expression.h"
#include "shell/accountbook.h"

#include <QFile>
#include <QRegularExpression>

#include <termios.h>
#include <unistd.h>

namespace vorta::cli {

// The last command's description is not here: usage appends it, because it lists the registered
// bill kinds.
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
      "  init             the registry and, on a fresh server, the default account book\n"
      "                   (the administrator's new password is read from standard input)\n"
      "  books            the visible account books: number, name, database\n"
      "  login --db NAME --user NAME\n"
      "                   checks an operator's password, read from standard input\n"
      "  create-book --name NAME --db DBNAME\n"
      "                   a new account book from the template (the administrator's\n"
      "                   password from standard input)\n"
      "  export --db NAME --out FILE \"SELECT ...\"\n"
      "        runs one read-only statement and writes its rows to FILE\n"
      "        (.xls, .xlsx or .csv by the extension)\n"
      "  eval-capitals AMOUNT [--mode N]\n"
      "        the amount in Chinese capitals: mode 0 money (default), 1 a plain number;\n"
      "        a negative amount follows \"--\"\n"
      "  render TEMPLATE --data FILE.csv --out FILE.pdf [--header FILE.csv] [--var NAME=VALUE]...\n"
      "        lays a print template out over a CSV data set (the master band's rows, or\n"
      "        the detail band's when there is no master band) and writes a PDF\n"
      "  eval EXPRESSION [--var NAME=VALUE]...\n"
      "        prints the value of a template expression\n"
      "  verify --db NAME\n"
      "        checks that stock, cost and partner and account balances equal what the\n"
      "        stock ledger and the audited bills add up to; prints each difference and\n"
      "        exits 1 when there is any. Reads only.\n"
      "  bill import --db NAME --user NAME FILE.json [--audit]\n"
      "        enters the bills of a file (docs/bill-import.md) as the bill windows would,\n"
      "        one transaction each, printing \"ref<TAB>number\" per bill; a bill whose ref\n"
      "        was entered before is not entered again. The password comes from standard\n"
      "        input; the operator's rights apply\n"
      "  import --db NAME --user NAME --target LIST FILE [--sheet S] [--map SRC=DEST]...\n"
      "         [--encoding E] [--dry-run] [--all-or-nothing]\n"
      "        imports base data into LIST (goods, clients, suppliers, employees,\n"
      "        goods-types, client-types, supplier-types) from FILE (.xlsx .xls .ods .csv\n"
      "        .mdb .sqlite), columns mapped by caption and by --map SRC=DEST; a .csv is\n"
      "        read as UTF-8 or GBK unless --encoding names its own (latin1, cp1252 ...);\n"
      "        prints the report. The password comes from standard input; exits 1 when a\n"
      "        row failed\n"
      "  backup --db NAME [--dir DIR] [--keep N]\n"
      "        a snapshot of the book in DIR (default the Backup folder of the home),\n"
      "        named by the book and the moment; with --keep only the N newest of the\n"
      "        book's snapshots there stay. Prints the file\n"
      "  restore --db NAME --file FILE [--user NAME] [--close-others]\n"
      "        replaces the book by a snapshot, after backing it up; the administrator's\n"
      "        (NAME, default Administrator) password comes from standard input. Refused\n"
      "        while other workstations work on the book unless --close-others tells them\n"
      "        to close. A server without the book gets it with its registry row, when\n"
      "        the password is that of the snapshot's administrator\n"
      "  make-upgrade-key --out FILE\n"
      "        a new key pair for signing upgrade packages: the secret key into FILE (mode\n"
      "        0600, never overwritten), the public key printed for [Upgrade] PublicKey\n"
      "  make-upgrade --key FILE --out DIR\n"
      "        DIR/Upgrade.dat: this program's template steps and shipped system rows,\n"
      "        signed with the secret key of FILE\n"
      "  bill audit|unaudit|red --db NAME --user NAME --kind KIND NUMBER\n";

// The usage, with the kinds of bill the program knows.
static QString usage()
{
    QStringList kinds;
    // Only kinds with a "file" entry are listed; these are the same kinds bill accepts for --kind.
    for (const BillKindInfo &k : BillKindInfos())
        if (k.has("file"))
            kinds << k.name;
    QString text = QStringLiteral("audits, anti-audits or invalidates a stored bill (KIND: %1); "
                                  "prints its number (red: the red copy's), or the refusal "
                                  "with exit code 1")
                       .arg(kinds.join(QStringLiteral(", ")));
    QString out = QString::fromUtf8(usageText);
    QString line;
    // Greedy wrap at 88 columns, counting the 8-space indent. For example, a 75-character line and
    // a 5-character word give 8+75+1+5 = 89, so the line is written first and the word starts the
    // next one. A word longer than the limit still gets a line of its own, since the check needs a
    // non-empty line.
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (!line.isEmpty() && 8 + line.size() + 1 + word.size() > 88) {
            out += QStringLiteral("        ") + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The text is never empty, so the last line always holds at least one word.
    return out + QStringLiteral("        ") + line + QLatin1Char('\n');
}

ServerProfile profileFor(const Options &o)
{
    // --server overrides the configured server even with an empty value, which usage documents as
    // the embedded data folder. serverGiven tells "given empty" apart from "not given". An empty
    // --pg-user, by contrast, keeps the configured login.
    ServerProfile p
        = ServerProfile::fromConfig(o.home.isEmpty() ? ServerProfile::defaultHome() : o.home);
    if (o.serverGiven)
        p.serverName = o.server;
    if (!o.pgUser.isEmpty())
        p.login = o.pgUser;
    return p;
}

// The database --db names, opened for reading only; false (with the message said) when it
// cannot be.
static bool openReadOnly(const Options &o, Connection &conn, QTextStream &err)
{
    const ServerProfile profile = profileFor(o);
    QString dbName = o.db;
    // A registry name is opened as it stands. Any other name goes through storedName first, where
    // an empty answer means no such book.
    if (!ServerProfile::isRegistryName(dbName)) {
        try {
            dbName = DbServer(profile).storedName(o.db);
        } catch (const DbError &e) {
            err << "Cannot connect with the appointed server: " << e.message() << '\n';
            return false;
        }
        if (dbName.isEmpty()) {
            err << "The account-book database \"" << o.db << "\" does not exist.\n";
            return false;
        }
    }
    try {
        conn.open(profile, dbName, true);
    } catch (const DbError &e) {
        err << "Cannot open the database \"" << o.db << "\": " << e.message() << '\n';
        return false;
    }
    return true;
}

int verify(const Options &o, QTextStream &out, QTextStream &err)
{
    // verify exits Refused both when it cannot check and when it finds differences. The
    // differences go to out; their count goes to err.
    if (o.db.isEmpty() || !o.positional.isEmpty()) {
        err << "verify needs --db NAME and nothing else\n" << usage();
        return Usage;
    }
    Connection conn(QStringLiteral("vortactl"));
    if (!openReadOnly(o, conn, err))
        return Refused;
    QStringList differences;
    try {
        differences = VerifyBook(conn);
    } catch (const DbError &e) {
        err << "The check failed: " << e.message() << '\n';
        return Refused;
    }
    for (const QString &line : std::as_const(differences))
        out << line << '\n';
    if (!differences.isEmpty()) {
        err << differences.size() << " difference(s) in \"" << o.db << "\"\n";
        return Refused;
    }
    out << "\"" << o.db
        << "\": stock, cost and balances agree with the ledgers and the audited bills\n";
    return Done;
}

int exportQuery(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.db.isEmpty() || o.out.isEmpty() || o.positional.size() != 1) {
        err << "export needs --db NAME, --out FILE and one statement\n" << usage();
        return Usage;
    }
    const QString sql = o.positional.first();
    // The statement is checked before any connection is opened, so a refused statement never
    // reaches the server.
    if (!isSingleReadStatement(sql)) {
        err << "Refused: export runs exactly one read-only statement (SELECT or WITH).\n";
        return Refused;
    }
    Connection conn(QStringLiteral("vortactl"));
    if (!openReadOnly(o, conn, err))
        return Refused;
    DataSet data;
    try {
        // The statement runs in a read-only transaction, on top of the read-only connection.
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
    // The row count goes to err, so out carries nothing but command output.
    err << data.rowCount() << " rows exported to " << o.out << '\n';
    out.flush();
    return Done;
}

// The registry of the profile's server, created when missing.
bool openRegistry(Connection &registry, const ServerProfile &profile, QTextStream &err)
{
    // EnsureRegistry creates the registry on a fresh server. A DbError from either opening or
    // creating is reported with the same message.
    try {
        registry.open(profile, QStringLiteral("MSDB"));
        EnsureRegistry(registry);
        return true;
    } catch (const DbError &e) {
        err << "Cannot connect with the appointed server ! " << e.message() << '\n';
        return false;
    }
}

// A password from standard input: one line, the end of line dropped, never echoed.
QString readPassword(QTextStream &in, QTextStream &err, const char *prompt)
{
    // The prompt and echo suppression apply only when standard input is a terminal; piped input is
    // read with no prompt. The saved settings are restored after the line, and a newline is
    // written because the operator's Enter was not echoed.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        err << prompt;
        err.flush();
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // At the end of input this is an empty string. init and createBook then refuse it as an empty
    // password.
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << '\n';
    }
    return line;
}

static const char emptyPasswordMessage[]
    = "Refused: the administrator needs a password (an empty one is not allowed).\n";

static void printBook(QTextStream &out, int accountNo, const QString &name, const QString &db)
{
    out << accountNo << '\t' << name << '\t' << db << '\n';
}

int init(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    Connection registry(QStringLiteral("Registry"));
    if (!openRegistry(registry, profileFor(o), err))
        return Refused;
    // Any book with the current VersionFlag means the server is set up. init then returns Done
    // without reading a password or creating anything, so running it twice is no error.
    const bool hasBooks
        = registry
              .exec(QStringLiteral("Select 1 From AccountInfo Where VersionFlag=:v"),
                    {{QStringLiteral("v"), BookVersionFlag}})
              .next();
    if (hasBooks) {
        err << "The registry is ready; the server already has account books.\n";
        return Done;
    }
    const QString password = readPassword(in, err, "New administrator password: ");
    // A password of blanks only counts as empty.
    if (password.trimmed().isEmpty()) {
        err << emptyPasswordMessage;
        return Refused;
    }
    QString error;
    // A failure with no message is reported as "Nothing was created." and exits Done; a failure
    // with a message exits Refused.
    if (!CreateDemoAccount(registry, &error, password)) {
        err << (error.isEmpty() ? QStringLiteral("Nothing was created.") : error) << '\n';
        return error.isEmpty() ? Done : Refused;
    }
    const auto row = FindAccount(registry, QString::fromLatin1(DefaultBookDBName));
    printBook(out, row->AccountNo, row->AccountName, row->DBName);
    return Done;
}

int books(const Options &o, QTextStream &out, QTextStream &err)
{
    Connection registry(QStringLiteral("Registry"));
    if (!openRegistry(registry, profileFor(o), err))
        return Refused;
    // The header line is written first, so a failure during listing leaves the header and any rows
    // already printed on out.
    out << "AccountNo\tAccountName\tDBName\n";
    try {
        for (const AccountRow &row : ListAccounts(registry))
            printBook(out, row.AccountNo, row.AccountName, row.DBName);
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return Refused;
    }
    return Done;
}

// The steps run in a fixed order: registry, account row, stored name, book, password, login check.
// A missing book is reported before standard input is read. The account row may be absent, in
// which case the session gets no book settings from the registry but the login is still applied. A
// returned false has already explained why on err.
bool openAsOperator(const Options &o, QTextStream &in, QTextStream &err, Connection &registry,
                    Connection &book, Session &session)
{
    const ServerProfile profile = profileFor(o);
    if (!openRegistry(registry, profile, err))
        return false;
    try {
        const auto row = FindAccount(registry, o.db);
        const QString stored = DbServer(profile).storedName(o.db);
        if (stored.isEmpty()) {
            err << "The account-book database \"" << o.db << "\" does not exist.\n";
            return false;
        }
        book.open(profile, stored);
        const QString password = readPassword(in, err, "Password: ");
        const LoginCheck check = CheckLogin(book, o.user, password);
        if (!check.ok) {
            err << check.message << '\n';
            return false;
        }
        // An operator who must set a password first cannot continue here, since the command line
        // offers no way to set one.
        if (check.op.mustSetPassword) {
            err << "Refused: this operator has no password yet. Log in once in the application "
                   "to set one.\n";
            return false;
        }
        if (row) {
            LoadAccountIntoSession(*row, session, profile.home);
            EnsureOrganCode(book, registry,
                            session); // the login line needs the code, as in the window
            AdoptBookOptions(book, session);
        }
        ApplyLogin(book, session, check.op);
        return true;
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return false;
    }
}

int login(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    if (o.db.isEmpty() || o.user.isEmpty()) {
        err << "login needs --db NAME and --user NAME\n" << usage();
        return Usage;
    }
    Connection registry(QStringLiteral("Registry"));
    Connection book(QStringLiteral("PADOConnetion1"));
    Session session;
    if (!openAsOperator(o, in, err, registry, book, session))
        return Refused;
    // On success only the session's user name is printed.
    out << session.UserName << '\n';
    return Done;
}

int bill(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    // positional[0] is the subcommand and positional[1] the file or the bill number. --kind is
    // required for audit, unaudit and red, which refuse --audit, while import refuses --kind.
    const QString what = o.positional.value(0);
    const bool import = what == QLatin1String("import");
    const bool command = what == QLatin1String("audit") || what == QLatin1String("unaudit")
        || what == QLatin1String("red");
    if (o.db.isEmpty() || o.user.isEmpty() || o.positional.size() != 2 || (!import && !command)
        || (command && (o.kind.isEmpty() || o.audit)) || (import && !o.kind.isEmpty())) {
        err << "bill needs import --db NAME --user NAME FILE.json [--audit], or\n"
               "audit|unaudit|red --db NAME --user NAME --kind KIND NUMBER\n"
            << usage();
        return Usage;
    }
    const BillKindInfo *info = command ? FindBillKindInfo(o.kind) : nullptr;
    // A kind that is known but lacks a "file" entry is treated like an unknown one and exits
    // Usage.
    const BillKind *kind = info && info->has("file") ? FindBillKind(o.kind) : nullptr;
    if (command && !kind) {
        err << "\"" << o.kind << "\" is not a kind of bill\n";
        return Usage;
    }
    QByteArray json;
    if (import) {
        QFile file(o.positional.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "Cannot read " << file.fileName() << ": " << file.errorString() << '\n';
            return Refused;
        }
        // Read no further than the largest file taken: a device without end (/dev/zero) or a
        // huge file is refused before it fills the memory.
        while (json.size() <= MaxBillFileBytes) {
            // Chunks are 1 MiB and the loop stops once the size passes the limit, so at most
            // MaxBillFileBytes + 1 MiB is read. A file of exactly the limit reads one more, empty,
            // chunk and is accepted.
            const QByteArray chunk = file.read(1 << 20);
            if (chunk.isEmpty())
                break;
            json += chunk;
        }
        if (json.size() > MaxBillFileBytes) {
            err << BillFileTooLargeMessage << '\n';
            return Refused;
        }
    }
    Connection registry(QStringLiteral("Registry"));
    Connection book(QStringLiteral("PADOConnetion1"));
    Session session;
    // The import file is read before the login, so an unreadable or oversized file fails without
    // asking for a password.
    if (!openAsOperator(o, in, err, registry, book, session))
        return Refused;
    try {
        if (import) {
            const QString why = ImportBillFile(
                book, registry, session, json, o.audit, [&out](const FileBillResult &r) {
                    out << r.ref << '\t' << r.number
                        << (r.auditedNow           ? "\talready entered, audited now"
                                : r.alreadyEntered ? "\talready entered"
                                                   : "")
                        << '\n';
                    out.flush();
                });
            if (!why.isEmpty()) {
                err << why << '\n';
                return Refused;
            }
            return Done;
        }
        BillDocument doc(book, registry, session, *kind);
        const QString number = o.positional.at(1);
        // OpenBill returning no reason while showing nothing means the number does not exist; this
        // is reported as a refusal.
        QString why = doc.OpenBill(number);
        if (why.isEmpty() && !doc.isShown())
            why = QStringLiteral("There is no %1 numbered %2.").arg(o.kind, number);
        if (why.isEmpty())
            why = what == QLatin1String("audit")   ? doc.AuditBill()
                : what == QLatin1String("unaudit") ? doc.UnAuditBill()
                                                   : doc.RedBill();
        if (!why.isEmpty()) {
            err << why << '\n';
            return Refused;
        }
        // After red this is the red copy's number, as usage documents; after audit or unaudit it
        // is the bill's own number.
        out << doc.strMTableIDValue << '\n';
        return Done;
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return Refused;
    }
}

int createBook(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    if (o.name.isEmpty() || o.db.isEmpty()) {
        err << "create-book needs --name NAME and --db DBNAME\n" << usage();
        return Usage;
    }
    Connection registry(QStringLiteral("Registry"));
    if (!openRegistry(registry, profileFor(o), err))
        return Refused;
    try {
        // The names are checked before the password is read, so a clash is reported without asking
        // for one.
        const QString refusal = CheckNewBookNames(registry, o.name, o.db);
        if (!refusal.isEmpty()) {
            err << refusal << '\n';
            return Refused;
        }
        const QString password = readPassword(in, err, "New administrator password: ");
        if (password.trimmed().isEmpty()) {
            err << emptyPasswordMessage;
            return Refused;
        }
        const int accountNo = CreateAccountBook(registry, o.name, o.db, password);
        // The book is printed with the names trimmed, as CreateAccountBook is given them
        // untrimmed.
        printBook(out, accountNo, o.name.trimmed(), o.db.trimmed());
        return Done;
    } catch (const DbError &e) {
        err << "Setting up the account book has failed!The reason:" << e.message() << '\n';
        return Refused;
    }
}

int evalCapitals(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.positional.size() != 1) {
        err << "eval-capitals needs one amount\n" << usage();
        return Usage;
    }
    bool modeOk = false;
    // With no --mode the mode is 0; a given mode must parse as 0 or 1, otherwise the call exits
    // Usage.
    const int mode = o.mode.isEmpty() ? 0 : o.mode.toInt(&modeOk);
    if (!o.mode.isEmpty() && (!modeOk || (mode != 0 && mode != 1))) {
        err << "--mode is 0 (money) or 1 (plain number), not " << o.mode << '\n';
        return Usage;
    }
    // Plain decimal notation only: no exponent, no grouping, no blanks.
    static const QRegularExpression amountPattern(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString amount = o.positional.first();
    if (!amountPattern.match(amount).hasMatch()) {
        err << '"' << amount
            << "\" is not an amount: write digits with an optional sign and "
               "decimal point, like 1234.56\n";
        return Refused;
    }
    // An empty result means the amount was too large, as the message below tells.
    const QString text = NumberToCapitals(mode, amount.toDouble());
    if (text.isEmpty()) {
        err << "The amount " << amount << " is too large: capitals go below 1000000000000000\n";
        return Refused;
    }
    out << text << '\n';
    return Done;
}

// Any argument equal to "render" counts, wherever it appears; index 0, the program, is skipped.
bool needsFonts(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "render") == 0)
            return true;
    return false;
}

static bool parseVars(const Options &o, QVariantMap &vars, QTextStream &err)
{
    // Each --var is split at its first "=", so "a=b=c" sets a to "b=c". A missing "=" (index -1)
    // or an empty name (index 0) is refused. A repeated name keeps its last value, since
    // QVariantMap::insert replaces.
    for (const QString &v : o.vars) {
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            err << "--var takes NAME=VALUE, not " << v << '\n';
            return false;
        }
        vars.insert(v.left(eq), v.mid(eq + 1));
    }
    return true;
}

int render(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.positional.size() != 1 || o.data.isEmpty() || o.out.isEmpty()) {
        err << "render needs a template, --data FILE.csv and --out FILE.pdf\n" << usage();
        return Usage;
    }
    reports::ReportData data;
    if (!parseVars(o, data.variables, err))
        return Usage;
    QFile file(o.positional.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "Cannot read " << file.fileName() << ": " << file.errorString() << '\n';
        return Refused;
    }
    reports::ReportTemplate report;
    try {
        // At most one byte past MaxTemplateBytes is read, so an oversized template reaches
        // ParseTemplate still longer than the limit.
        report = reports::ParseTemplate(file.read(reports::MaxTemplateBytes + 1));
    } catch (const reports::TemplateError &e) {
        err << file.fileName() << ": " << e.what() << '\n';
        return Refused;
    }
    DataSet rows, header;
    QString error;
    if (!reports::ReadCsvDataSet(o.data, rows, &error)
        || (!o.header.isEmpty() && !reports::ReadCsvDataSet(o.header, header, &error))) {
        err << error << '\n';
        return Refused;
    }
    // The rows fill the master band when the template has one, and the detail band otherwise. The
    // optional header CSV becomes the header data set.
    if (report.band(reports::BandType::MasterData))
        data.master = &rows;
    else
        data.detail = &rows;
    if (!o.header.isEmpty())
        data.header = &header;
    const reports::PreparedReport prepared = reports::PrepareReport(report, data);
    if (!reports::WritePdf(prepared, o.out, &error)) {
        err << error << '\n';
        return Refused;
    }
    out << prepared.pages.size() << " page(s) written to " << o.out << '\n';
    return Done;
}

int evalExpression(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.positional.size() != 1) {
        err << "eval needs one expression\n" << usage();
        return Usage;
    }
    QVariantMap vars;
    if (!parseVars(o, vars, err))
        return Usage;
    try {
        const reports::Expression e = reports::Expression::parse(o.positional.first());
        // The expression sees only the --var values, each as a string.
        out << reports::FormatValue(e.evaluate(reports::MapScope(vars))) << '\n';
    } catch (const reports::ExpressionError &e) {
        err << "The expression is wrong: " << e.what() << '\n';
        return Refused;
    }
    return Done;
}

int run(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err)
{
    // Kinds are registered before parsing, so both usage and bill see them.
    RegisterPurchaseSalesKinds();

    Options o;
    QString command;
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments[i];
        // takeValue consumes the next argument whatever it is, even one starting with "--". It
        // fails only at the end of the list.
        const auto takeValue = [&](QString &target) -> bool {
            if (i + 1 >= arguments.size())
                return false;
            target = arguments[++i];
            return true;
        };
        // After "--", every argument is the command or a positional one, which allows values such
        // as a negative amount.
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
            else if (a == QLatin1String("--name"))
                ok = takeValue(o.name);
            else if (a == QLatin1String("--mode"))
                ok = takeValue(o.mode);
            else if (a == QLatin1String("--data"))
                ok = takeValue(o.data);
            else if (a == QLatin1String("--header"))
                ok = takeValue(o.header);
            else if (a == QLatin1String("--kind"))
                ok = takeValue(o.kind);
            else if (a == QLatin1String("--audit"))
                o.audit = true;
            else if (a == QLatin1String("--dir"))
                ok = takeValue(o.dir);
            else if (a == QLatin1String("--keep"))
                ok = takeValue(o.keep);
            else if (a == QLatin1String("--file"))
                ok = takeValue(o.file);
            else if (a == QLatin1String("--key"))
                ok = takeValue(o.key);
            else if (a == QLatin1String("--close-others"))
                o.closeOthers = true;
            else if (a == QLatin1String("--target"))
                ok = takeValue(o.target);
            else if (a == QLatin1String("--sheet"))
                ok = takeValue(o.sheet);
            else if (a == QLatin1String("--encoding"))
                ok = takeValue(o.encoding);
            else if (a == QLatin1String("--map")) {
                // --map and --var may repeat and are kept in the order given.
                QString v;
                ok = takeValue(v);
                o.maps << v;
            } else if (a == QLatin1String("--dry-run"))
                o.dryRun = true;
            else if (a == QLatin1String("--all-or-nothing"))
                o.allOrNothing = true;
            else if (a == QLatin1String("--var")) {
                QString v;
                ok = takeValue(v);
                o.vars << v;
            } else if (a == QLatin1String("--help")) {
                // --help prints the usage and ends at once, even with other arguments still
                // unread.
                out << usage();
                return Done;
            } else {
                err << "unknown option " << a << '\n' << usage();
                return Usage;
            }
            if (!ok) {
                err << a << " needs a value\n" << usage();
                return Usage;
            }
        } else if (command.isEmpty()) {
            // The first non-option argument is the command, and later ones are positional. Options
            // may stand before, between or after them until "--".
            command = a;
        } else {
            o.positional << a;
        }
    }
    // Files an older program left readable to others are the owner's only from now on.
    SecureApplicationFolder(o.home.isEmpty() ? ServerProfile::defaultHome() : o.home);
    if (command == QLatin1String("export"))
        return exportQuery(o, out, err);
    if (command == QLatin1String("init"))
        return init(o, in, out, err);
    if (command == QLatin1String("books"))
        return books(o, out, err);
    if (command == QLatin1String("login"))
        return login(o, in, out, err);
    if (command == QLatin1String("create-book"))
        return createBook(o, in, out, err);
    if (command == QLatin1String("eval-capitals"))
        return evalCapitals(o, out, err);
    if (command == QLatin1String("render"))
        return render(o, out, err);
    if (command == QLatin1String("eval"))
        return evalExpression(o, out, err);
    if (command == QLatin1String("verify"))
        return verify(o, out, err);
    if (command == QLatin1String("bill"))
        return bill(o, in, out, err);
    if (command == QLatin1String("backup"))
        return backup(o, out, err);
    if (command == QLatin1String("restore"))
        return restore(o, in, out, err);
    if (command == QLatin1String("make-upgrade-key"))
        return makeUpgradeKey(o, out, err);
    if (command == QLatin1String("make-upgrade"))
        return makeUpgrade(o, out, err);
    if (command == QLatin1String("import"))
        return importBase(o, in, out, err);
    // With no command the usage goes to err and exits Usage; with "help" it goes to out and exits
    // Done.
    if (command.isEmpty() || command == QLatin1String("help")) {
        (command.isEmpty() ? err : out) << usage();
        return command.isEmpty() ? Usage : Done;
    }
    err << "unknown command " << command << '\n' << usage();
    return Usage;
}

} // namespace vorta::cli
