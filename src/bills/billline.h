#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorta {

// The arithmetic of a goods or money line. A line is its columns by name, as the bill kind's
// line SQL gives them (names match in any case); a rule applies only where the line has the
// columns it names, so one engine serves purchase lines (BuyAmount), sales lines
// (SaleAmount), payments (NowCollated, Adjust) and stock lines alike.
//
// Quantities and prices are kept as entered; amounts (the net BuyAmount or SaleAmount,
// TaxAmount, Amount, CKAmount) are rounded half-up to the cent where they are computed, so a
// header's total, the sum of its lines, agrees with them in cents.
using BillLine = QVariantMap;

QVariant LineValue(const BillLine &line, const QString &column);
double LineNumber(const BillLine &line, const QString &column);
bool LineHas(const BillLine &line, const QString &column);
// Writes a column the line has; a column it lacks is left out.
void SetLineValue(BillLine &line, const QString &column, const QVariant &value);

// What an edit answers: nothing, a hint (the edit stands), or an error (the line is as it
// was before the edit).
struct LineMessage
{
    enum Kind { None, Hint, Error };
    Kind kind = None;
    QString text;
};

// The line after `column` was given `value`: the value written and the line's other
// columns following it.
struct LineRules
{
    bool discountForbidden = false; // the goods' DiscountFlag
};
LineMessage EditLine(BillLine &line, const QString &column, const QVariant &value,
                     const LineRules &rules = {});

// The unit a line is entered in: base (rate 1), small (SmallUnitQty per base unit) or packing
// (1 / BigUnitQty). unitPrice, when given, is the price proposed per new unit; otherwise the
// price per base unit stays. A unit the goods does not have, or one whose factor is 0, is
// refused.
LineMessage SetLineUnit(BillLine &line, const QString &unit, std::optional<double> unitPrice = {});
// Units of `unit` per base unit for the line's goods; 0 when the line has no such unit.
double LineUnitRate(const BillLine &line, const QString &unit);
// UnitQuantity written as a decimal number followed by the unit's name: "2box".
QString MixUnitText(double unitQuantity, const QString &unit);

// A goods chosen into the line: its columns copied, one base unit, no discount, the
// proposed price (when there is one) as original and net price, and the amounts.
void FillLineFromGoods(BillLine &line, const QVariantMap &goods, const QString &barCode,
                       std::optional<double> price);
// A scan of `quantity` in the unit a bar code stands for (0 base, 1 small, 2 packing): added
// to the line's quantity in its own unit when the units agree, else in base units.
LineMessage AddScannedQuantity(BillLine &line, int unitType, double quantity);
// The unit a bar code's type names on this line ("" for none).
QString UnitOfType(const BillLine &line, int unitType);

// Whether the arithmetic treats the column as a figure: a number within the bound (see
// platform/numbers.h). Editing one to anything else is refused with the column named.
bool IsLineFigure(const QString &column);

inline constexpr const char *QuantityZeroMessage = "Quantity  can not be 0!";
inline constexpr const char *QuantityBelowStepMessage
    = "The quantity %1 is below the smallest step of 0.000001: it moves nothing.";
inline constexpr const char *NegativeTaxMessage = "Tax rate can not be negative";
inline constexpr const char *NoDiscountMessage = "the goods can not be discounts !";
inline constexpr const char *UnitFactorZeroMessage
    = "This unit holds no quantity (its factor is 0 in the goods): it cannot be used.";

} // namespace vorta
