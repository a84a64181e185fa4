#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace vorta {

// The one bound on the figures a book keeps. Quantities, prices and amounts are doubles; a
// value that is not finite (NaN, Infinity) or absurdly large poisons every sum it enters and
// the backends store it differently (SQLite turns NaN into NULL), so none may reach the books.
inline constexpr double NumberBound = 1e12; // |x| < 10^12
inline constexpr const char *NumberBoundText = "10^12";
// The smallest step a quantity moves by: a quantity that rounds to none at this step moves
// nothing.
inline constexpr double QuantityStep = 1e-6;

// Finite and within the bound.
bool InBounds(double value);
// A quantity that moves something: non-zero at the quantity's step.
bool MovesStock(double quantity);

// A number typed or read as text: plain decimal notation ("-1234.5", "1e3"), finite and within
// the bound. "nan", "inf", hexadecimal and text around the number are refused.
std::optional<double> ParseBoundedNumber(const QString &text);

// A value that should be a number, checked: empty when it is one within the bound (a null
// value passes), else the refusal naming the column: Price "1e+308" is not a finite number
// below 10^12 in size.
QString NumberRefusal(const QVariant &value, const QString &column);

// A figure a command computes (a balance, a total, a cost) that would leave the bound: the
// command is refused and rolled back.
class OutOfBounds : public std::runtime_error
{
public:
    explicit OutOfBounds(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

// Throws OutOfBounds naming what when value is not within the bound.
void RequireInBounds(double value, const QString &what);

} // namespace vorta
