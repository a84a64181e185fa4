#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace vorta {

enum class FieldType { String, Integer, Float, Bool, Date, DateTime, Blob };

struct Field
{
    QString name;
    QString label; // display label; the name when empty
    FieldType type = FieldType::String;
    bool visible = true;
    // How a number shows (FormatFloat picture); empty shows every digit.
    QString displayFormat;
    // Shown as "******" everywhere it is shown or exported; the value itself is untouched.
    bool masked = false;

    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

// A missing value is an invalid or typed-null QVariant; both count as null.
inline bool isNullValue(const QVariant &v)
{
    return v.isNull();
}

// Brings a stored or entered value to the field's type (null stays null; text that does not
// convert stays as it is).
QVariant coerceValue(const QVariant &value, FieldType type);
// The text a grid cell shows: dates as "YYYY-MM-DD HH:MM:SS", numbers without rounding.
QString displayText(const QVariant &value, FieldType type);
// The text of a value as its field shows it: masked, by its picture, or as above.
QString displayText(const QVariant &value, const Field &field);
inline constexpr const char *MaskedText = "******";
// Orders two non-null values of one field; strings by code point unless caseInsensitive.
int compareValues(const QVariant &a, const QVariant &b, FieldType type, bool caseInsensitive);
// Index of a field by name regardless of case, -1 when absent.
int indexOfField(const QList<Field> &fields, const QString &name);

} // namespace vorta
