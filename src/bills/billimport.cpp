// Lines from files: planned first, so nothing changes until the operator has seen them,
// then entered through the line rules like typed lines.
#include "bills/billimport.h"

#include "bills/billdocument.h"
#include "core/rights.h"
#include "core/session.h"
#include "masterdata/goods.h"
#include "platform/connection.h"

#include <QSet>

namespace vorta {

namespace {

struct ColumnNames
{
    const char *line; // the line column it fills; nullptr for the goods' own columns
    QStringList names;
};

// Per line column, the file columns that fill it: the import's own names first, then the
// captions and names of the program's bill grids.
const QList<ColumnNames> &valueColumns()
{
    static const QList<ColumnNames> columns = {
        // The price a discount is taken from: a bill's own grid exports it, so its lines come
        // back with the prices they had, whatever the price rules propose today.
        {"OrigPrice", {QStringLiteral("Original Price"), QStringLiteral("OrigPrice")}},
        {"Quantity", {QStringLiteral("Quantity")}},
        {"Price",
         {QStringLiteral("Price"), QStringLiteral("Selling Price"),
          QStringLiteral("Purchase Price")}},
        {"Discount", {QStringLiteral("Discount"), QStringLiteral("Discount(%)")}},
        {"TaxRate",
         {QStringLiteral("Tax Rate"), QStringLiteral("Tax Rate(%)"), QStringLiteral("TaxRate")}},
        {"Memo", {QStringLiteral("Memo")}},
    };
    return columns;
}

QString text(const SheetTable &table, int row, int column)
{
    const QVariant v = table.value(row, column);
    // Codes typed as numbers come back as 1001.0.
    if (v.typeId() == QMetaType::Double && v.toDouble() == qint64(v.toDouble()))
        return QString::number(qint64(v.toDouble()));
    return v.toString().trimmed();
}

} // namespace

ImportPlan PlanSheetImport(Connection &book, const SheetTable &table)
{
    ImportPlan plan;
    const int code = table.column(
        {QStringLiteral("Code"), QStringLiteral("Goods Code"), QStringLiteral("GoodsCode")});
    if (code < 0) {
        plan.error = QStringLiteral("The sheet has no column \"Code\".");
        return plan;
    }
    const int name = table.column(
        {QStringLiteral("Name"), QStringLiteral("Goods Name"), QStringLiteral("GoodsName")});
    const int unit = table.column({QStringLiteral("Basic Unit"), QStringLiteral("BaseUnit")});
    const int model = table.column({QStringLiteral("Model")});
    QList<std::pair<QString, int>> values;
    for (const ColumnNames &c : valueColumns())
        if (const int at = table.column(c.names); at >= 0)
            values.append({QLatin1String(c.line), at});
    for (int r = 0; r < table.rows.size(); ++r) {
        ImportedLine line;
        line.sourceRow = r + 1;
        line.code = text(table, r, code);
        if (line.code.isEmpty() || line.code == QLatin1String("Total"))
            continue;
        line.name = text(table, r, name);
        line.unit = text(table, r, unit);
        line.model = text(table, r, model);
        line.goodsNo = book.scalar(QStringLiteral("SELECT GoodsNo FROM JBGoods WHERE GoodsCode=:c"),
                                   {{QStringLiteral("c"), line.code}})
                           .toString();
        for (const auto &[column, at] : std::as_const(values)) {
            const QVariant v = table.value(r, at);
            if (v.isValid() && !v.toString().trimmed().isEmpty())
                line.values.append({column, v});
        }
        if (line.goodsNo.isEmpty() && !plan.unknownCodes.contains(line.code))
            plan.unknownCodes << line.code;
        plan.lines << line;
    }
    return plan;
}

ImportPlan PlanScanImport(Connection &book, const QString &content)
{
    ImportPlan plan;
    const QStringList rows = content.split(QLatin1Char('\n'));
    for (int r = 0; r < rows.size(); ++r) {
        const QString row = rows[r].trimmed();
        if (row.isEmpty())
            continue;
        ImportedLine line;
        line.sourceRow = r + 1;
        line.code = row.section(QLatin1Char(','), 0, 0).trimmed();
        const QString quantity = row.section(QLatin1Char(','), 1).trimmed();
        bool ok = false;
        const double q = quantity.toDouble(&ok);
        if (line.code.isEmpty() || !ok) {
            plan.error
                = QStringLiteral("Line %1 is not \"bar code,quantity\": %2").arg(r + 1).arg(row);
            return plan;
        }
        const std::optional<GoodsFound> found = FindGoodsForScan(book, line.code);
        if (!found || found->goods.isEmpty()) {
            plan.error = QStringLiteral("%1 (%2, line %3)")
                             .arg(QString::fromUtf8(BarCodeNotFoundMessage), line.code)
                             .arg(r + 1);
            return plan;
        }
        line.goodsNo = LineValue(found->goods, QStringLiteral("GoodsNo")).toString();
        line.name = LineValue(found->goods, QStringLiteral("GoodsName")).toString();
        line.values.append({QStringLiteral("Quantity"), q});
        plan.lines << line;
    }
    return plan;
}

LineMessage BillDocument::importLines(const ImportPlan &plan, const QStringList &createCodes)
{
    if (intEdit == 0)
        return {LineMessage::Error, QString::fromUtf8(NotEditingImportMessage)};
    if (!plan.error.isEmpty())
        return {LineMessage::Error, plan.error};
    // Goods are added only with the right to add goods, and only whole: every one is checked
    // before the first is saved.
    QHash<QString, QVariantMap> toCreate;
    for (const ImportedLine &l : plan.lines) {
        if (!l.goodsNo.isEmpty() || !createCodes.contains(l.code) || toCreate.contains(l.code))
            continue;
        const QVariantMap goods {
            {QStringLiteral("GoodsCode"), l.code}, {QStringLiteral("GoodsName"), l.name},
            {QStringLiteral("BaseUnit"), l.unit},  {QStringLiteral("Model"), l.model},
            {QStringLiteral("StopFlag"), 0},       {QStringLiteral("DiscountFlag"), 0},
            {QStringLiteral("CombineFlag"), 0},    {QStringLiteral("StoreFlag"), 0}};
        if (const QString why = CheckGoods(goods); !why.isEmpty())
            return {LineMessage::Error, QStringLiteral("%1: %2").arg(l.code, why)};
        toCreate.insert(l.code, goods);
    }
    if (!toCreate.isEmpty()
        && !HasRight(m_book, m_session.UserNo, QStringLiteral("frmGoodsInfo"),
                     QStringLiteral("bAdd")))
        return {LineMessage::Error, QString::fromUtf8(NotAuthorizedMessage)};
    // All the goods, or none: a failure leaves the book as the plan found it.
    QHash<QString, QString> created;
    try {
        m_book.runCommand([&](Connection &) {
            created.clear();
            for (auto it = toCreate.begin(); it != toCreate.end(); ++it) {
                const SaveResult saved
                    = SaveGoods(m_book, m_session, it.value(), QString(), {}, {});
                if (!saved.ok)
                    throw SaveRefused(QStringLiteral("%1: %2").arg(it.key(), saved.message));
                created.insert(it.key(), saved.key);
            }
        });
    } catch (const SaveRefused &e) {
        return {LineMessage::Error, e.text};
    } catch (const DbError &e) {
        return {LineMessage::Error, e.message()};
    }
    dtsDetail.clearRows();
    m_nextSerial = 0;
    LineMessage hint;
    for (const ImportedLine &l : plan.lines) {
        const QString goodsNo = l.goodsNo.isEmpty() ? created.value(l.code) : l.goodsNo;
        if (goodsNo.isEmpty())
            continue; // an unknown code the operator chose not to add
        const int row = appendLine();
        fillLineFromGoods(row, ReadGoods(m_book, goodsNo));
        for (const auto &[column, value] : l.values) {
            const LineMessage m = editLine(row, column, value);
            if (hint.kind == LineMessage::None && m.kind != LineMessage::None)
                hint = {LineMessage::Hint, m.text};
        }
    }
    return hint;
}

QString BillDocument::importScans(const ImportPlan &plan)
{
    if (intEdit == 0)
        return QString::fromUtf8(NotEditingCheckImportMessage);
    if (dtsMain.hasField(QStringLiteral("StoreNo"))
        && header(QStringLiteral("StoreNo")).toString().trimmed().isEmpty())
        return QString::fromUtf8(ChooseStoreMessage);
    if (!plan.error.isEmpty())
        return QString::fromUtf8(ImportFailedMessage) + plan.error;
    // Every scan, or none: a file that fails partway can be imported again once mended.
    const LinesSnapshot before = snapshotLines();
    for (const ImportedLine &l : plan.lines) {
        const QString why = scanBarCode(l.code, l.values.value(0).second.toString());
        if (!why.isEmpty()) {
            restoreLines(before);
            return QString::fromUtf8(ImportFailedMessage) + why;
        }
    }
    return {};
}

} // namespace vorta
