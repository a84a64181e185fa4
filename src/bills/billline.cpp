/*
 * Keeps a bill line's figures consistent while one column at a time is edited. EditLine writes the
 * value, then recomputes what depends on it: amounts, tax, discount, unit quantity, unit price and
 * cost. If any figure ends outside the bound, or the quantity falls below the stock step, it
 * restores the whole line. Columns match in any case, and only columns the line already has are
 * written, so a missing column is silently skipped. FillLineFromGoods starts a line as one base
 * unit, and AddScannedQuantity adds scans through EditLine.
 */
#include "bills/billline.h"

#include "platform/money.h"
#include "platform/numbers.h"

namespace vorta {

namespace {

// The net amount's column names; a line may carry either, and net() reads the first one present.
const QStringList &netColumns()
{
    static const QStringList names = {QStringLiteral("BuyAmount"), QStringLiteral("SaleAmount")};
    return names;
}

BillLine::iterator find(BillLine &line, const QString &column)
{
    for (auto it = line.begin(); it != line.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it;
    return line.end();
}

double number(const BillLine &line, const char *column)
{
    return LineNumber(line, QLatin1String(column));
}

void set(BillLine &line, const char *column, const QVariant &value)
{
    SetLineValue(line, QLatin1String(column), value);
}

// A line with neither net column falls back to the unrounded Quantity times Price.
double net(const BillLine &line)
{
    for (const QString &c : netColumns())
        if (LineHas(line, c))
            return LineNumber(line, c);
    return LineNumber(line, QStringLiteral("Quantity")) * LineNumber(line, QStringLiteral("Price"));
}

double taxFactor(const BillLine &line)
{
    // TaxRate is a percentage: 13 gives 1.13.
    return 1.0 + number(line, "TaxRate") / 100.0;
}

// The rate of the line's own unit; 1 when it has none.
double rate(const BillLine &line)
{
    const double r = number(line, "UnitRate");
    // A missing, zero or negative UnitRate counts as 1, so dividing by it stays defined.
    return r > 0 ? r : 1.0;
}

// Net, tax and gross amount from a net amount; the gross is the sum of the two rounded
// parts, so the three agree in cents.
void amountsFromNet(BillLine &line, double netAmount)
{
    // Net 12.344 at TaxRate 13: net 12.34, tax 1.6042 rounded to 1.60, Amount 13.94. Every net
    // column the line has gets the same rounded value.
    const double rounded = RoundMoney(netAmount);
    for (const QString &c : netColumns())
        SetLineValue(line, c, rounded);
    const double tax = RoundMoney(rounded * number(line, "TaxRate") / 100.0);
    set(line, "TaxAmount", tax);
    set(line, "Amount", rounded + tax);
}

void recomputeAmounts(BillLine &line)
{
    amountsFromNet(line, number(line, "Quantity") * number(line, "Price"));
}

void recomputeCost(BillLine &line)
{
    set(line, "CKAmount", RoundMoney(number(line, "Quantity") * number(line, "CKPrice")));
}

void discountFromPrice(BillLine &line)
{
    // Discount is Price as a percentage of OrigPrice: Price 8 on OrigPrice 10 gives 80; with no
    // original price it is 100.
    const double orig = number(line, "OrigPrice");
    set(line, "Discount", orig != 0 ? number(line, "Price") / orig * 100.0 : 100.0);
}

void unitPriceFromPrice(BillLine &line)
{
    set(line, "UnitPrice", number(line, "Price") / rate(line));
}

void recomputeUnit(BillLine &line)
{
    const QString unit = LineValue(line, QStringLiteral("Unit")).toString();
    // An empty Unit, or one that matches none of the goods' units, gives rate 1.
    double r = unit.isEmpty() ? 1.0 : LineUnitRate(line, unit);
    if (r <= 0)
        r = 1.0;
    set(line, "UnitRate", r);
    const double unitQuantity = number(line, "Quantity") * r;
    set(line, "UnitQuantity", unitQuantity);
    set(line, "MixUnit", MixUnitText(unitQuantity, unit));
}

LineMessage error(const char *text)
{
    return {LineMessage::Error, QString::fromUtf8(text)};
}

// The figures of a line that the arithmetic reads or writes: each must stay a finite number
// within the bound, whatever was typed and whatever it multiplied to.
const QStringList &figureColumns()
{
    static const QStringList names
        = {QStringLiteral("Quantity"),  QStringLiteral("UnitQuantity"), QStringLiteral("Price"),
           QStringLiteral("UnitPrice"), QStringLiteral("OrigPrice"),    QStringLiteral("Discount"),
           QStringLiteral("TaxRate"),   QStringLiteral("TaxAmount"),    QStringLiteral("Amount"),
           QStringLiteral("BuyAmount"), QStringLiteral("SaleAmount"),   QStringLiteral("CKPrice"),
           QStringLiteral("CKAmount"),  QStringLiteral("NowCollated"),  QStringLiteral("Adjust"),
           QStringLiteral("UnitRate")};
    return names;
}

// The first figure of the line outside the bound, as a refusal; none when all are within.
LineMessage figuresRefusal(const BillLine &line)
{
    // Columns the line lacks, and null values, are skipped; the first figure out of bound is
    // reported with 17 significant digits.
    for (const QString &c : figureColumns()) {
        if (!LineHas(line, c))
            continue;
        const QVariant v = LineValue(line, c);
        if (v.isNull() || !v.isValid())
            continue;
        const double d = v.toDouble();
        if (!InBounds(d))
            return {LineMessage::Error,
                    QStringLiteral("The line's %1 would become %2, outside the bound of %3.")
                        .arg(c, QString::number(d, 'g', 17), QLatin1String(NumberBoundText))};
    }
    // A zero quantity passes; any other must satisfy MovesStock.
    if (LineHas(line, QStringLiteral("Quantity"))) {
        const double q = number(line, "Quantity");
        if (q != 0 && !MovesStock(q))
            return {LineMessage::Error,
                    QString::fromUtf8(QuantityBelowStepMessage).arg(QString::number(q, 'g', 17))};
    }
    return {};
}

} // namespace

bool IsLineFigure(const QString &column)
{
    return figureColumns().contains(column, Qt::CaseInsensitive);
}

QVariant LineValue(const BillLine &line, const QString &column)
{
    // Linear scan ignoring case; a missing column gives an invalid QVariant, which LineNumber
    // reads as 0.
    for (auto it = line.begin(); it != line.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

double LineNumber(const BillLine &line, const QString &column)
{
    return LineValue(line, column).toDouble();
}

bool LineHas(const BillLine &line, const QString &column)
{
    for (auto it = line.begin(); it != line.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SetLineValue(BillLine &line, const QString &column, const QVariant &value)
{
    auto it = find(line, column);
    // Never adds a column: writing one the line lacks does nothing.
    if (it != line.end())
        it.value() = value;
}

QString MixUnitText(double unitQuantity, const QString &unit)
{
    // Up to 12 significant digits, then the unit with no space: 24 and "box" give "24box".
    return QString::number(unitQuantity, 'g', 12) + unit;
}

// Chosen units per base unit: base 1, small SmallUnitQty, big 1/BigUnitQty. With BigUnitQty 10, 30
// base units are 3 big ones. Units compare exactly after trimming; an empty or unknown unit, or a
// big unit with BigUnitQty 0, gives 0.
double LineUnitRate(const BillLine &line, const QString &unit)
{
    const QString u = unit.trimmed();
    if (u.isEmpty())
        return 0;
    if (u == LineValue(line, QStringLiteral("BaseUnit")).toString().trimmed())
        return 1;
    if (u == LineValue(line, QStringLiteral("SmallUnit")).toString().trimmed())
        return number(line, "SmallUnitQty");
    if (u == LineValue(line, QStringLiteral("BigUnit")).toString().trimmed()) {
        const double big = number(line, "BigUnitQty");
        return big != 0 ? 1.0 / big : 0;
    }
    return 0;
}

LineMessage SetLineUnit(BillLine &line, const QString &unit, std::optional<double> unitPrice)
{
    const double r = LineUnitRate(line, unit);
    // Written as !(r > 0) so a NaN rate is refused too.
    if (!(r > 0))
        return error(UnitFactorZeroMessage);
    const BillLine before = line;
    set(line, "Unit", unit.trimmed());
    set(line, "UnitRate", r);
    const double unitQuantity = number(line, "Quantity") * r;
    set(line, "UnitQuantity", unitQuantity);
    set(line, "MixUnit", MixUnitText(unitQuantity, unit.trimmed()));
    // Quantity stays in base units. With SmallUnitQty 12 and Quantity 2, UnitQuantity is 24. A
    // given unit price of 5 makes Price 60; without one, Price stays and UnitPrice becomes Price
    // divided by the rate.
    if (unitPrice) {
        set(line, "UnitPrice", *unitPrice);
        set(line, "Price", *unitPrice * r);
        discountFromPrice(line);
        recomputeAmounts(line);
    } else {
        unitPriceFromPrice(line); // the price per base unit stays
    }
    // A refusal restores the line as it was before the unit change.
    if (const LineMessage bad = figuresRefusal(line); bad.kind == LineMessage::Error) {
        line = before;
        return bad;
    }
    return {};
}

LineMessage EditLine(BillLine &line, const QString &columnIn, const QVariant &value,
                     const LineRules &rules)
{
    const BillLine before = line;
    // Lowered only to pick the branch; reads and writes match in any case anyway.
    const QString column = columnIn.toLower();
    QVariant given = value;
    if (IsLineFigure(columnIn)) {
        // A figure is a number within the bound, typed or given, or nothing at all.
        const QString refusal = NumberRefusal(value, columnIn);
        if (!refusal.isEmpty())
            return {LineMessage::Error, refusal + QLatin1Char('.')};
        // A null or invalid figure is written as it is, clearing it; text is parsed, and any other
        // value becomes a double.
        if (!value.isNull() && value.isValid())
            given = value.typeId() == QMetaType::QString
                ? QVariant(*ParseBoundedNumber(value.toString()))
                : QVariant(value.toDouble());
    }
    // Written before branching, so q and every branch see the new value.
    SetLineValue(line, columnIn, given);
    const double q = number(line, "Quantity");
    LineMessage answer;
    if (column == QLatin1String("quantity")) {
        recomputeAmounts(line);
        recomputeCost(line);
        recomputeUnit(line);
    } else if (column == QLatin1String("price")) {
        discountFromPrice(line);
        recomputeAmounts(line);
        unitPriceFromPrice(line);
    } else if (column == QLatin1String("unitquantity")) {
        set(line, "Quantity", number(line, "UnitQuantity") / rate(line));
        set(line, "MixUnit",
            MixUnitText(number(line, "UnitQuantity"),
                        LineValue(line, QStringLiteral("Unit")).toString()));
        recomputeAmounts(line);
        recomputeCost(line);
    } else if (column == QLatin1String("unitprice")) {
        set(line, "Price", number(line, "UnitPrice") * rate(line));
        discountFromPrice(line);
        recomputeAmounts(line);
    } else if (column == QLatin1String("discount")) {
        // With discounts forbidden, any discount other than 100 is reset to 100 and reported as a
        // hint, not an error.
        if (rules.discountForbidden && number(line, "Discount") != 100) {
            answer = {LineMessage::Hint, QString::fromUtf8(NoDiscountMessage)};
            set(line, "Discount", 100.0);
        }
        // OrigPrice 10 and Discount 85 make Price 8.5; a discount of 0 leaves Price alone and
        // becomes 100.
        const double d = number(line, "Discount");
        if (d != 0)
            set(line, "Price", number(line, "OrigPrice") * d / 100.0);
        else
            set(line, "Discount", 100.0);
        recomputeAmounts(line);
        unitPriceFromPrice(line);
    } else if (column == QLatin1String("buyamount") || column == QLatin1String("saleamount")) {
        // The price is derived by dividing by the quantity, so a zero quantity is refused first.
        if (q == 0) {
            line = before;
            return error(QuantityZeroMessage);
        }
        // A typed net of 100 over quantity 3 makes Price 33.333…, while the net stays exactly 100.
        const double typed = RoundMoney(LineNumber(line, columnIn));
        set(line, "Price", typed / q);
        // Without an original price the discount is left as it was, not forced to 100.
        if (number(line, "OrigPrice") != 0)
            discountFromPrice(line);
        amountsFromNet(line, typed);
        unitPriceFromPrice(line);
    } else if (column == QLatin1String("amount") && !LineHas(line, QStringLiteral("NowCollated"))) {
        // A factor of 0 or less means TaxRate is -100 or lower, which would break the division.
        if (taxFactor(line) <= 0) {
            line = before;
            return error(NegativeTaxMessage);
        }
        if (q == 0) {
            line = before;
            return error(QuantityZeroMessage);
        }
        // Gross 113 at TaxRate 13 with quantity 4: net 100, tax 13, Price 25.
        const double gross = RoundMoney(number(line, "Amount"));
        const double netAmount = RoundMoney(gross / taxFactor(line));
        set(line, "Price", netAmount / q);
        for (const QString &c : netColumns())
            SetLineValue(line, c, netAmount);
        set(line, "TaxAmount", RoundMoney(gross - netAmount));
        set(line, "Amount", gross);
        unitPriceFromPrice(line);
    } else if (column == QLatin1String("taxrate")) {
        // The price stays; tax and gross follow the current net at the new rate.
        amountsFromNet(line, net(line));
    } else if (column == QLatin1String("taxamount")) {
        const double n = net(line);
        // The rate is backed out of the tax: 13 on net 100 gives 13%. With net 0 the typed tax
        // stays and nothing else changes.
        if (n != 0) {
            const double tax = RoundMoney(number(line, "TaxAmount"));
            set(line, "TaxRate", tax / n * 100.0);
            set(line, "TaxAmount", tax);
            set(line, "Amount", RoundMoney(n) + tax);
        }
    } else if (column == QLatin1String("nowcollated") || column == QLatin1String("adjust")) {
        set(line, "Amount", RoundMoney(number(line, "NowCollated") + number(line, "Adjust")));
    } else if (column == QLatin1String("unit")) {
        // The Unit written above predates SetLineUnit's own snapshot, so a refusal is undone here
        // as well. This branch returns early because SetLineUnit already ran the bound check.
        const LineMessage m = SetLineUnit(line, value.toString());
        if (m.kind == LineMessage::Error)
            line = before;
        return m;
    }
    // Every other branch ends here, and a refusal also undoes the edited column itself.
    if (const LineMessage bad = figuresRefusal(line); bad.kind == LineMessage::Error) {
        line = before;
        return bad;
    }
    return answer;
}

void FillLineFromGoods(BillLine &line, const QVariantMap &goods, const QString &barCode,
                       std::optional<double> price)
{
    // Copies the goods' columns under their own names. The bar code given wins over the goods'
    // own; CKPrice comes from CostPrice.
    for (const char *column :
         {"GoodsNo", "GoodsCode", "GoodsName", "Model", "BaseUnit", "SmallUnit", "SmallUnitQty",
          "BigUnit", "BigUnitQty", "ProduceArea", "ProduceName"})
        set(line, column, LineValue(goods, QLatin1String(column)));
    set(line, "BarCode",
        barCode.isEmpty() ? LineValue(goods, QStringLiteral("BarCode")) : QVariant(barCode));
    set(line, "CKPrice", LineValue(goods, QStringLiteral("CostPrice")).toDouble());
    const QString base = LineValue(goods, QStringLiteral("BaseUnit")).toString();
    set(line, "Unit", base);
    set(line, "UnitRate", 1.0);
    set(line, "UnitQuantity", 1.0);
    set(line, "Quantity", 1.0);
    set(line, "MixUnit", MixUnitText(1, base));
    set(line, "Discount", 100.0);
    set(line, "LastPrice", 0.0);
    // Without a price, Price and OrigPrice keep whatever the line held, and the amounts below are
    // computed from that.
    if (price) {
        set(line, "OrigPrice", *price);
        set(line, "Price", *price);
    }
    set(line, "UnitPrice", number(line, "Price"));
    recomputeAmounts(line);
    recomputeCost(line);
}

QString UnitOfType(const BillLine &line, int unitType)
{
    // 1 is the small unit, 2 the big one; any other type means the base unit.
    const char *column = unitType == 1 ? "SmallUnit" : unitType == 2 ? "BigUnit" : "BaseUnit";
    return LineValue(line, QLatin1String(column)).toString().trimmed();
}

LineMessage AddScannedQuantity(BillLine &line, int unitType, double quantity)
{
    const QString unit = UnitOfType(line, unitType);
    // When the scanned unit is the line's current unit, the scan adds to UnitQuantity directly.
    if (!unit.isEmpty() && unit == LineValue(line, QStringLiteral("Unit")).toString().trimmed())
        return EditLine(line, QStringLiteral("UnitQuantity"),
                        number(line, "UnitQuantity") + quantity);
    // Otherwise the scan becomes base units: 6 scans of a small unit with SmallUnitQty 12 add 0.5
    // to Quantity. An empty unit column falls back to the base unit.
    const double perUnit = LineUnitRate(line, unit.isEmpty() ? UnitOfType(line, 0) : unit);
    if (perUnit <= 0)
        return error(UnitFactorZeroMessage);
    return EditLine(line, QStringLiteral("Quantity"),
                    number(line, "Quantity") + quantity / perUnit);
}

} // namespace vorta
