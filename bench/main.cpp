// vorta-bench: the main work measured as a ratio against a raw baseline timed in the same
// run, so the figures mean the same on any machine.
//
//   vorta-bench [--pg "host=… port=… user=…"] [--rounds N] [--only NAME]
//               [--bills N] [--book-bills N] [--keep DIR]
//
// NAME picks one group: insert, bill, posting, filter, grid, pdf, goods, query, import.

#include "bench.h"

#include "bills/purchase_sales/checkbill.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/session.h"
#include "forms/datagrid.h"
#include "masterdata/goods.h"
#include "platform/datasetroutines.h"
#include "platform/dbserver.h"
#include "reports/engine.h"
#include "shell/template.h"
#include <QDir>

#include <QPainter>
#include <QPdfWriter>

#include <QApplication>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace vorta;
using namespace vorta::bench;

namespace vorta::bench {

// Every benchmark prints through this stream. report and the other printers flush after each line,
// so results appear while later groups are still running.
QTextStream out(stdout);

// Runs setup and then work `rounds` times, timing only the work, and returns the middle time in
// milliseconds. After sorting it takes index size/2, so 5 rounds give the third-fastest time and 4
// rounds give the upper of the two middle ones. rounds must be at least 1: main clamps --rounds to
// 1 or more, and the callers' std::min keeps that.
double medianMs(int rounds, const std::function<void()> &setup, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < rounds; ++i) {
        setup();
        QElapsedTimer t;
        t.start();
        work();
        // Nanoseconds over 1e6 give milliseconds, so 2,500,000 ns becomes 2.5 ms.
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Prints the name padded to 44 characters, then both times and ms divided by the baseline. A ratio
// of 1.50 means the work took half as long again as the raw baseline.
void report(const QString &name, double ms, double baselineMs)
{
    out << qSetFieldWidth(44) << Qt::left << name << qSetFieldWidth(0)
        << QString::asprintf("%9.2f ms  baseline %9.2f ms  ratio %5.2f\n", ms, baselineMs,
                             ms / baselineMs);
    out.flush();
}

// Fills ds with `rows` goods in five typed fields. Row 42 reads G0000042, goods 42, Qty 42, Price
// 10.5, and a BuildDate 42 seconds after the base time. Names repeat every 100 rows and Qty every
// 50, and benchFilter's expected count relies on that.
void makeGoods(DataSet &ds, int rows)
{
    ds.setFields({{"GoodsNo"},
                  {"GoodsName"},
                  {"Qty", {}, FieldType::Integer},
                  {"Price", {}, FieldType::Float},
                  {"BuildDate", {}, FieldType::DateTime}});
    // All rows are appended between disableControls and enableControls and posted once at the end.
    ds.disableControls();
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 0));
    for (int i = 0; i < rows; ++i) {
        ds.append();
        ds.setValue(i, 0, QStringLiteral("G%1").arg(i, 7, 10, QLatin1Char('0')));
        ds.setValue(i, 1, QStringLiteral("goods %1").arg(i % 100));
        ds.setValue(i, 2, i % 50);
        ds.setValue(i, 3, i * 0.25);
        ds.setValue(i, 4, when.addSecs(i));
    }
    ds.post();
    ds.enableControls();
}

// An empty database for one benchmark, whatever an interrupted run left behind.
void recreate(const DbServer &server, const QString &name)
{
    // exists is checked first so that drop only runs on a database that is there, and create never
    // meets a leftover one.
    if (server.exists(name))
        server.drop(name);
    server.create(name);
}

} // namespace vorta::bench

namespace {

// Writes 10,000 makeGoods rows into a plain five-column table in two ways: ExecBatchInsert, and
// one prepared INSERT inside one transaction. The table is emptied before every round, outside the
// timing.
void benchBatchInsert(const ServerProfile &profile, const QString &label, int rounds)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("Bench"));
    {
        Connection conn(QStringLiteral("Bench"));
        conn.open(profile, QStringLiteral("Bench"));
        conn.execBatch(
            QStringLiteral("CREATE TABLE Goods(GoodsNo TEXT, GoodsName TEXT, Qty INTEGER, "
                           "Price DOUBLE PRECISION, BuildDate TIMESTAMP)"));
        DataSet ds;
        makeGoods(ds, 10000);
        const auto empty = [&] {
            conn.execBatch(QStringLiteral("DELETE FROM Goods"));
        };
        const double raw = medianMs(rounds, empty, [&] {
            conn.database().transaction();
            QSqlQuery q(conn.database());
            q.prepare(QStringLiteral("INSERT INTO Goods VALUES(?,?,?,?,?)"));
            for (int r = 0; r < ds.rowCount(); ++r) {
                // The DateTime column is bound as text in yyyy-MM-dd HH:mm:ss form. The other four
                // columns are bound as the DataSet holds them.
                for (int f = 0; f < 5; ++f)
                    q.bindValue(f,
                                f == 4 ? QVariant(ds.value(r, f).toDateTime().toString(
                                    QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                       : ds.value(r, f));
                q.exec();
            }
            conn.database().commit();
        });
        // The statement is built once, outside the timing, so only runCommand and ExecBatchInsert
        // are measured.
        const QString sql = BuildInsertSql(conn, QStringLiteral("Goods"), ds);
        const double ours = medianMs(rounds, empty, [&] {
            conn.runCommand([&](Connection &c) { ExecBatchInsert(c, sql, ds); });
        });
        report(QStringLiteral("ExecBatchInsert 10,000 rows (%1)").arg(label), ours, raw);
    }
    server.drop("Bench");
}

// Filters 100,000 in-memory rows by a text condition and compares that with a hand-written loop
// over the same rows. No database is involved.
void benchFilter(int rounds)
{
    DataSet ds;
    makeGoods(ds, 100000);
    const auto noSetup = [] {
    };
    // Names repeat every 100 rows and Qty every 50, so the "goods 7" rows are i = 7, 107, 207… and
    // all have Qty 7. matched therefore comes to 1,000.
    int matched = 0;
    const double raw = medianMs(rounds, noSetup, [&] {
        matched = 0;
        for (int r = 0; r < ds.rowCount(); ++r) {
            const QVector<QVariant> &v = ds.rowValues(r);
            if (v[1].toString() == QLatin1String("goods 7") && v[2].toLongLong() >= 7)
                ++matched;
        }
    });
    // The setup clears the filter before each round, so every timed SetDataSetFilter starts from
    // all 100,000 rows, and rowCount afterwards counts only the matches.
    int filtered = 0;
    const double ours = medianMs(
        rounds, [&] { SetDataSetFilter(ds, QString()); },
        [&] {
            SetDataSetFilter(ds, QStringLiteral("GoodsName = 'goods 7' and Qty >= 7"));
            filtered = ds.rowCount();
        });
    // A mismatch is printed but does not stop the run, and the time is still reported.
    if (filtered != matched)
        out << "filter mismatch: " << filtered << " vs " << matched << "\n";
    report(QStringLiteral("DataSet filter 100,000 rows"), ours, raw);
}

// A list window over 100,000 rows, from its dictionary entry to the first rows painted,
// against running the same query and reading every row.
void benchDictionaryWindow(const ServerProfile &profile, int rounds)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchGrid"));
    {
        Connection conn(QStringLiteral("BenchGrid"));
        conn.open(profile, QStringLiteral("BenchGrid"));
        conn.runCommand([](Connection &c) {
            // The book schema is applied without its rows, so the dictionary tables XTSqlData and
            // XTSqlField hold only the frmBench entries written next.
            ApplySchema(c, BookSchema(), {});
            c.execBatch(
                QStringLiteral("CREATE TABLE Goods(GoodsNo TEXT, GoodsName TEXT, Qty INTEGER, "
                               "Price DOUBLE PRECISION, BuildDate TIMESTAMP)"));
            // The stored statement ends in %s where its condition goes. Both sides pass " 1=1 " to
            // FillDataSql for it, so the whole table comes back.
            c.exec(QStringLiteral(
                "INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql) VALUES('frmBench', "
                "'Bench', 'Basic Data', 'Select GoodsNo, GoodsName, Qty, Price, BuildDate "
                "From Goods Where %s')"));
            const QStringList fields = {"GoodsNo", "GoodsName", "Qty", "Price", "BuildDate"};
            // Adds one XTSqlField row per column, with serial numbers 1 to 5, width 100, and the
            // field name also used as both captions.
            for (int i = 0; i < fields.size(); ++i)
                c.exec(QStringLiteral(
                           "INSERT INTO XTSqlField(DataNo, SerialNo, SqFieldName, SqCFieldName, "
                           "CClientName, ClientWidth) VALUES('frmBench', :s, :f, :f, :f, 100)"),
                       {{QStringLiteral("s"), i + 1}, {QStringLiteral("f"), fields[i]}});
        });
        DataSet rows;
        makeGoods(rows, 100000);
        conn.runCommand([&](Connection &c) {
            ExecBatchInsert(c, BuildInsertSql(c, QStringLiteral("Goods"), rows), rows);
        });
        const QString sql
            = FillDataSql(GetDataSql(conn, QStringLiteral("frmBench")), QStringLiteral(" 1=1 "));
        // The baseline runs the filled statement and reads all five values of every row. Summing
        // isValid makes each value actually be fetched.
        const double raw = medianMs(
            rounds, [] {},
            [&] {
                Query q = conn.exec(sql);
                qsizetype n = 0;
                while (q.next()) {
                    for (int f = 0; f < 5; ++f)
                        n += q.value(f).isValid();
                }
            });
        // With VORTA_BENCH_DETAIL set, one extra untimed pass prints how long each stage takes
        // (load, model, dictionary, show) before the medians are taken.
        if (qEnvironmentVariableIsSet("VORTA_BENCH_DETAIL")) {
            QElapsedTimer t;
            t.start();
            DataSet data;
            OpenDataSet(conn, data, sql);
            out << "load " << t.restart() << " ms\n";
            DataGrid grid;
            grid.setDataSet(&data);
            out << "model " << t.restart() << " ms\n";
            grid.applyDictionary(conn, QStringLiteral("frmBench"));
            out << "dictionary " << t.restart() << " ms\n";
            grid.resize(1000, 600);
            grid.show();
            QApplication::processEvents();
            out << "show " << t.restart() << " ms\n";
            out.flush();
        }
        // Each round repeats the whole path: it fetches the statement from the dictionary again,
        // loads the rows, builds the grid, applies the dictionary, adds a Qty footer sum and shows
        // the grid. processEvents lets the shown grid lay out and paint inside the timing.
        const double ours = medianMs(
            rounds, [] {},
            [&] {
                DataSet data;
                OpenDataSet(conn, data,
                            FillDataSql(GetDataSql(conn, QStringLiteral("frmBench")),
                                        QStringLiteral(" 1=1 ")));
                DataGrid grid;
                grid.setDataSet(&data);
                grid.applyDictionary(conn, QStringLiteral("frmBench"));
                grid.setFooterSums({QStringLiteral("Qty")});
                grid.resize(1000, 600);
                grid.show();
                QApplication::processEvents();
            });
        report(QStringLiteral("Dictionary window 100,000 rows"), ours, raw);
    }
    server.drop("BenchGrid");
}

} // namespace

// A list of 50 pages to PDF through a template, against drawing the same cells and texts
// with QPainter straight onto a PDF writer.
void benchRenderPdf(int rounds)
{
    using namespace reports;
    // 37 rows per page times 50 pages, less 5, gives 1,845 rows, so the last page is not full.
    constexpr int rowsPerPage = 37, pages = 50;
    DataSet goods;
    makeGoods(goods, rowsPerPage * pages - 5);
    ReportTemplate list;
    list.title = QStringLiteral("Goods");
    const QStringList fields = {QStringLiteral("GoodsNo"), QStringLiteral("GoodsName"),
                                QStringLiteral("Qty"), QStringLiteral("Price")};
    // The widths add up to 190. Each detail cell is a copy of its header cell with the text
    // [Field], so both bands share the same rectangles and frames.
    const double widths[] = {40, 80, 30, 40};
    Band header {BandType::PageHeader, 7, {}}, detail {BandType::DetailData, 7, {}};
    double x = 0;
    for (int c = 0; c < fields.size(); ++c) {
        ReportObject title;
        title.rect = QRectF(x, 0, widths[c], 7);
        title.text = fields[c];
        title.frame = QStringLiteral("ltrb");
        header.objects << title;
        ReportObject cell = title;
        cell.text = QLatin1Char('[') + fields[c] + QLatin1Char(']');
        detail.objects << cell;
        x += widths[c];
    }
    ReportObject pageNo;
    pageNo.rect = QRectF(0, 0, 190, 6);
    pageNo.text = QStringLiteral("[Page]/[PageCount]");
    // The template has three bands: the page header, the detail, and a footer showing the page
    // number over the page count.
    list.bands << header << detail << Band {BandType::PageFooter, 8, {pageNo}};
    ReportData data;
    data.detail = &goods;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    int printedPages = 0;
    const double ms = medianMs(
        rounds, [] {},
        [&] {
            // printedPages comes from the prepared report and sets how many pages the baseline
            // draws, so the template run has to come first.
            const PreparedReport out = PrepareReport(list, data);
            printedPages = int(out.pages.size());
            WritePdf(out, file);
        });
    const double baseline = medianMs(
        rounds, [] {},
        [&] {
            QPdfWriter writer(file);
            writer.setResolution(1200);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter p(&writer);
            QFont font;
            font.setFamilies({QStringLiteral("WenQuanYi Micro Hei")});
            font.setPointSizeF(10);
            p.setFont(font);
            // At 1200 dots per inch one millimetre is 1200/25.4, about 47.24 dots, so px turns the
            // layout's millimetres into device units.
            const double px = 1200 / 25.4;
            int row = 0;
            for (int page = 0; page < printedPages; ++page) {
                if (page > 0)
                    writer.newPage();
                for (int line = 0; line <= rowsPerPage && row < goods.rowCount(); ++line) {
                    double cx = 10;
                    for (int c = 0; c < fields.size(); ++c) {
                        const QRectF r(cx * px, (10 + line * 7) * px, widths[c] * px, 7 * px);
                        p.drawRect(r);
                        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                                   line == 0 ? fields[c] : goods.displayText(row, c));
                        cx += widths[c];
                    }
                    if (line > 0)
                        ++row;
                }
                // The page footer goes 280 mm down and reads page over pages, for example 3/50.
                p.drawText(QRectF(10 * px, 280 * px, 190 * px, 6 * px), Qt::AlignLeft,
                           QStringLiteral("%1/%2").arg(page + 1).arg(printedPages));
            }
        });
    report(QStringLiteral("Template list to PDF (%1 pages)").arg(printedPages), ms, baseline);
}

// 10,000 goods through the common save (code, key, DownLogNo, checks, log line, each its
// own transaction as the dialog saves them), against raw inserts of the same rows, each its
// own transaction too.
void benchSaveGoods(const ServerProfile &profile, int rounds)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchGoods"));
    Connection book(QStringLiteral("BenchGoods"));
    book.open(profile, QStringLiteral("BenchGoods"));
    book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
    // This session sets no UserNo, so SaveGoods runs with only the user name and the organisation.
    Session session;
    session.UserName = QStringLiteral("Administrator");
    session.OrgDptNo = QStringLiteral("1111");
    constexpr int rows = 10000;
    const auto empty = [&] {
        book.execBatch(QStringLiteral("DELETE FROM JBGoods; DELETE FROM XTUserLog"));
    };
    // The prepared insert runs outside any explicit transaction, so each row stands alone, like
    // one save per goods row. For i = 1 the key is 1111000001 and the code is 00001.
    const double raw = medianMs(rounds, empty, [&] {
        QSqlQuery q(book.database());
        q.prepare(QStringLiteral("INSERT INTO JBGoods(GoodsNo,GoodsCode,GoodsName,BaseUnit,"
                                 "SRefPrice,StopFlag) VALUES(?,?,?,?,?,0)"));
        for (int i = 1; i <= rows; ++i) {
            q.bindValue(0, QStringLiteral("1111%1").arg(i, 6, 10, QLatin1Char('0')));
            q.bindValue(1, QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
            q.bindValue(2, QStringLiteral("Goods %1").arg(i));
            q.bindValue(3, QStringLiteral("kg"));
            q.bindValue(4, 2.5);
            q.exec();
        }
    });
    const double ours = medianMs(rounds, empty, [&] {
        // Each SaveGoods call gets only the name, the unit and the price. The code, key and the
        // rest are left to the save.
        for (int i = 1; i <= rows; ++i)
            SaveGoods(book, session,
                      {{QStringLiteral("GoodsName"), QStringLiteral("Goods %1").arg(i)},
                       {QStringLiteral("BaseUnit"), QStringLiteral("kg")},
                       {QStringLiteral("SRefPrice"), 2.5}},
                      {}, {}, {});
    });
    // main only ever passes the embedded profile here, so the label is fixed.
    report(QStringLiteral("Save 10,000 goods (SQLite)"), ours, raw);
}

// Saving a 200-line bill through the document (numbering, checks, the save counter, the log
// line, every line written) against inserting the same rows in one transaction.
void benchSaveBill(const ServerProfile &profile, const QString &label, int rounds)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchBill"));
    {
        Connection book(QStringLiteral("BenchBill"));
        book.open(profile, QStringLiteral("BenchBill"));
        book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
        constexpr int lines = 200;
        book.runCommand([&](Connection &c) {
            c.exec(QStringLiteral("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) "
                                  "VALUES('S1', 's1', 'Supplier')"));
            c.exec(QStringLiteral("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', "
                                  "'w1', 'Main')"));
            // One prepared statement adds goods G0 to G199, with codes c0 to c199, price 2.5 and
            // cost 1.25. The bill below reads them back through ReadGoods.
            Statement goods(c,
                            QStringLiteral("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, "
                                           "BaseUnit, BRefPrice, CostPrice, StopFlag) "
                                           "VALUES(:n, :c, :m, 'kg', 2.5, 1.25, 0)"));
            for (int i = 0; i < lines; ++i)
                goods.execValues({QStringLiteral("G%1").arg(i), QStringLiteral("c%1").arg(i),
                                  QStringLiteral("Goods %1").arg(i)});
        });
        Session session;
        session.UserNo = QStringLiteral("001");
        session.UserName = QStringLiteral("Administrator");
        session.OrgDptNo = QStringLiteral("1111");
        session.GetBillType = 1;
        BillKind kind = PurchaseReceiptKind();
        kind.priceSide.reset(); // prices are the benchmark's own, the registry is not needed
        BillDocument bill(book, book, session, kind);
        // OpenBill runs once, and every round then starts over with NewBill inside enter.
        bill.OpenBill();
        QList<QVariantMap> goods;
        // The goods are read once here, so no round spends time looking them up.
        for (int i = 0; i < lines; ++i)
            goods << ReadGoods(book, QStringLiteral("G%1").arg(i));
        const auto empty = [&] {
            book.execBatch(QStringLiteral("DELETE FROM CKJHCheckDetail; DELETE FROM CKJHCheck; "
                                          "DELETE FROM XTUserLog"));
        };
        // enter is the untimed setup of each save. It empties the bill tables and types a fresh
        // 200-line bill at price 2.5 with quantities cycling 1 to 7, so every round saves the same
        // bill into empty tables.
        const auto enter = [&] {
            empty();
            bill.NewBill();
            bill.setHeader(QStringLiteral("SupplierNo"), QStringLiteral("S1"));
            bill.setHeader(QStringLiteral("StoreNo"), QStringLiteral("W1"));
            for (int i = 0; i < lines; ++i) {
                const int row = bill.appendLine();
                bill.fillLineFromGoods(row, goods[i]);
                bill.editLine(row, QStringLiteral("Price"), 2.5);
                bill.editLine(row, QStringLiteral("Quantity"), 1 + i % 7);
            }
        };
        // The same rows as the document writes them, straight into the tables.
        QList<QVariantList> rows;
        // One untimed entry fills dtsDetail, so the baseline can copy exactly the twelve detail
        // values the document worked out, with OrderNo replaced by RAW.
        enter();
        const QStringList columns = {
            QStringLiteral("OrderNo"),  QStringLiteral("SerialNo"), QStringLiteral("GoodsNo"),
            QStringLiteral("Unit"),     QStringLiteral("UnitRate"), QStringLiteral("UnitQuantity"),
            QStringLiteral("Quantity"), QStringLiteral("Price"),    QStringLiteral("BuyAmount"),
            QStringLiteral("Amount"),   QStringLiteral("CKPrice"),  QStringLiteral("CKAmount")};
        for (int r = 0; r < bill.dtsDetail.rowCount(); ++r) {
            QVariantList values;
            for (const QString &c : columns)
                values << (c == QLatin1String("OrderNo") ? QVariant(QStringLiteral("RAW"))
                                                         : bill.dtsDetail.value(r, c));
            rows << values;
        }
        // The baseline writes one header and 200 lines in one transaction. Its empty setup deletes
        // the previous round's RAW rows, so the same key can be used every round.
        const double raw = medianMs(rounds, empty, [&] {
            book.database().transaction();
            QSqlQuery head(book.database());
            head.prepare(QStringLiteral("INSERT INTO CKJHCheck(OrderNo, OrderDate, SupplierNo, "
                                        "StoreNo, Operator, Amount, CKAmount) "
                                        "VALUES(?,?,?,?,?,?,?)"));
            for (const QVariant &v :
                 {QVariant(QStringLiteral("RAW")), QVariant(QStringLiteral("2026-01-01 00:00:00")),
                  QVariant(QStringLiteral("S1")), QVariant(QStringLiteral("W1")),
                  QVariant(QStringLiteral("Administrator")), QVariant(100.0), QVariant(50.0)})
                head.addBindValue(v);
            head.exec();
            QSqlQuery line(book.database());
            line.prepare(
                QStringLiteral("INSERT INTO CKJHCheckDetail(%1) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)")
                    .arg(columns.join(QLatin1Char(','))));
            for (const QVariantList &values : std::as_const(rows)) {
                for (int i = 0; i < values.size(); ++i)
                    line.bindValue(i, values[i]);
                line.exec();
            }
            book.database().commit();
        });
        QString error;
        // Each round types the bill in enter, untimed, and then times SaveBill alone. error keeps
        // only the last round's message, which is checked once afterwards.
        const double ours = medianMs(rounds, enter, [&] { error = bill.SaveBill(); });
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        report(QStringLiteral("Save a 200-line bill (%1)").arg(label), ours, raw);
    }
    server.drop(QStringLiteral("BenchBill"));
}

int main(int argc, char *argv[])
{
    // offscreen is set only when no platform is given, so the grid and PDF groups run without a
    // display while a chosen platform is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --pg overrides the VORTA_TEST_PG environment value. With neither one set, every PostgreSQL
    // group is skipped.
    QString pg = qEnvironmentVariable("VORTA_TEST_PG");
    int rounds = 5;
    int bills = 300, bookBills = 100000;
    QString keepDir = QDir::homePath() + QStringLiteral("/.cache/vorta-bench");
    QString only;
    const QStringList args = app.arguments();
    // Every option takes a value, so the loop stops one word before the end. A flag given last
    // without a value is ignored, and so is any unknown word. --rounds and --bills are clamped to
    // at least 1, and --book-bills to at least 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pg"))
            pg = args[++i];
        else if (args[i] == QLatin1String("--only"))
            only = args[++i];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--bills"))
            bills = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--book-bills"))
            bookBills = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keepDir = args[++i];
    }
    // This temporary directory holds the embedded databases and is removed when main returns.
    QTemporaryDir home;
    ServerProfile embedded;
    embedded.home = home.path();
    embedded.serverName = QStringLiteral(".");
    // The process id in the prefix keeps two runs on the same machine from using the same database
    // names.
    embedded.dbPrefix = QStringLiteral("bench%1_").arg(QCoreApplication::applicationPid());
    // The large books of the receipts group outlive a run: made once, they take long.
    ServerProfile keep = embedded;
    keep.home = keepDir;
    // The prefix is fixed so that the next run finds the large books this run left.
    keep.dbPrefix = QStringLiteral("benchkeep_");
    // An empty --only selects every group. Otherwise only the group whose name matches exactly
    // runs.
    const auto want = [&only](const char *group) {
        return only.isEmpty() || only == QLatin1String(group);
    };
    try {
        if (want("insert"))
            benchBatchInsert(embedded, QStringLiteral("SQLite"), rounds);
        if (!pg.isEmpty()) {
            ServerProfile server = embedded;
            QString host = QStringLiteral("127.0.0.1"), port = QStringLiteral("5432");
            // The text is split on spaces into key=value parts. section(…, 1) keeps everything
            // after the first '=', so a value that contains '=' survives whole. Keys other than
            // host, port, user and password are ignored. For example, "host=db port=6543 user=u"
            // gives serverName db:6543 and login u.
            for (const QString &part : pg.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString key = part.section(QLatin1Char('='), 0, 0);
                const QString value = part.section(QLatin1Char('='), 1);
                if (key == QLatin1String("host"))
                    host = value;
                else if (key == QLatin1String("port"))
                    port = value;
                else if (key == QLatin1String("user"))
                    server.login = value;
                else if (key == QLatin1String("password"))
                    server.password = value;
            }
            server.serverName = host + QLatin1Char(':') + port;
            if (want("insert"))
                benchBatchInsert(server, QStringLiteral("PostgreSQL"), rounds);
            if (want("bill"))
                benchSaveBill(server, QStringLiteral("PostgreSQL"), rounds);
            if (want("posting"))
                benchPosting(server, QStringLiteral("PostgreSQL"), rounds);
            if (want("receipts")) {
                // The kept PostgreSQL profile uses the same server and login with the fixed keep
                // prefix, so its large book lives on that server between runs.
                ServerProfile kept = server;
                kept.dbPrefix = keep.dbPrefix;
                // PostgreSQL gets half the bills, so the default of 300 becomes 150 there.
                benchReceipts(server, QStringLiteral("PostgreSQL"), bills / 2, bookBills, kept);
            }
            // The query and import groups are limited to three rounds on either backend.
            if (want("query"))
                benchQueryWindow(server, QStringLiteral("PostgreSQL"), std::min(rounds, 3));
            if (want("import"))
                benchImport(server, QStringLiteral("PostgreSQL"), std::min(rounds, 3));
        }
        if (want("bill"))
            benchSaveBill(embedded, QStringLiteral("SQLite"), rounds);
        if (want("posting"))
            benchPosting(embedded, QStringLiteral("SQLite"), rounds);
        if (want("receipts"))
            benchReceipts(embedded, QStringLiteral("SQLite"), bills, bookBills, keep);
        if (want("query"))
            benchQueryWindow(embedded, QStringLiteral("SQLite"), std::min(rounds, 3));
        // filter and pdf use no database, and grid and goods run only against the embedded
        // profile.
        if (want("filter"))
            benchFilter(rounds);
        if (want("grid"))
            benchDictionaryWindow(embedded, rounds);
        if (want("pdf"))
            benchRenderPdf(rounds);
        if (want("goods"))
            benchSaveGoods(embedded, std::min(rounds, 3));
        if (want("import"))
            benchImport(embedded, QStringLiteral("SQLite"), std::min(rounds, 3));
    } catch (const std::exception &e) {
        // Any exception ends the run: its message is printed, main returns 1, and the groups after
        // it do not run.
        out << "failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
