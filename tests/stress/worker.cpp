// One workstation of the stress harness: a long-lived process with its own connection that
// enters and audits random bills of every kind on the shared goods, partners and accounts of
// one book, and now and then takes an audit back or reverses a bill. It prints a line per
// thing it did, so the controller can count them and kill it in the middle of an audit.
//
//   vorta-stress-worker --setup --server S --home DIR --db NAME [--pg-user ROLE]
//   vorta-stress-worker --server S --home DIR --db NAME --seed N --bills N --id K
//                       [--pause-in-audit MS] [--pg-user ROLE]
//   vorta-stress-worker --check --server S --home DIR --db NAME [--pg-user ROLE]
//   vorta-stress-worker --drop --server S --home DIR --db NAME [--pg-user ROLE]

#include "bills/billdocument.h"
#include "bills/purchase_sales/billfile.h"
#include "core/bookverify.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/dbserver.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <cstdio>

using namespace vorta;

namespace {

// Parses the command line into Args, builds a server profile from it and then does one of four
// jobs: drop the run's databases, seed the shared base rows, check the book's invariants, or run a
// Workstation over a registry and a book connection. The Workstation draws all its choices from
// one generator seeded by --seed, and other workstations change the shared book underneath it.
// Every action ends in one tab-separated line on stdout, flushed at once so the lines written
// before a kill can still be read.
QTextStream out(stdout);

// Defaults apply for any flag left out, so a bare run does 10 actions as workstation 0 with seed 1
// and no pause.
struct Args
{
    QString server, home, db, pgUser;
    quint64 seed = 1;
    int bills = 10, id = 0, pauseMs = 0;
    bool setup = false, check = false, drop = false;
};

// Starts at 1 to skip the program name and ignores unknown flags. A value flag given last reads an
// empty string, which toInt turns into 0. next() advances i, so a value is never reread as a flag.
// A repeated flag keeps its last value.
Args parse(const QStringList &a)
{
    Args r;
    for (int i = 1; i < a.size(); ++i) {
        const QString k = a[i];
        const auto next = [&] {
            return i + 1 < a.size() ? a[++i] : QString();
        };
        if (k == "--server")
            r.server = next();
        else if (k == "--home")
            r.home = next();
        else if (k == "--db")
            r.db = next();
        else if (k == "--pg-user")
            r.pgUser = next();
        else if (k == "--seed")
            r.seed = next().toULongLong();
        else if (k == "--bills")
            r.bills = next().toInt();
        else if (k == "--id")
            r.id = next().toInt();
        else if (k == "--pause-in-audit")
            r.pauseMs = next().toInt();
        else if (k == "--setup")
            r.setup = true;
        else if (k == "--check")
            r.check = true;
        else if (k == "--drop")
            r.drop = true;
    }
    return r;
}

// The profile comes from the config under --home; the server name is always overridden, the login
// only when --pg-user is given.
ServerProfile profileOf(const Args &a)
{
    ServerProfile p = ServerProfile::fromConfig(a.home);
    p.serverName = a.server;
    if (!a.pgUser.isEmpty())
        p.login = a.pgUser;
    return p;
}

// One fixed session is used for every bill this workstation enters or takes back.
Session administrator()
{
    Session s;
    s.UserNo = "001";
    s.UserCode = "system";
    s.UserName = "Administrator";
    s.OrgDptNo = "1111";
    s.OrderNoLength = 4;
    s.GetBillType = 1;
    return s;
}

// setup creates exactly this many suppliers, clients and goods, and pick draws codes in the same
// ranges, so the two must stay equal.
constexpr int partners = 4, goodsCount = 8;

// The shared base rows every workstation works on.
void setup(Connection &book)
{
    // Codes are lowercase (s1, c1, w1, g1, fr, a01) because the bill files refer to rows by code;
    // numbers are uppercase. Only two stores exist, matching pick("w", 2).
    book.runCommand([](Connection &c) {
        for (int i = 1; i <= partners; ++i) {
            c.exec("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, PreAmount, "
                   "NeedPay, AdvanceAmount) VALUES(:n, :c, :m, 0, 0, 0)",
                   {{"n", QString("S%1").arg(i)},
                    {"c", QString("s%1").arg(i)},
                    {"m", QString("Supplier %1").arg(i)}});
            c.exec("INSERT INTO JBClient(ClientNo, ClientCode, ClientName, PreAmount, "
                   "NeedRecive, AdvanceAmount) VALUES(:n, :c, :m, 0, 0, 0)",
                   {{"n", QString("C%1").arg(i)},
                    {"c", QString("c%1").arg(i)},
                    {"m", QString("Client %1").arg(i)}});
        }
        for (int i = 1; i <= 2; ++i)
            c.exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES(:n, :c, :m)",
                   {{"n", QString("W%1").arg(i)},
                    {"c", QString("w%1").arg(i)},
                    {"m", QString("Store %1").arg(i)}});
        for (int i = 1; i <= goodsCount; ++i)
            c.exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, "
                   "StopFlag) VALUES(:n, :c, :m, 'pc', 10, 0)",
                   {{"n", QString("G%1").arg(i)},
                    {"c", QString("g%1").arg(i)},
                    {"m", QString("Goods %1").arg(i)}});
        c.exec("INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
               "'Freight')");
        c.exec("INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, "
               "BeginAmount, Amount) VALUES('A1', 'a01', 'Bank', 100000, 100000)");
    });
}

// What the book must hold whatever happened: verify clean, no half-posted bill, no number
// twice, no stock below zero.
int check(Connection &book)
{
    // Extra faults are appended to whatever VerifyBook already reports.
    QStringList faults = VerifyBook(book);
    // All bill numbers are unioned across kinds, so one number used once in JHPay and once in
    // XSReceive counts 2 and is reported too.
    const QStringList tables = {"CKJHCheck", "CKXSCheck", "JHOrder",   "JHReOrder", "XSOrder",
                                "XSReOrder", "JHPay",     "XSReceive", "JHExpense", "XSExpense"};
    QStringList numbers;
    for (const QString &t : tables)
        numbers << QString("SELECT OrderNo FROM %1").arg(t);
    Query twice = book.exec(QString("SELECT OrderNo, COUNT(*) FROM (%1) n GROUP BY OrderNo "
                                    "HAVING COUNT(*)>1")
                                .arg(numbers.join(" UNION ALL ")));
    while (twice.next())
        faults << QString("Bill number %1 is used %2 times")
                      .arg(twice.value(0).toString(), twice.value(1).toString());
    // An audited receipt or delivery has its ledger rows; one not audited has none left.
    for (const QString &t : {QString("CKJHCheck"), QString("CKXSCheck")}) {
        // Per header row: the number, its audit flag, the net ledger quantity posted under this
        // table and number, and how many detail lines have a nonzero quantity.
        Query half = book.exec(
            QString(
                "SELECT b.OrderNo, COALESCE(b.CheckFlag,0), (SELECT COALESCE(SUM(l.Quantity),0) "
                "FROM CKStockLedger l WHERE l.BillTable=:t AND l.OrderNo=b.OrderNo), "
                "(SELECT COUNT(*) FROM %1Detail d WHERE d.OrderNo=b.OrderNo AND "
                "COALESCE(d.Quantity,0)<>0) FROM %1 b")
                .arg(t),
            {{"t", t}});
        while (half.next()) {
            const bool audited = half.value(1).toInt() == 1;
            const double moved = half.value(2).toDouble();
            const int lines = half.value(3).toInt();
            // The ledger value is a net sum, so moves that cancel out also read as zero here.
            // Bills whose lines all have zero quantity are exempt.
            if (audited && lines > 0 && qFuzzyIsNull(moved))
                faults << QString("%1 %2 is audited but moved no stock")
                              .arg(t, half.value(0).toString());
            // Any net stock move left on an unaudited bill means an unaudit or a failed audit left
            // ledger rows behind.
            if (!audited && !qFuzzyIsNull(moved))
                faults << QString("%1 %2 is not audited but its stock moves stand")
                              .arg(t, half.value(0).toString());
        }
    }
    // The small tolerance keeps floating-point rounding near zero from being reported as negative
    // stock.
    Query negative = book.exec("SELECT StoreNo, GoodsNo, Quantity FROM CKCurrStore WHERE "
                               "Quantity < -0.0001");
    while (negative.next())
        faults << QString("Stock of %1 in %2 is %3")
                      .arg(negative.value(1).toString(), negative.value(0).toString(),
                           negative.value(2).toString());
    for (const QString &f : faults)
        out << "FAULT\t" << f << "\n";
    out << "check\t" << (faults.isEmpty() ? "clean" : "faults") << "\t" << faults.size() << "\n";
    out.flush();
    // The exit code is 0 when clean and 1 with faults, so the controller can test the result
    // without parsing.
    return faults.isEmpty() ? 0 : 1;
}

class Workstation
{
public:
    // Only references to both connections are kept; they must outlive the Workstation.
    Workstation(Connection &book, Connection &registry, const Args &a)
        : m_book(book)
        , m_registry(registry)
        , m_args(a)
        , m_rng(a.seed)
        , m_session(administrator())
    { }

    void run()
    {
        // Each iteration is one action, so --bills counts attempts of any kind. With dice in
        // 0..99, 0–5 unaudits (6%), 6–9 reverses (4%) and 10–99 enters a bill (90%).
        for (int i = 0; i < m_args.bills; ++i) {
            // bounded(0, 30) yields 0 to 29 milliseconds.
            QThread::msleep(m_rng.bounded(0, 30)); // think time
            const int dice = m_rng.bounded(100);
            if (dice < 6)
                takeBack(false);
            else if (dice < 10)
                takeBack(true);
            else
                enter(i);
        }
        // The final line carries Connection's retry count so the controller can total it.
        out << "done\t" << Connection::retriesSoFar() << "\n";
        out.flush();
    }

private:
    QString pick(const char *prefix, int count)
    {
        // The upper bound is exclusive, so pick("g", 8) yields g1 through g8.
        return QString("%1%2").arg(prefix).arg(m_rng.bounded(1, count + 1));
    }

    QString lines(bool priced)
    {
        QStringList l;
        // One to three lines, each with quantity 1–5 and, when priced, price 5–19; for example
        // {"GoodsCode": "g3", "Quantity": 2, "Price": 7}.
        const int n = m_rng.bounded(1, 4);
        for (int i = 0; i < n; ++i)
            l << QString(R"({"GoodsCode": "%1", "Quantity": %2%3})")
                     .arg(pick("g", goodsCount))
                     .arg(m_rng.bounded(1, 6))
                     .arg(priced ? QString(", \"Price\": %1").arg(m_rng.bounded(5, 20))
                                 : QString());
        return l.join(", ");
    }

    // How an order settles at its audit: goods only, an advance, or goods and money.
    QString settlement()
    {
        // type is 1, 2 or 3; only type 2 carries a PreAmount of 5–39. The trailing ", " lets the
        // result be spliced straight before "RePayType" in the order header.
        const int type = m_rng.bounded(1, 4);
        return type == 2
            ? QString(R"("SettleTypeFlag": 2, "PreAmount": %1, )").arg(m_rng.bounded(5, 40))
            : QString(R"("SettleTypeFlag": %1, )").arg(type);
    }

    void enter(int i)
    {
        // With id 3, seed 7 and iteration 12 this gives "w3-7-12".
        const QString ref = QString("w%1-%2-%3").arg(m_args.id).arg(m_args.seed).arg(i);
        // The split is: under 30 receipt, 30–54 delivery, 55–62 purchase order, 63–70 sales order,
        // 71–78 payment, 79–86 receipt of money, 87–93 purchase expense, 94–99 the last kind.
        // Supplier, client and store are drawn before branching, so each entry makes these three
        // draws whatever kind it picks.
        const int dice = m_rng.bounded(100);
        QString kind, header, body;
        const QString supplier = pick("s", partners), client = pick("c", partners),
                      store = pick("w", 2);
        if (dice < 30) {
            kind = "CKJHCheck";
            header = QString(R"("SupplierNo": "%1", "StoreNo": "%2")").arg(supplier, store);
            // Within receipts, dice 0–3 add InOutTypeNo 2 and 4–9 add CollateType 1 with account
            // a01; the rest carry neither.
            if (dice < 4)
                header += R"(, "InOutTypeNo": 2)";
            else if (dice < 10)
                header += R"(, "CollateType": 1, "RePayType": "a01")";
            body = QString(R"("lines": [%1])").arg(lines(true));
        } else if (dice < 55) {
            kind = "CKXSCheck";
            header = QString(R"("ClientNo": "%1", "StoreNo": "%2")").arg(client, store);
            // The same sub-split shifted by 30: dice 30–33 and 34–39 for deliveries.
            if (dice < 34)
                header += R"(, "InOutTypeNo": 2)";
            else if (dice < 40)
                header += R"(, "CollateType": 1, "RePayType": "a01")";
            body = QString(R"("lines": [%1])").arg(lines(true));
        } else if (dice < 63) {
            kind = "JHOrder";
            header = QString(R"("SupplierNo": "%1", "StoreNo": "%2", %3"RePayType": "a01")")
                         .arg(supplier, store, settlement());
            body = QString(R"("lines": [%1])").arg(lines(true));
        } else if (dice < 71) {
            kind = "XSOrder";
            header = QString(R"("ClientNo": "%1", "StoreNo": "%2", %3"RePayType": "a01")")
                         .arg(client, store, settlement());
            body = QString(R"("lines": [%1])").arg(lines(true));
        } else if (dice < 79) {
            kind = "JHPay";
            header
                = QString(R"("SupplierNo": "%1", "RePayType": "a01", "PayType": %2, "Amount": %3)")
                      .arg(supplier)
                      .arg(m_rng.bounded(100) < 50 ? 2 : 5)
                      .arg(m_rng.bounded(5, 50));
        } else if (dice < 87) {
            kind = "XSReceive";
            header = QString(R"("ClientNo": "%1", "RePayType": "a01", "PayType": %2, "Amount": %3)")
                         .arg(client)
                         .arg(m_rng.bounded(100) < 50 ? 2 : 5)
                         .arg(m_rng.bounded(5, 50));
        } else if (dice < 94) {
            kind = "JHExpense";
            header = QString(R"("SupplierNo": "%1", "ExpenseType": %2)")
                         .arg(supplier)
                         .arg(m_rng.bounded(1, 4));
            body = QString(R"("lines": [{"ExpenseCode": "fr", "Amount": %1}])")
                       .arg(m_rng.bounded(1, 30));
        } else {
            kind = "XSExpens";
            header = QString(R"("ClientNo": "%1", "ExpenseType": %2)")
                         .arg(client)
                         .arg(m_rng.bounded(1, 4));
            body = QString(R"("lines": [{"ExpenseCode": "fr", "Amount": %1}])")
                       .arg(m_rng.bounded(1, 30));
        }
        // The body is spliced with its leading comma only when present, so a payment yields just
        // {"ref": ..., "kind": ..., "header": {...}}.
        const QString json
            = QString(R"({"bills": [{"ref": "%1", "kind": "%2", "header": {%3}%4}]})")
                  .arg(ref, kind, header, body.isEmpty() ? QString() : ", " + body);
        QString why;
        try {
            // An empty returned string means the bill was accepted. The per-bill callback does
            // nothing, since only the overall reason is reported.
            why = ImportBillFile(m_book, m_registry, m_session, json.toUtf8(), true,
                                 [](const FileBillResult &) {});
        } catch (const std::exception &e) {
            // Exceptions are reported as refusals, so one bad bill does not end the run.
            why = QString::fromUtf8(e.what());
        }
        report(why.isEmpty() ? "ok" : "refused", kind, why);
    }

    // An audit taken back, or a bill reversed by a red copy, on any workstation's bill.
    void takeBack(bool red)
    {
        static const QStringList kinds = {"CKJHCheck", "CKXSCheck", "JHPay",   "XSReceive",
                                          "JHExpense", "XSExpens",  "JHOrder", "XSOrder"};
        // Each kind in the list is equally likely, whichever workstation wrote its bills.
        const QString kind = kinds[m_rng.bounded(int(kinds.size()))];
        const BillKind *k = FileBillKind(kind);
        QStringList numbers;
        // Candidates are audited bills that are not red copies and have not already been reversed.
        Query q = m_book.exec(QString("SELECT OrderNo FROM %1 WHERE CheckFlag=1 AND "
                                      "COALESCE(RedFlag,0)=0 AND COALESCE(HasRed,0)=0")
                                  .arg(k->headerTable));
        while (q.next())
            numbers << q.value(0).toString();
        // With no candidate the action is skipped silently and still uses up its iteration.
        if (numbers.isEmpty())
            return;
        const QString number = numbers[m_rng.bounded(int(numbers.size()))];
        QString why;
        try {
            BillDocument doc(m_book, m_registry, m_session, *k);
            // The bill must open before it is reversed or unaudited; any non-empty reason stops
            // the chain and is reported as is.
            why = doc.OpenBill(number);
            if (why.isEmpty())
                why = red ? doc.RedBill() : doc.UnAuditBill();
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        // Outcomes read like "red-ok" or "unaudit-refused", followed by the kind.
        report(QString(red ? "red-" : "unaudit-") + (why.isEmpty() ? "ok" : "refused"), kind, why);
    }

    void report(const QString &what, const QString &kind, const QString &why)
    {
        // Newlines in a reason become spaces so each action stays one record; why is copied
        // because it is const.
        out << what << "\t" << kind << "\t" << QString(why).replace('\n', ' ') << "\n";
        out.flush();
    }

    Connection &m_book;
    Connection &m_registry;
    Args m_args;
    QRandomGenerator m_rng;
    Session m_session;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Args a = parse(app.arguments());
    const ServerProfile profile = profileOf(a);
    try {
        // The drop branch opens no book, so it works even when the book is already gone.
        if (a.drop) {
            // The run's book and registry go, so a shared server keeps nothing of it.
            const DbServer server(profile);
            if (server.exists(a.db))
                server.drop(a.db);
            // Embedded profiles skip this, and only the book is dropped.
            if (!profile.isEmbedded()) {
                // The registry is no book the server lists: it goes by its physical name.
                Connection maintenance("Maintenance");
                // The maintenance connection is opened with an empty database name.
                maintenance.open(profile, QString());
                maintenance.execBatch(
                    QString("DROP DATABASE IF EXISTS %1").arg(profile.physicalName("MSDB")));
            }
            return 0;
        }
        // The registry is opened on MSDB before the book; a failure here throws and ends in the
        // failed line.
        Connection registry("Registry");
        registry.open(profile, "MSDB");
        Connection book("PADOConnetion1");
        // An unopenable book exits with 2, like any exception, separating setup trouble from check
        // faults (1).
        if (!ConnectServer(book, profile, a.db)) {
            out << "cannot open " << a.db << "\n";
            return 2;
        }
        // Flags take precedence in the order drop, setup, check; only a run with none of them
        // enters bills.
        if (a.setup) {
            setup(book);
            return 0;
        }
        if (a.check)
            return check(book);
        // The hook is installed only for a positive pause and captures its own copy of the
        // milliseconds. The PAUSE line is flushed before sleeping, so the controller sees it while
        // the audit is still open.
        if (a.pauseMs > 0)
            AuditPauseHook() = [ms = a.pauseMs] {
                // The controller may kill the workstation now, in the middle of the audit.
                out << "PAUSE\n";
                out.flush();
                QThread::msleep(ms);
            };
        Workstation(book, registry, a).run();
    } catch (const std::exception &e) {
        // Anything thrown outside the per-bill handlers ends the run with a failed line and exit
        // code 2.
        out << "failed\t" << e.what() << "\n";
        return 2;
    }
    return 0;
}
