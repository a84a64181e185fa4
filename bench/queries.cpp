// The query window over a large bill-line table: how soon its first rows show and how fast the
// whole result streams in, against the raw statement read on its own connection, and what a
// million loaded rows cost in memory.

#include "bench.h"

#include "core/dictionary.h"
#include "platform/dbserver.h"
#include "platform/rowloader.h"
#include "reports/querywindow.h"
#include "shell/template.h"

#include <malloc.h>

#include <QEventLoop>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace vorta::bench {

namespace {

constexpr int billCount = 10000;
constexpr int linesPerBill = 100;

// 10,000 audited receipts of 100 lines each, dated today, made by the server itself.
void fillLines(Connection &book)
{
    const bool pg = book.backend() == Backend::Postgres;
    const QString bills = pg
        ? QStringLiteral("INSERT INTO CKJHCheck(OrderNo, OrderDate, SupplierNo, StoreNo, "
                         "InOutTypeNo, CheckFlag, Operator) SELECT 'B' || lpad(i::text, 6, '0'), "
                         ":d, 'S1', 'W1', 1, 1, 'bench' FROM generate_series(0, %1) i")
        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                         "i<%1) INSERT INTO CKJHCheck(OrderNo, OrderDate, SupplierNo, StoreNo, "
                         "InOutTypeNo, CheckFlag, Operator) SELECT 'B' || substr('000000' || i, "
                         "-6, 6), :d, 'S1', "
                         "'W1', 1, 1, 'bench' FROM n");
    const QString lines = pg
        ? QStringLiteral("INSERT INTO CKJHCheckDetail(OrderNo, SerialNo, GoodsNo, Unit, Quantity, "
                         "Price, BuyAmount, TaxAmount, Amount) SELECT 'B' || lpad((i / %2)::text, "
                         "6, '0'), i % %2 + 1, 'G' || (i % 50), 'kg', 1 + i % 7, 2.5, 2.5 * (1 + "
                         "i % 7), 0, 2.5 * (1 + i % 7) FROM generate_series(0, %1) i")
        : QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
            "i<%1) INSERT INTO CKJHCheckDetail(OrderNo, SerialNo, GoodsNo, Unit, "
            "Quantity, Price, BuyAmount, TaxAmount, Amount) SELECT 'B' || substr('000000' || "
            "(i / %2), -6, 6), i % %2 + 1, 'G' || (i % 50), 'kg', 1 + i % 7, 2.5, 2.5 * (1 + "
            "i % 7), 0, 2.5 * (1 + i % 7) FROM n");
    book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) "
                              "VALUES('S1', 's1', 'Supplier')"));
        c.exec(QStringLiteral("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', "
                              "'w1', 'Main')"));
        for (int g = 0; g < 50; ++g)
            c.exec(QStringLiteral("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, "
                                  "StopFlag) VALUES(:n, :c, :m, 'kg', 0)"),
                   {{QStringLiteral("n"), QStringLiteral("G%1").arg(g)},
                    {QStringLiteral("c"), QStringLiteral("c%1").arg(g)},
                    {QStringLiteral("m"), QStringLiteral("Goods %1").arg(g)}});
        c.exec(bills.arg(billCount - 1), {{QStringLiteral("d"), QDateTime::currentDateTime()}});
        c.exec(lines.arg(billCount * linesPerBill - 1).arg(linesPerBill));
    });
}

// Bytes in use on the heap: unlike the resident size, it does not count what the allocator
// kept from earlier runs.
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

} // namespace

void benchQueryWindow(const ServerProfile &profile, const QString &label, int rounds)
{
    DbServer server(profile);
    const QString name = QStringLiteral("BenchQuery");
    recreate(server, name);
    {
        Connection book(name);
        book.open(profile, name);
        book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
        fillLines(book);
        const QueryDescriptor *list = FindQueryDescriptor(QStringLiteral("frmQryCKJHCheckDetail"));
        if (!list)
            throw std::runtime_error("the purchase bill list is not shipped");
        const BuiltCondition month
            = DefaultQueryCondition(book.dialect(), *list, QDate::currentDate());
        const QString sql = QueryStatement(GetDataSql(book, list->dataNo), QString(), month);

        // The raw statement on a connection of its own, as the loader's worker has.
        QList<double> rawFirsts;
        const double rawAll = medianMs(
            rounds, [] {},
            [&] {
                Connection raw(QStringLiteral("BenchQueryRaw"));
                raw.open(profile, name);
                raw.setStreamsRows(true);
                QElapsedTimer t;
                t.start();
                Query q = raw.exec(sql, month.params);
                q.next();
                rawFirsts << t.nsecsElapsed() / 1e6;
                const int fields = q.record().count();
                qsizetype n = 0;
                do {
                    for (int f = 0; f < fields; ++f)
                        n += q.value(f).isValid();
                } while (q.next());
            });

        // The window's way: the loader's worker with its own connection, rows handed over in
        // batches to a data set on this thread. A round's rows are freed before the next
        // round, untimed, as a closed window frees them.
        QList<double> firsts;
        std::unique_ptr<DataSet> kept;
        const double all = medianMs(
            rounds,
            [&] {
                // The heap tidies the million freed rows at its next large request; that
                // belongs to freeing them, not to the next load.
                kept.reset();
                malloc_trim(0);
            },
            [&] {
                kept = std::make_unique<DataSet>();
                RowLoader loader;
                QEventLoop loop;
                QElapsedTimer t;
                t.start();
                QObject::connect(&loader, &RowLoader::progress, &loop, [&](int n) {
                    if (n <= loader.batchSize)
                        firsts << t.nsecsElapsed() / 1e6;
                });
                if (qEnvironmentVariableIsSet("VORTA_BENCH_DETAIL"))
                    QObject::connect(&loader, &RowLoader::fieldsReady, &loop, [&] {
                        out << "fields after " << t.nsecsElapsed() / 1e6 << " ms\n";
                    });
                QObject::connect(&loader, &RowLoader::finished, &loop, &QEventLoop::quit);
                QObject::connect(&loader, &RowLoader::failed, &loop, [&](const QString &why) {
                    out << "failed: " << why << "\n";
                    loop.quit();
                });
                loader.start(profile, name, sql, month.params, kept.get());
                loop.exec();
            });
        if (qEnvironmentVariableIsSet("VORTA_BENCH_DETAIL"))
            for (double f : firsts)
                out << "first rows after " << f << " ms\n";
        std::sort(firsts.begin(), firsts.end());
        std::sort(rawFirsts.begin(), rawFirsts.end());
        const double rawFirst = rawFirsts.value(rawFirsts.size() / 2);
        const double first = firsts.value(firsts.size() / 2);
        report(QStringLiteral("Query window first rows, 1,000,000 lines (%1)").arg(label), first,
               rawFirst);
        report(QStringLiteral("Query window whole load, 1,000,000 lines (%1)").arg(label), all,
               rawAll);

        // What the loaded rows hold on to: the window keeps them for as long as it is open.
        kept.reset();
        const double before = heapMb();
        {
            DataSet rows;
            RowLoader loader;
            QEventLoop loop;
            QObject::connect(&loader, &RowLoader::finished, &loop, &QEventLoop::quit);
            QObject::connect(&loader, &RowLoader::failed, &loop, &QEventLoop::quit);
            loader.start(profile, name, sql, month.params, &rows);
            loop.exec();
            const double after = heapMb();
            out << QStringLiteral("Query window memory, %1 rows (%2)")
                       .arg(rows.rowCount())
                       .arg(label)
                       .leftJustified(44)
                << QString::asprintf("%9.1f MB  %6.0f bytes a row\n", after - before,
                                     (after - before) * 1024 * 1024 / std::max(1, rows.rowCount()));
            out.flush();
        }
    }
    server.drop(name);
}

} // namespace vorta::bench
