/*
 * Defines two bill kinds that share one layout: a transfer between stores with a goods line table
 * and a notes line table. It also installs both kinds in a book. infoOf gives the registry each
 * kind's tables, dictionary numbers, flags and stock legs. behaviourOf gives the document its save
 * check, the columns a reversal negates, and the audit, anti-audit and reversal hooks, which post
 * and undo ledger moves. Register makes the kinds findable, and Install writes the tables together
 * with the XTSqlData and XTSqlField rows whose data numbers match the ones infoOf names.
 */
#include "testkind.h"

#include "bills/billdocument.h"
#include "core/billkinds.h"
#include "core/dbroutines.h"
#include "core/stockledger.h"
#include "platform/connection.h"
#include "platform/schema.h"
#include "shell/template.h"
#include "shell/upgrade.h"

#include <mutex>

using namespace vorta;

namespace testkind {

namespace {

// Install loops over these names, while Register names its kinds separately, so a new kind needs
// an entry in both places.
const char *tables[] = {"TKMove", "TKTill"};

// Each kind gets a header table named by t, plus <t>Detail and <t>Note, both keyed by OrderNo and
// SerialNo; for "TKMove" that is TKMove, TKMoveDetail and TKMoveNote. The header's store columns
// and OrderDate, and the Detail table's GoodsNo, SerialNo and Quantity, are the columns audit
// reads.
QString schemaOf(const QString &t)
{
    return QStringLiteral("table %1\n"
                          "  OrderNo text key\n  OrderDate timestamp\n  Operator text\n"
                          "  OutStoreNo text\n  InStoreNo text\n  Amount double\n"
                          "  CheckFlag flag\n  CheckMan text\n  CheckDate timestamp\n"
                          "  RedFlag flag\n  RedMan text\n  RedDate timestamp\n  HasRed flag\n"
                          "  EditCount int\n  Memo text\n"
                          "table %1Detail\n"
                          "  OrderNo text key\n  SerialNo int key\n  GoodsNo text\n"
                          "  Quantity double\n  Amount double\n"
                          "table %1Note\n"
                          "  OrderNo text key\n  SerialNo int key\n  NoteText text\n"
                          "  Amount double\n")
        .arg(t);
}

// Leg numbers of the two halves of a transfer, used by the stock entries in infoOf and by the
// moves audit posts; the verify test finds the in leg's ledger rows by 51.
constexpr int outLeg = 50, inLeg = 51;

BillKindInfo infoOf(const QString &t, const QString &caption)
{
    BillKindInfo k;
    k.name = t;
    k.caption = caption;
    k.headerTable = t;
    // The data numbers named here and in lines must equal the DataNo values Install writes into
    // XTSqlData.
    k.headerDataNo = QStringLiteral("SQL") + t;
    // The Detail table comes first and the Note table second; the tests reach the notes as
    // moreLines(0), and behaviourOf sets their red columns through moreLines[0].
    k.lines = {{t + QStringLiteral("Detail"), QStringLiteral("SQL%1Detail").arg(t),
                QStringLiteral("GoodsNo"), QStringLiteral("goods")},
               {t + QStringLiteral("Note"), QStringLiteral("SQL%1Note").arg(t),
                QStringLiteral("NoteText"), QStringLiteral("notes")}};
    k.numbering = QString(); // numbered by the test
    k.moduleNo = QStringLiteral("frm") + t;
    k.flags = {QStringLiteral("pending"), QStringLiteral("used")};
    k.figures = {QStringLiteral("Amount")};
    // Each Detail line leaves the header's OutStoreNo on leg 50 with sign -1 and enters its
    // InStoreNo on leg 51 with sign 1, the same pair audit builds by hand.
    k.stock = {{t + QStringLiteral("Detail"), QString::number(outLeg), QStringLiteral("-1"),
                QStringLiteral("h.OutStoreNo")},
               {t + QStringLiteral("Detail"), QString::number(inLeg), QStringLiteral("1"),
                QStringLiteral("h.InStoreNo")}};
    return k;
}

// The transfer of the stored lines: each goes out of one store and into the other at exactly
// what it left at.
void audit(Connection &c, const BillDocument &bill)
{
    // Reads the stored header rather than the document, so the stores and date are the ones that
    // were saved.
    const QString t = bill.kind().headerTable;
    const QString number = bill.strMTableIDValue;
    Query h = c.exec(QStringLiteral("SELECT OutStoreNo, InStoreNo, OrderDate FROM %1 WHERE "
                                    "OrderNo=:n")
                         .arg(t),
                     {{QStringLiteral("n"), number}});
    h.next();
    const QString from = h.value(0).toString(), to = h.value(1).toString();
    const QDateTime date = h.value(2).toDateTime();
    h.finish();
    QList<Move> moves;
    // Lines with no goods are skipped, and the rest are taken in SerialNo order, so the moves
    // follow the line numbers.
    Query q = c.exec(QStringLiteral("SELECT GoodsNo, SerialNo, Quantity FROM %1Detail WHERE "
                                    "OrderNo=:n AND COALESCE(GoodsNo,'')<>'' ORDER BY "
                                    "SerialNo")
                         .arg(t),
                     {{QStringLiteral("n"), number}});
    while (q.next()) {
        Move out;
        out.kind = MoveKind::TransferOut;
        out.goodsNo = q.value(0).toString();
        out.storeNo = from;
        out.leg = outLeg;
        out.lineTable = t + QStringLiteral("Detail");
        out.serialNo = q.value(1).toInt();
        out.quantity = q.value(2).toDouble();
        // The in move starts as a copy of the out move, so goods, line and quantity match exactly;
        // only kind, store and leg change.
        Move in = out;
        in.kind = MoveKind::TransferIn;
        in.storeNo = to;
        in.leg = inLeg;
        // pair is the index of the out move just built, because moves does not yet hold either
        // move: the first line pairs with 0 and lands at indexes 0 and 1, and the second line
        // pairs with 2.
        in.pair = int(moves.size());
        moves << out << in;
    }
    const BookOptions options = ReadBookOptions(c);
    PostMoves(c, LedgerBill {t, number, date}, moves, options, options.minusStorage);
}

// Shared by anti-audit, which passes an empty redNumber and therefore a null time, and by
// reversal, which passes the red copy's number and stamps it with the server's time.
void undo(Connection &c, const BillDocument &bill, const QString &redNumber)
{
    const BookOptions options = ReadBookOptions(c);
    ReverseBillStock(c, bill.kind().headerTable, bill.strMTableIDValue, options,
                     options.minusStorage, redNumber,
                     redNumber.isEmpty() ? QDateTime() : GetServerTime(c));
}

BillKind behaviourOf(const QString &t)
{
    // Starts from DescribedKind of the same name, which Register calls only after both kinds'
    // infos are registered.
    BillKind k = DescribedKind(t);
    k.footer = {QStringLiteral("GoodsNo"), QStringLiteral("Quantity")};
    // Reversal negates the header's Amount, the Detail lines' Quantity and Amount, and the notes'
    // Amount; a note of 2.5 becomes -2.5 in the test.
    k.redHeader = {QStringLiteral("Amount")};
    k.redLines = {QStringLiteral("Quantity"), QStringLiteral("Amount")};
    k.moreLines[0].redLines = {QStringLiteral("Amount")};
    // The audit and red state columns survive a save, and a copy clears those same columns so it
    // starts unaudited; no line column is cleared on copy.
    k.keptOnSave
        = {QStringLiteral("CheckFlag"), QStringLiteral("CheckMan"), QStringLiteral("CheckDate"),
           QStringLiteral("RedFlag"), QStringLiteral("HasRed")};
    k.copyClears = k.keptOnSave;
    k.copyClearsLines = {};
    // An empty result accepts the bill; a missing OutStoreNo, or one equal to InStoreNo, returns
    // StoresMessage, as a save from W1 to W1 does.
    k.check = [](const BillDocument &b) {
        const QString from = b.header(QStringLiteral("OutStoreNo")).toString();
        return from.isEmpty() || from == b.header(QStringLiteral("InStoreNo")).toString()
            ? QString::fromLatin1(StoresMessage)
            : QString();
    };
    k.audit = audit;
    k.unAudit = [](Connection &c, const BillDocument &b) {
        undo(c, b, {});
    };
    k.red = undo;
    return k;
}

} // namespace

void Register()
{
    static std::once_flag once;
    // call_once lets both test programs and every test case call this while each kind is
    // registered only once; registering a kind a second time throws.
    std::call_once(once, [] {
        RegisterBillKindInfo(infoOf(QStringLiteral("TKMove"), QStringLiteral("Test Move")));
        RegisterBillKindInfo(infoOf(QStringLiteral("TKTill"), QStringLiteral("Test Till")));
        RegisterBillKind(behaviourOf(QStringLiteral("TKMove")));
        BillKind till = behaviourOf(QStringLiteral("TKTill"));
        // The till's behaviour is made read-only after it is built and before it is registered, so
        // the registry holds the read-only version.
        till.setReadOnly();
        RegisterBillKind(till);
    });
}

void Install(Connection &book)
{
    book.runCommand([&](Connection &c) {
        for (const char *table : tables) {
            const QString t = QLatin1String(table);
            Schema s;
            s.parse(schemaOf(t), QStringLiteral("testkind"), &BookSchema());
            ApplySchema(c, s, {});
            // QString::arg fills only %1 with the line table's name; the %s stays as it is in the
            // stored SQL.
            const QString lines = QStringLiteral("Select a.* From %1 a Where %s Order By "
                                                 "a.SerialNo");
            for (const auto &[dataNo, sql] :
                 {std::pair {QStringLiteral("SQL") + t,
                             QStringLiteral("Select a.* From %1 a Where %s").arg(t)},
                  std::pair {QStringLiteral("SQL%1Detail").arg(t), lines.arg(t + "Detail")},
                  std::pair {QStringLiteral("SQL%1Note").arg(t), lines.arg(t + "Note")}})
                c.exec(QStringLiteral("INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql, "
                                      "ClientUseFlag) VALUES(:no, :no, 'Bill', :sql, 0)"),
                       {{QStringLiteral("no"), dataNo}, {QStringLiteral("sql"), sql}});
        }
        // The grids' columns: the key hidden, the rest shown and, but for the line number,
        // typed into.
        const QList<std::pair<QString, QStringList>> fields
            = {{QStringLiteral("Detail"),
                {QStringLiteral("OrderNo"), QStringLiteral("SerialNo"), QStringLiteral("GoodsNo"),
                 QStringLiteral("Quantity"), QStringLiteral("Amount")}},
               {QStringLiteral("Note"),
                {QStringLiteral("OrderNo"), QStringLiteral("SerialNo"), QStringLiteral("NoteText"),
                 QStringLiteral("Amount")}}};
        // Columns are numbered from 1 for each table and suffix. For TKMoveDetail, GoodsNo at i=2
        // gets SerialNo 3 and is shown, typed into and not a key, while OrderNo at i=0 is hidden
        // and is the key.
        for (const char *table : tables)
            for (const auto &[suffix, columns] : fields)
                for (int i = 0; i < columns.size(); ++i)
                    c.exec(QStringLiteral("INSERT INTO XTSqlField(DataNo, SerialNo, SqFieldName, "
                                          "SqCFieldName, FieldWidth, ReadFlag, VisibleFlag, "
                                          "FixFlag, KeyFlag, CClientName, ClientWidth, "
                                          "ClientVisibleFlag) VALUES(:no, :i, :f, :f, 80, :ro, "
                                          ":v, 0, :k, :f, 80, :v)"),
                           {{QStringLiteral("no"),
                             QStringLiteral("SQL%1%2").arg(QLatin1String(table), suffix)},
                            {QStringLiteral("i"), i + 1},
                            {QStringLiteral("f"), columns[i]},
                            {QStringLiteral("ro"), i < 2 ? 1 : 0},
                            {QStringLiteral("v"), i == 0 ? 0 : 1},
                            {QStringLiteral("k"), i == 0 ? 1 : 0}});
        // The views are rebuilt after the new tables and dictionary rows exist, so V_JXCAllOrder,
        // which the test reads, includes the kinds.
        RecreateViews(c);
    });
}

} // namespace testkind
