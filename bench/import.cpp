// Importing base data: 100,000 goods from an .xlsx through the wizard's engine (reading the
// workbook, names resolved to keys, keys from the organisation code, every row able to fail
// alone) against inserting the same rows with one prepared statement in one transaction.

#include "bench.h"

#include "core/session.h"
#include "masterdata/baseimport.h"
#include "masterdata/importsources.h"
#include "platform/dataset.h"
#include "platform/dbserver.h"
#include "platform/sheetexport.h"
#include "shell/template.h"

#include <QSqlQuery>
#include <QTemporaryDir>

namespace vorta::bench {

// Times a goods import in two measured parts, reading the .xlsx into a SheetTable and writing it
// into the book with ImportBaseRows, against one raw baseline. The first report line divides their
// sum by the raw time, and the second divides the write alone by it.
void benchImport(const ServerProfile &profile, const QString &label, int rounds)
{
    constexpr int rows = 100000;
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchImport"));
    {
        Connection book(QStringLiteral("BenchImport"));
        book.open(profile, QStringLiteral("BenchImport"));
        book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
        // OrgDptNo 1111 also starts every key the raw baseline writes by hand: goods type 11110001
        // and goods 1111000001.
        Session session;
        session.UserNo = QStringLiteral("001");
        session.UserName = QStringLiteral("Administrator");
        session.OrgDptNo = QStringLiteral("1111");

        DataSet sheet;
        sheet.setFields({{QStringLiteral("code")},
                         {QStringLiteral("name")},
                         {QStringLiteral("kind")},
                         {QStringLiteral("unit")},
                         {QStringLiteral("price"), {}, FieldType::Float},
                         {QStringLiteral("bar")}});
        // These become the column labels of the exported sheet. The import gets its columns from
        // the file read back, and AutoMapColumns maps them, so these labels are what it has to go
        // on.
        const QStringList captions = {QStringLiteral("商品代码"),
                                      QStringLiteral("商品名称"),
                                      QStringLiteral("Goods Type"),
                                      QStringLiteral("Basic Unit"),
                                      QStringLiteral("Standard selling price"),
                                      QStringLiteral("Bar Code")};
        for (int c = 0; c < captions.size(); ++c)
            sheet.setFieldLabel(c, captions[c]);
        sheet.disableControls();
        // Row i = 42 holds code G000042, name Goods 42, kind Kind 2, unit box, price 43.5 and bar
        // code 6900000000042 ("69" followed by 42 padded to 11 digits). Kinds repeat every 20
        // rows, matching the 20 goods types the baseline creates.
        for (int i = 0; i < rows; ++i) {
            sheet.append();
            sheet.setValue(i, 0, QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')));
            sheet.setValue(i, 1, QStringLiteral("Goods %1").arg(i));
            sheet.setValue(i, 2, QStringLiteral("Kind %1").arg(i % 20));
            sheet.setValue(i, 3, QStringLiteral("box"));
            sheet.setValue(i, 4, 1.5 + i % 100);
            sheet.setValue(i, 5, QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')));
        }
        sheet.post();
        sheet.enableControls();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("goods.xlsx"));
        QString error;
        if (!ExportDataSetToXlsx(file, true, sheet, &error))
            throw std::runtime_error(error.toStdString());

        // This runs untimed before each round of the baseline and of the import, so both start
        // from empty goods, goods types and log tables.
        const auto empty = [&] {
            book.execBatch(QStringLiteral(
                "DELETE FROM JBGoods; DELETE FROM JBGoodsType; DELETE FROM XTUserLog"));
        };
        const double raw = medianMs(rounds, empty, [&] {
            book.runCommand([&](Connection &c) {
                // The baseline makes its 20 goods types itself, with keys 11110001 to 11110020 and
                // codes 001 to 020. Each goods row then gets type i % 20 + 1, so row 42 gets
                // 11110003, the type named Kind 2.
                for (int k = 0; k < 20; ++k)
                    c.exec(QStringLiteral("INSERT INTO JBGoodsType(GoodsTypeNo, GoodsTypeCode, "
                                          "GoodsTypeName, ParentNo, AutoCode) VALUES(:k, :c, :n, "
                                          "'0', :k)"),
                           {{QStringLiteral("k"),
                             QStringLiteral("1111%1").arg(k + 1, 4, 10, QLatin1Char('0'))},
                            {QStringLiteral("c"),
                             QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'))},
                            {QStringLiteral("n"), QStringLiteral("Kind %1").arg(k)}});
                QSqlQuery q(c.database());
                q.prepare(QStringLiteral("INSERT INTO JBGoods(GoodsCode,GoodsName,GoodsTypeNo,"
                                         "BaseUnit,SRefPrice,BarCode,DownLogNo,GoodsNo) "
                                         "VALUES(?,?,?,?,?,?,?,?)"));
                for (int i = 0; i < rows; ++i) {
                    q.bindValue(0, sheet.value(i, 0));
                    q.bindValue(1, sheet.value(i, 1));
                    q.bindValue(2,
                                QStringLiteral("1111%1").arg(i % 20 + 1, 4, 10, QLatin1Char('0')));
                    q.bindValue(3, sheet.value(i, 3));
                    q.bindValue(4, sheet.value(i, 4));
                    q.bindValue(5, sheet.value(i, 5));
                    // DownLogNo runs 1, 2, 3… and GoodsNo is 1111 followed by i + 1 in six digits,
                    // so row 0 gets 1111000001.
                    q.bindValue(6, i + 1);
                    q.bindValue(7, QStringLiteral("1111%1").arg(i + 1, 6, 10, QLatin1Char('0')));
                    // The first failing insert throws, which ends the whole run through main's
                    // handler.
                    if (!q.exec())
                        throw std::runtime_error("raw insert failed");
                }
            });
        });
        const ImportTarget &goods = *FindImportTarget(QStringLiteral("goods"));
        SheetTable read;
        ImportReport result;
        // Reading has no setup. read keeps the last round's table, and the import rounds below use
        // it.
        const double readMs = medianMs(
            rounds, [] {},
            [&] {
                const auto source = OpenImportFile(file, &error);
                read = ReadSheetTable(*source);
            });
        // The column mapping is worked out inside the timed work, so it counts toward importMs.
        const double importMs = medianMs(rounds, empty, [&] {
            result = ImportBaseRows(book, session, goods, read,
                                    AutoMapColumns(read.columns, ImportFields(book, goods), goods));
        });
        // Only the last round's report is checked. If fewer than 100,000 goods were added, its
        // first eight lines become the error text.
        if (result.added != rows)
            throw std::runtime_error(result.lines.mid(0, 8).join(QLatin1Char('\n')).toStdString());
        report(QStringLiteral("Import 100,000 goods from .xlsx (%1)").arg(label), readMs + importMs,
               raw);
        report(QStringLiteral("  of which the rows into the book"), importMs, raw);
    }
    server.drop(QStringLiteral("BenchImport"));
}

} // namespace vorta::bench
