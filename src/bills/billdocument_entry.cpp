// Entering a bill: goods into lines by text, picker and scan, units, the whole-bill
// discount, header look-ups and defaults, the settlement and paid options, and the rights
// a save asks again.
#include "bills/billdocument.h"

#include "core/rights.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/money.h"

namespace vorta {

namespace {

// Puts goods, units, quantities and discounts into the bill's lines, and fills header fields from
// code look-ups and the session's workstation defaults. Text entry and scans both find goods, then
// go through fillLineFromGoods, which proposes a price from the bill kind's price side and the
// header's supplier or client. setLineUnit switches a line's unit and may propose that unit's
// reference price. A scan that starts a new line takes a snapshot first and restores it if the
// quantity is refused. Line edits are refused while intEdit is 0, and the save rights are checked
// again through needRight.
bool lineHasGoods(const DataSet &lines, int row)
{
    return !lines.value(row, QStringLiteral("GoodsNo")).toString().trimmed().isEmpty();
}

} // namespace

// Returns an empty string when the right is held or the bill kind has no module number, so there
// is nothing to check; otherwise it returns the given message, or the general not-authorized
// message when none is given.
QString BillDocument::needRight(const char *right, const char *message) const
{
    if (m_kind.moduleNo.isEmpty()
        || HasRight(m_book, m_session.UserNo, m_kind.moduleNo, QLatin1String(right)))
        return {};
    return QString::fromUtf8(message ? message : NotAuthorizedMessage);
}

// Asked again at save: the window's boxes may have been set before a right was withdrawn,
// and vortactl has no boxes at all. An option left as stored needs no right.
QString BillDocument::checkSaveRights() const
{
    // An intEdit of 1 asks for the add right, and any other value asks for the edit right. The
    // kind's own saveRights hook runs only once that basic right is held.
    if (const QString why = needRight(intEdit == 1 ? "bAdd" : "bEdit"); !why.isEmpty())
        return why;
    return m_kind.saveRights ? m_kind.saveRights(*this) : QString();
}

// Copies every row's values by field position, together with m_nextSerial, so that restoreLines
// puts back both the rows and the serial counter.
BillDocument::LinesSnapshot BillDocument::snapshotLines() const
{
    LinesSnapshot s;
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        s.rows << dtsDetail.rowValues(r);
    s.nextSerial = m_nextSerial;
    return s;
}

void BillDocument::restoreLines(const LinesSnapshot &snapshot)
{
    dtsDetail.clearRows();
    for (const QVector<QVariant> &values : snapshot.rows) {
        dtsDetail.append();
        // Values past the current field count are dropped, and fields with no stored value keep
        // what append gave them.
        for (int f = 0; f < values.size() && f < dtsDetail.fieldCount(); ++f)
            dtsDetail.setValue(dtsDetail.currentRow(), f, values[f]);
        dtsDetail.post();
    }
    m_nextSerial = snapshot.nextSerial;
}

// Reuses the first row that lineCounts rejects and appends a new row only when every row counts.
int BillDocument::emptyLine()
{
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        if (!lineCounts(r))
            return r;
    return appendLine();
}

// Exact, untrimmed match on GoodsNo; the first matching row wins, and -1 means no row has these
// goods.
int BillDocument::findGoodsLine(const QString &goodsNo) const
{
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        if (dtsDetail.value(r, QStringLiteral("GoodsNo")).toString() == goodsNo)
            return r;
    return -1;
}

// No price is proposed when the kind has no price side. A buy side prices against the header's
// supplier; any other side prices as a sale to the header's client.
std::optional<double> BillDocument::proposedPrice(const QString &goodsNo) const
{
    if (!m_kind.priceSide)
        return std::nullopt;
    const GoodsPrices prices = ReadGoodsPrices(m_book, goodsNo);
    if (*m_kind.priceSide == PriceSide::Buy)
        return ProposeBuyPrice(m_book, m_registry, m_session, prices,
                               header(QStringLiteral("SupplierNo")).toString());
    return ProposeSalePrice(m_book, m_registry, m_session, prices,
                            header(QStringLiteral("ClientNo")).toString());
}

void BillDocument::fillLineFromGoods(int row, const QVariantMap &goods, const QString &barCode)
{
    BillLine l = line(row);
    // Empty goods clear only the identity and base-unit columns; quantity, price and the other
    // values stay as they were.
    if (goods.isEmpty()) {
        for (const char *c : {"GoodsNo", "GoodsCode", "GoodsName", "Model", "BaseUnit"})
            SetLineValue(l, QLatin1String(c), QVariant());
        setLine(row, l);
        return;
    }
    FillLineFromGoods(l, goods, barCode,
                      proposedPrice(LineValue(goods, QStringLiteral("GoodsNo")).toString()));
    SetLineValue(l, QStringLiteral("DiscountFlag"),
                 LineValue(goods, QStringLiteral("DiscountFlag")));
    // Bills that keep a store per line start each line in the header's store.
    if (LineHas(l, QStringLiteral("StoreNo")) && LineHas(l, QStringLiteral("StoreName")))
        for (const char *c : {"StoreNo", "StoreCode", "StoreName"})
            SetLineValue(l, QLatin1String(c), header(QLatin1String(c)));
    setLine(row, l);
}

bool BillDocument::enterGoodsText(int row, const QString &text)
{
    const std::optional<GoodsFound> found = FindGoodsByText(m_book, text);
    if (!found || found->goods.isEmpty())
        return false;
    // The goods are filled in even when the bill is not being edited; only the unit switch below
    // needs edit mode.
    fillLineFromGoods(row, found->goods, found->barCode);
    // A bar code of a small or packing unit enters one of that unit.
    const QString unit = found->unitType != 0 ? UnitOfType(line(row), found->unitType) : QString();
    if (!unit.isEmpty() && intEdit != 0 && setLineUnit(row, unit).kind != LineMessage::Error)
        editLine(row, QStringLiteral("UnitQuantity"), 1.0);
    return true;
}

// Matches the trimmed name against the base, small and big units in that order. A name that
// matches none is treated as the base unit, so no unit price is proposed for it. For example,
// "box" equal to BigUnit asks for the packing reference price, starting from the line's current
// price. The row is written back only when SetLineUnit reports no error.
LineMessage BillDocument::setLineUnit(int row, const QString &unit)
{
    if (intEdit == 0)
        return {LineMessage::Error, QString::fromUtf8(NotEditingScanMessage)};
    BillLine l = line(row);
    std::optional<double> unitPrice;
    const QString u = unit.trimmed();
    if (m_kind.priceSide && !u.isEmpty()) {
        const QString goodsNo = LineValue(l, QStringLiteral("GoodsNo")).toString();
        LineUnit which = LineUnit::Base;
        if (u == LineValue(l, QStringLiteral("BaseUnit")).toString().trimmed())
            which = LineUnit::Base;
        else if (u == LineValue(l, QStringLiteral("SmallUnit")).toString().trimmed())
            which = LineUnit::Small;
        else if (u == LineValue(l, QStringLiteral("BigUnit")).toString().trimmed())
            which = LineUnit::Packing;
        if (which != LineUnit::Base)
            unitPrice = UnitReferencePrice(ReadGoodsPrices(m_book, goodsNo), *m_kind.priceSide,
                                           which, LineNumber(l, QStringLiteral("Price")));
        // A unit without a reference price of its own proposes none: the line's price is
        // carried over by the unit's factor and its discount stays, never priced 0.
        if (unitPrice && *unitPrice == 0)
            unitPrice.reset();
    }
    const LineMessage m = SetLineUnit(l, u, unitPrice);
    if (m.kind != LineMessage::Error)
        setLine(row, l);
    return m;
}

QString BillDocument::scanBarCode(const QString &barCode, const QString &quantity, int *row)
{
    // Checked in this order: a missing bar code, an empty or non-numeric quantity, then edit mode.
    // A quantity of "abc" therefore returns "Please input num" before edit mode is tested.
    if (barCode.trimmed().isEmpty())
        return QStringLiteral("Please input barcode");
    bool ok = false;
    const double q = quantity.trimmed().toDouble(&ok);
    if (quantity.trimmed().isEmpty() || !ok)
        return QStringLiteral("Please input num");
    if (intEdit == 0)
        return QString::fromUtf8(NotEditingScanMessage);
    const std::optional<GoodsFound> found = FindGoodsForScan(m_book, barCode);
    if (!found || found->goods.isEmpty())
        return QString::fromUtf8(BarCodeNotFoundMessage);
    const QString goodsNo = LineValue(found->goods, QStringLiteral("GoodsNo")).toString();
    int r = findGoodsLine(goodsNo);
    LineMessage m;
    // Goods already on a line get the scanned quantity added there in the scanned unit type,
    // instead of taking a second line.
    if (r >= 0) {
        BillLine l = line(r);
        m = AddScannedQuantity(l, found->unitType, q);
        if (m.kind != LineMessage::Error)
            setLine(r, l);
    } else {
        const LinesSnapshot before = snapshotLines();
        r = emptyLine();
        fillLineFromGoods(r, found->goods, barCode.trimmed());
        BillLine l = line(r);
        const QString unit = UnitOfType(l, found->unitType);
        // A packing-unit code scanned with quantity 2 sets that unit first and then a UnitQuantity
        // of 2; a base-unit code sets Quantity directly.
        if (found->unitType != 0 && !unit.isEmpty()) {
            m = SetLineUnit(l, unit);
            if (m.kind != LineMessage::Error)
                m = EditLine(l, QStringLiteral("UnitQuantity"), q);
        } else {
            m = EditLine(l, QStringLiteral("Quantity"), q);
        }
        // A scan that cannot be taken leaves no line of one unit behind.
        if (m.kind == LineMessage::Error)
            restoreLines(before);
        else
            setLine(r, l);
    }
    // The row is reported even when an error is returned; after a rollback it may point at a row
    // that no longer exists.
    if (row)
        *row = r;
    return m.kind == LineMessage::Error ? m.text : QString();
}

QString BillDocument::applyWholeDiscount(const QString &answer)
{
    if (intEdit == 0)
        return QString::fromUtf8(NotEditingScanMessage);
    // A blank answer reapplies the last discount. An answer that is not a number resets the stored
    // discount to 0 and returns without touching any line.
    if (!answer.trimmed().isEmpty()) {
        bool ok = false;
        const double d = answer.trimmed().toDouble(&ok);
        if (!ok) {
            m_lastDiscount = 0;
            return QString::fromUtf8(NotNumberMessage);
        }
        m_lastDiscount = d;
    }
    QString hint;
    // Stops at the first row without goods, so rows after a blank line keep their discount.
    for (int r = 0; r < dtsDetail.rowCount() && lineHasGoods(dtsDetail, r); ++r) {
        const LineMessage m = editLine(r, QStringLiteral("Discount"), m_lastDiscount);
        // Only the first non-None message is returned; later lines are still edited.
        if (hint.isEmpty() && m.kind != LineMessage::None)
            hint = m.text;
    }
    return hint;
}

void BillDocument::applyLookup(const HeaderLookup &lookup, const QVariantMap &row)
{
    // An empty result clears only the first header column, which is the look-up's key.
    if (row.isEmpty()) {
        setHeader(lookup.columns.first().first, QVariant());
        return;
    }
    // Pairs whose header or table column is absent are skipped, so a look-up can serve headers
    // that lack some of its columns.
    for (const auto &[headerColumn, tableColumn] : lookup.columns)
        if (dtsMain.hasField(headerColumn) && LineHas(row, tableColumn))
            setHeader(headerColumn, LineValue(row, tableColumn));
}

bool BillDocument::lookupCode(int tag, const QString &code)
{
    const HeaderLookup *lookup = FindHeaderLookup(tag);
    return lookup && lookupCode(lookup->name, code);
}

// Returns false for an unknown look-up name, and for a code that LookupByCode rejects (blank, no
// code column, or not exactly one match). In those cases the header is left untouched.
bool BillDocument::lookupCode(const QString &lookupName, const QString &code)
{
    const HeaderLookup *lookup = FindHeaderLookup(lookupName);
    if (!lookup)
        return false;
    const std::optional<QVariantMap> row = LookupByCode(m_book, *lookup, code);
    if (!row)
        return false;
    applyLookup(*lookup, *row);
    return true;
}

void BillDocument::applyWorkstationDefaults()
{
    const struct
    {
        const char *lookup;
        QString column, value;
    } defaults[] = {{"warehouse", QStringLiteral("StoreNo"), m_session.DefStoreNo},
                    {"sending warehouse", QStringLiteral("OutStoreNo"), m_session.DefStoreNo},
                    {"client", QStringLiteral("ClientNo"), m_session.DefClientNo},
                    {"supplier", QStringLiteral("SupplierNo"), m_session.DefSupplierNo}};
    // Both the warehouse and the sending warehouse take the default store, each only when the
    // header has that column. A default key that is not found leaves the header as it is. All four
    // look-up names are in the built-in list.
    for (const auto &d : defaults) {
        if (d.value.isEmpty() || !dtsMain.hasField(d.column))
            continue;
        const HeaderLookup *lookup = FindHeaderLookup(QLatin1String(d.lookup));
        const QVariantMap row = LookupByKey(m_book, *lookup, d.value);
        if (!row.isEmpty())
            applyLookup(*lookup, row);
    }
}

} // namespace vorta
