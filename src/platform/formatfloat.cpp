/*
 * Formats a double through a picture string. sections splits the picture at semicolons outside
 * quotes. FormatFloat picks the positive, negative or zero section from the value rounded as the
 * first section shows it. formatSection renders one section on the absolute value. It splits
 * literal text from the digit picture, derives the minimum integer digits and the least and most
 * fraction digits, and builds the digits with QString::number.
 */
#include "platform/formatfloat.h"

#include <QStringList>
#include <cmath>

namespace vorta {

namespace {

QStringList sections(const QString &format)
{
    // Starts with one empty section, so a picture without ';' gives one part; quote characters are
    // kept for formatSection to read again.
    QStringList out {QString()};
    QChar quote;
    for (const QChar ch : format) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch;
        } else if (ch == QLatin1Char(';')) {
            out << QString();
            continue;
        }
        out.last() += ch;
    }
    return out;
}

bool isPlaceholder(QChar ch)
{
    return ch == QLatin1Char('0') || ch == QLatin1Char('#');
}

// One section applied to a value that is already non-negative.
QString formatSection(const QString &section, double value)
{
    QString prefix, suffix, picture;
    bool inPicture = false, pictureDone = false;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        // Literal text before the picture goes to prefix, text after it to suffix.
        QString &literal = pictureDone || inPicture ? suffix : prefix;
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            else
                literal += ch;
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            if (inPicture)
                pictureDone = true, inPicture = false;
            quote = ch;
            continue;
        }
        // A '.' or ',' is part of the picture only inside it or just before a placeholder, so in
        // "No. 0" the '.' stays literal.
        const bool pictureChar = isPlaceholder(ch)
            || ((ch == QLatin1Char('.') || ch == QLatin1Char(','))
                && (inPicture || (i + 1 < section.size() && isPlaceholder(section.at(i + 1)))));
        // After the picture ends, later placeholders count as suffix text; only the first run of
        // picture characters formats the number.
        if (pictureChar && !pictureDone) {
            inPicture = true;
            picture += ch;
        } else {
            if (inPicture)
                pictureDone = true, inPicture = false;
            (pictureDone ? suffix : prefix) += ch;
        }
    }
    // A section without placeholders shows only its text, as in a zero section "nil".
    if (picture.isEmpty())
        return prefix + suffix;

    const int point = int(picture.indexOf(QLatin1Char('.')));
    const QString intPicture = point < 0 ? picture : picture.left(point);
    const QString fracPicture = point < 0 ? QString() : picture.mid(point + 1);
    const bool grouping = intPicture.contains(QLatin1Char(','));
    // The minimum integer digits are the placeholders from the first '0' on: "#,#00" gives 2, "##"
    // gives 0.
    const int firstZero = int(intPicture.indexOf(QLatin1Char('0')));
    int minInt = 0;
    for (int i = std::max(firstZero, 0); firstZero >= 0 && i < intPicture.size(); ++i)
        minInt += isPlaceholder(intPicture.at(i)) ? 1 : 0;
    int minFrac = 0, maxFrac = 0;
    // maxFrac counts every placeholder and minFrac stops at the last '0': fraction picture "0#0#"
    // gives 4 and 3.
    for (const QChar ch : fracPicture) {
        if (!isPlaceholder(ch))
            continue;
        ++maxFrac;
        if (ch == QLatin1Char('0'))
            minFrac = maxFrac;
    }

    // Rounds to maxFrac decimals, then trims trailing zeros down to minFrac: 12.5 under "0.###" is
    // "12.500", then "12.5".
    const QString fixed = QString::number(value, 'f', maxFrac);
    const int fixedPoint = int(fixed.indexOf(QLatin1Char('.')));
    QString intDigits = fixedPoint < 0 ? fixed : fixed.left(fixedPoint);
    QString fracDigits = fixedPoint < 0 ? QString() : fixed.mid(fixedPoint + 1);
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // A bare zero integer part is dropped, so "#.00" shows 0.5 as ".50", while the minInt padding
    // gives "0.50" under "0.00".
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    intDigits = intDigits.rightJustified(minInt, QLatin1Char('0'));
    if (grouping)
        for (int i = int(intDigits.size()) - 3; i > 0; i -= 3)
            intDigits.insert(i, QLatin1Char(','));
    return prefix + intDigits + (fracDigits.isEmpty() ? QString() : QLatin1Char('.') + fracDigits)
        + suffix;
}

int decimalsOf(const QString &section)
{
    const int point = int(section.indexOf(QLatin1Char('.')));
    int n = 0;
    // Counts the placeholders right after the first '.'; used only for the rounding that picks a
    // section.
    for (int i = point + 1; point >= 0 && i < section.size() && isPlaceholder(section.at(i)); ++i)
        ++n;
    return n;
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    // Empty pictures, infinities and NaN skip the picture.
    if (format.isEmpty() || !std::isfinite(value))
        return QString::number(value, 'g', 15);
    const QStringList parts = sections(format);
    const double magnitude = std::fabs(value);
    // The value as the first section shows it decides which section applies, so -0.001
    // under "0.00" is zero and takes no minus sign.
    const double shown = std::round(magnitude * std::pow(10.0, decimalsOf(parts[0])));
    // The zero section applies only when a third, non-empty section exists; otherwise zero uses
    // the first section.
    if (shown == 0 && parts.size() > 2 && !parts[2].isEmpty())
        return formatSection(parts[2], 0);
    if (value < 0 && shown != 0) {
        if (parts.size() > 1 && !parts[1].isEmpty())
            return formatSection(parts[1], magnitude);
        // Without a negative section, the first section is used with a leading minus.
        return QLatin1Char('-') + formatSection(parts[0], magnitude);
    }
    return formatSection(parts[0], magnitude);
}

} // namespace vorta
