/*
 * Spells a double in Chinese capital numerals, for money or as a plain number. NumberToCapitals
 * renders the value as plain decimal text, rounds that text to the cent in money mode, and then
 * spells the integer part and the decimals. integerWords splits the integer part into four-digit
 * groups at 万 and 亿 and spells each group with fourDigits, joining groups with 零 where zeros leave
 * a gap. Rounding the decimal text rather than the double keeps the cents true to the printed
 * digits.
 */
#include "core/capitals.h"

#include <cmath>

namespace vorta {

namespace {

const QString digitWords[]
    = {QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"),
       QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("陆"), QStringLiteral("柒"),
       QStringLiteral("捌"), QStringLiteral("玖"), QStringLiteral("拾")};

int digitAt(const QString &digits, int i)
{
    return digits.at(i).unicode() - '0';
}

// Up to four digits.
QString fourDigits(const QString &group)
{
    // Padding to four digits fixes the positions for thousands, hundreds, tens and units, so "10"
    // is read as "0010".
    const QString d = group.rightJustified(4, QLatin1Char('0'));
    const int d1 = digitAt(d, 0), d2 = digitAt(d, 1), d3 = digitAt(d, 2), d4 = digitAt(d, 3);
    const QString zero = digitWords[0];
    QString thousands, hundreds, tens, units;
    if (d1 != 0)
        thousands = digitWords[d1] + QStringLiteral("仟");
    if (d2 != 0)
        hundreds = digitWords[d2] + QStringLiteral("佰");
    else if (d1 != 0)
        hundreds = zero;
    // A ten with nothing above it in the group reads as 拾 alone, so "10" and "15" start without 壹.
    if (d3 != 0)
        tens = (d1 == 0 && d2 == 0 && d3 == 1) ? QStringLiteral("拾")
                                               : digitWords[d3] + QStringLiteral("拾");
    else if (d2 != 0)
        tens = zero;
    if (d4 != 0)
        units = digitWords[d4];
    // Trailing zero digits drop their unit and any pending 零. "1200" keeps only thousands and
    // hundreds. "1005" keeps thousands, one 零 and the units.
    if (d2 == 0 && d3 == 0 && d4 == 0)
        hundreds.clear(), tens.clear(), units.clear();
    else if (d3 == 0 && d4 == 0)
        tens.clear(), units.clear();
    else if (d4 == 0)
        units.clear();
    return thousands + hundreds + tens + units;
}

QString integerWords(const QString &digits);

// A group after a higher unit: below 1000 it is joined by 零.
QString joinedGroup(const QString &group)
{
    const qint64 v = group.toLongLong();
    if (v == 0)
        return {};
    // A group below 1000 that follows a higher unit starts with a gap of zeros, and 零 marks that
    // gap. For example, 50020 reads 伍万零贰拾.
    return (v < 1000 ? QStringLiteral("零") : QString()) + integerWords(group);
}

QString integerWords(const QString &digitsIn)
{
    QString digits = digitsIn;
    // Slicing groups out of a longer number leaves leading zeros. Stripping them keeps the length
    // tests right and lets an all-zero group read as 零.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const int n = int(digits.size());
    if (digits == QLatin1String("0"))
        return QStringLiteral("零");
    if (n > 8) {
        const QString yi = digits.left(n - 8), wan = digits.mid(n - 8, 4), units = digits.right(4);
        QString w = integerWords(yi) + QStringLiteral("亿");
        if (wan.toInt() != 0)
            w += joinedGroup(wan) + QStringLiteral("万");
        else if (units.toInt() >= 1000)
            w += QStringLiteral("零");
        return w + joinedGroup(units);
    }
    if (n > 4)
        return integerWords(digits.left(n - 4)) + QStringLiteral("万")
            + joinedGroup(digits.right(4));
    return fourDigits(digits);
}

// Plain decimal text with up to 15 significant digits and no trailing zeros; empty when
// the value needs an exponent at the top.
QString plainText(double value)
{
    // Negative values have already been made positive by NumberToCapitals. From 1e15 upward, the
    // 'g' format with 15 digits would switch to an exponent.
    if (!std::isfinite(value) || value >= 1e15)
        return {};
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        // Tiny values: as many places as the 15 significant digits need.
        const int exponent = int(std::floor(std::log10(value)));
        text = QString::number(value, 'f', std::min(15 - exponent - 1, 99));
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
    }
    return text;
}

// Rounds decimal text half-up to two places and drops trailing zeros.
QString roundToCents(const QString &text)
{
    const int point = int(text.indexOf(QLatin1Char('.')));
    if (point < 0 || text.size() - point - 1 <= 2)
        return text;
    QString digits = text.left(point) + text.mid(point + 1, 2); // whole cents
    // Half-up needs only the third decimal, so 1.005 becomes 1.01 and 1.0049 becomes 1.
    const bool up = text.at(point + 3) >= QLatin1Char('5');
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        // A carry out of the top digit adds a new leading 1: 9.995 becomes 1000 cents and reads
        // 10.
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    QString out = digits.left(digits.size() - 2) + QLatin1Char('.') + digits.right(2);
    while (out.endsWith(QLatin1Char('0')))
        out.chop(1);
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

} // namespace

QString NumberToCapitals(int mode, double value)
{
    const bool money = mode == 0;
    QString sign;
    if (value < 0) {
        sign = QStringLiteral("负");
        value = -value;
    }
    QString text = plainText(value);
    if (text.isEmpty())
        return {};
    if (money)
        text = roundToCents(text);
    const int point = int(text.indexOf(QLatin1Char('.')));
    const QString intDigits = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    if (!frac.isEmpty() && frac.toLongLong() == 0)
        frac.clear();
    const QString w = integerWords(intDigits.isEmpty() ? QStringLiteral("0") : intDigits);
    if (money && sign.size() && w == QStringLiteral("零") && frac.isEmpty())
        sign.clear(); // -0.001 rounds to nothing: no "负零元整"
    if (!money) {
        QString l;
        for (const QChar ch : frac)
            l += digitWords[ch.unicode() - '0'];
        return frac.isEmpty() ? sign + w : sign + w + QStringLiteral("点") + l;
    }
    if (frac.isEmpty())
        return sign + w + QStringLiteral("元整");
    frac = frac.leftJustified(2, QLatin1Char('0'));
    const int tenth = digitAt(frac, 0), cent = digitAt(frac, 1);
    QString l;
    // A zero tenth between whole yuan and cents is read as 零, so 5.05 gives 伍元零伍分. When the whole
    // part is zero, the reading starts at the cents.
    if (tenth != 0)
        l += digitWords[tenth] + QStringLiteral("角");
    else if (w != QStringLiteral("零"))
        l += digitWords[0];
    if (cent != 0)
        l += digitWords[cent] + QStringLiteral("分");
    return w != QStringLiteral("零") ? sign + w + QStringLiteral("元") + l : sign + l;
}

} // namespace vorta
