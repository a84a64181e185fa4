/*
 * Checks that figures are finite and below NumberBound, whether they come as doubles, typed text
 * or database values, and turns a failure into refusal text or an OutOfBounds exception.
 */
#include "platform/numbers.h"

#include <QRegularExpression>

#include <cmath>

namespace vorta {

bool InBounds(double value)
{
    return std::isfinite(value) && std::fabs(value) < NumberBound;
}

bool MovesStock(double quantity)
{
    // The quantity is counted in QuantitySteps and rounded: 4e-7 gives 0.4, which rounds to 0 and
    // moves nothing, while 6e-7 rounds to 1.
    return std::isfinite(quantity) && std::llround(std::fabs(quantity) / QuantityStep) > 0;
}

std::optional<double> ParseBoundedNumber(const QString &text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !InBounds(d))
        return std::nullopt;
    return d;
}

namespace {

QString shown(const QVariant &value)
{
    // Doubles are shown with 17 significant digits so the refusal names the value itself, not a
    // rounded form of it.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace

QString NumberRefusal(const QVariant &value, const QString &column)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Text is read as typed; numbers of any width must be finite and within the bound.
    const int type = value.typeId();
    // A bool passes as it is; text is parsed as typed, and any other type must convert to a double
    // within the bound.
    const bool good = type == QMetaType::Bool
        || (type == QMetaType::QString || type == QMetaType::QByteArray
                ? ParseBoundedNumber(value.toString()).has_value()
                : value.canConvert<double>() && InBounds(value.toDouble()));
    if (good)
        return {};
    return QStringLiteral("%1 \"%2\" is not a finite number below %3 in size")
        .arg(column, shown(value), QLatin1String(NumberBoundText));
}

void RequireInBounds(double value, const QString &what)
{
    if (!InBounds(value))
        throw OutOfBounds(
            QStringLiteral("%1 would become %2, outside the bound of %3: the "
                           "command is refused.")
                .arg(what, QString::number(value, 'g', 17), QLatin1String(NumberBoundText)));
}

} // namespace vorta
