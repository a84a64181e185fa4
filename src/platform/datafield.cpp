/*
 * Turns raw field values into a field's type, into display text, and into a three-way order.
 * parseDateTime tries the fixed stored timestamp form first and then falls back to general
 * parsers. coerceValue uses that parsing for date and date-time fields. compareValues coerces date
 * values with coerceValue before comparing them. Null values pass through coercion and display as
 * null or empty, so callers handle null ordering themselves.
 */
#include "platform/datafield.h"

#include "platform/formatfloat.h"

#include "platform/helpers.h"

#include <QDateTime>

namespace vorta {

// Reads count ASCII digits starting at from into *out. The caller must already have checked that s
// holds from + count characters. Any non-digit returns false and leaves *out untouched.
static bool readDigits(const QString &s, int from, int count, int *out)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *out = v;
    return true;
}

// "YYYY-MM-DD HH:MM:SS", the one stored form, read without the general parser: a grid of
// 100,000 rows reads as many of them.
static QDateTime parseStoredForm(const QString &s)
{
    // The length picks the form: 10 characters is a date alone, 19 adds a time after a space or
    // 'T', and 23 adds a dot and three millisecond digits. Any other length, or a separator out of
    // place, gives an invalid QDateTime. Each size check runs before the reads that depend on it,
    // so indexing stays in range.
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    if (s.size() < 10 || s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-')
        || !readDigits(s, 0, 4, &y) || !readDigits(s, 5, 2, &mo) || !readDigits(s, 8, 2, &d))
        return {};
    if (s.size() > 10) {
        if (s.size() < 19 || (s.at(10) != QLatin1Char(' ') && s.at(10) != QLatin1Char('T'))
            || s.at(13) != QLatin1Char(':') || s.at(16) != QLatin1Char(':')
            || !readDigits(s, 11, 2, &h) || !readDigits(s, 14, 2, &mi)
            || !readDigits(s, 17, 2, &sec))
            return {};
        if (s.size() > 19) {
            if (s.size() != 23 || s.at(19) != QLatin1Char('.') || !readDigits(s, 20, 3, &ms))
                return {};
        }
    }
    // QDate and QTime reject impossible parts such as month 13 or hour 24, so well-formed but
    // impossible text still yields an invalid result.
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

static QDateTime parseDateTime(const QString &s)
{
    // Tries the parsers from cheapest to most general and stops at the first valid result. Text
    // that none of them accepts returns an invalid QDateTime.
    QDateTime dt = parseStoredForm(s);
    if (dt.isValid())
        return dt;
    dt = QDateTime::fromString(s, QString::fromLatin1(DateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        // Text that only parses as a date becomes that date at midnight.
        const QDate d = ParseDate(s);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QVariant coerceValue(const QVariant &value, FieldType type)
{
    // Null goes in and null comes out for every type, before any conversion is tried.
    if (isNullValue(value))
        return {};
    switch (type) {
    case FieldType::String:
        return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
    case FieldType::Integer: {
        bool ok = false;
        // Text such as "3.9" fails the integer read, reads as the double 3.9, and is truncated
        // toward zero to 3. Text that is not a number at all is returned unchanged.
        const qlonglong v = value.toLongLong(&ok);
        if (ok)
            return v;
        const double d = value.toDouble(&ok);
        return ok ? QVariant(qlonglong(d)) : value;
    }
    case FieldType::Float: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok ? QVariant(v) : value;
    }
    case FieldType::Bool:
        // Text counts as true when it is "true" in any case. It counts as false when it is empty,
        // "0" or "false" in any case. Anything else, such as "yes" or "no", counts as true.
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || (s != QLatin1String("0") && !s.isEmpty()
                    && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0);
        }
        return value.toBool();
    case FieldType::Date:
        // A QDateTime keeps only its date part. Text goes through parseDateTime and stays
        // unchanged when it does not parse.
        if (value.typeId() == QMetaType::QDate)
            return value;
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        {
            const QDateTime dt = parseDateTime(value.toString());
            return dt.isValid() ? QVariant(dt.date()) : value;
        }
    case FieldType::DateTime:
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        // A plain QDate becomes that date at midnight.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        {
            const QDateTime dt = parseDateTime(value.toString());
            return dt.isValid() ? QVariant(dt) : value;
        }
    case FieldType::Blob:
        // Every non-null value is turned into a byte array, with no fallback to the input.
        return value.toByteArray();
    }
    return value;
}

QString displayText(const QVariant &value, const Field &field)
{
    // The mask is checked first, so even a null value in a masked field shows as the mask text.
    if (field.masked)
        return QString::fromLatin1(MaskedText);
    if (!field.displayFormat.isEmpty() && !isNullValue(value)
        && (field.type == FieldType::Float || field.type == FieldType::Integer)) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // A picture applies only to non-null Integer and Float fields whose value converts to a
        // double. Otherwise the plain type-based text below is used.
        if (ok)
            return FormatFloat(field.displayFormat, d);
    }
    return displayText(value, field.type);
}

QString displayText(const QVariant &value, FieldType type)
{
    if (isNullValue(value))
        return {};
    // The switch uses the value's stored type. The field type only chooses between the date and
    // date-time format and decides whether bytes show as "(BLOB)".
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(
            QString::fromLatin1(type == FieldType::Date ? DateFormat : DateTimeFormat));
    case QMetaType::QDate:
        return value.toDate().toString(QString::fromLatin1(DateFormat));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits, so 0.1 shows as "0.1" rather than a long binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return type == FieldType::Blob ? QStringLiteral("(BLOB)") : value.toString();
    default:
        return value.toString();
    }
}

template<typename T> static int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareValues(const QVariant &a, const QVariant &b, FieldType type, bool caseInsensitive)
{
    switch (type) {
    case FieldType::Integer:
        // If either side holds a double, both are compared as doubles: 2 against 2.5 gives -1
        // instead of comparing truncated integers.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return threeWay(a.toLongLong(), b.toLongLong());
        return threeWay(a.toDouble(), b.toDouble());
    case FieldType::Float:
        return threeWay(a.toDouble(), b.toDouble());
    case FieldType::Bool:
        return threeWay(int(a.toBool()), int(b.toBool()));
    case FieldType::Date:
    case FieldType::DateTime:
        // Both sides are coerced to date-time, so a QDate, a QDateTime and date text all compare
        // on one scale, with dates taken at midnight.
        return threeWay(coerceValue(a, FieldType::DateTime).toDateTime(),
                        coerceValue(b, FieldType::DateTime).toDateTime());
    case FieldType::Blob:
        return threeWay(a.toByteArray(), b.toByteArray());
    case FieldType::String:
        break;
    }
    // Strings and any other type compare as text. Case sensitivity comes from the caller.
    return QString::compare(a.toString(), b.toString(),
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

int indexOfField(const QList<Field> &fields, const QString &name)
{
    for (int i = 0; i < fields.size(); ++i) {
        // With duplicate names differing only in case, the first match wins.
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace vorta
