/*
 * Reads a CSV file into a DataSet in two passes. parseCsv splits the whole UTF-8 text into records
 * of fields. ReadCsvDataSet then takes the first record as the field names, picks a type for each
 * column from every value below it, and appends one row per remaining record. Rows are added with
 * the data set's controls disabled and committed together by acceptChanges at the end.
 */
#include "reports/csvdata.h"

#include "platform/dataset.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace vorta::reports {

namespace {

// Splits CSV text into records; false when a quoted field never closes.
bool parseCsv(const QString &text, QList<QStringList> &records)
{
    QStringList record;
    QString field;
    // quoted is true inside a quoted field; fieldStarted keeps a quote in the middle of a field,
    // as in ab"c, from opening a quoted span, so the quote is kept as a character.
    bool quoted = false, fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote: "a""b" yields a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // After the closing quote, characters up to the next comma or line end join
                    // the same field, so "ab"c gives abc.
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF is read as one line end, and a lone CR also ends a record.
            if (c == QLatin1Char('\r') && i + 1 < text.size()
                && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A quote still open at the end of the text fails the whole file.
    if (quoted)
        return false;
    // A last line without a newline still counts, while a file ending in a newline adds no empty
    // record.
    if (fieldStarted || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return true;
}

} // namespace

bool ReadCsvDataSet(const QString &fileName, DataSet &data, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // Bytes are decoded as UTF-8 only, and a leading byte order mark is dropped so it does not
    // join the first column name.
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> records;
    if (!parseCsv(text, records) || records.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 is not a CSV file with a header row").arg(fileName);
        return false;
    }
    const QStringList names = records.takeFirst();
    QList<Field> fields;
    for (int c = 0; c < names.size(); ++c) {
        Field f {names[c].trimmed()};
        // A column is numeric only when every value reads as a number without loss:
        // integers when all fit 64 bits, doubles when all are finite; otherwise it is text,
        // printed as written ("nan", a 20-digit number, a code with leading zeros).
        bool numeric = true, integral = true, any = false;
        for (const QStringList &r : std::as_const(records)) {
            // Records may be shorter than the header; value(c) gives an empty string for a missing
            // cell, which the type scan skips.
            const QString v = r.value(c).trimmed();
            if (v.isEmpty())
                continue;
            any = true;
            bool isInteger = false, isNumber = false;
            v.toLongLong(&isInteger);
            const double d = v.toDouble(&isNumber);
            // code catches text such as 007 that would lose its leading zero as a number, while
            // 0.5 still counts as a number.
            const bool code
                = v.size() > 1 && v.startsWith(QLatin1Char('0')) && v.at(1) != QLatin1Char('.');
            // A value of only digits and signs that fails toLongLong is too large for 64 bits,
            // like a 20-digit number, so it keeps the column as text instead of becoming an
            // imprecise double.
            const bool digits = std::all_of(v.begin(), v.end(), [](QChar ch) {
                return ch.isDigit() || ch == QLatin1Char('-') || ch == QLatin1Char('+');
            });
            numeric = numeric && isNumber && std::isfinite(d) && !code && (isInteger || !digits);
            integral = integral && isInteger;
        }
        // A column with no non-empty value becomes text; Integer needs every value to parse as an
        // integer, so 1, 2, 2.5 gives Float.
        f.type = !any || !numeric ? FieldType::String
            : integral            ? FieldType::Integer
                                  : FieldType::Float;
        fields << f;
    }
    data.setFields(fields);
    data.disableControls();
    for (const QStringList &r : std::as_const(records)) {
        // A blank line parses as a single empty field and is skipped instead of being added as a
        // row.
        if (r.size() == 1 && r.first().isEmpty())
            continue; // a blank line
        data.append();
        for (int c = 0; c < fields.size(); ++c) {
            const QString v = r.value(c);
            QVariant value;
            // Text columns keep the value untrimmed, spaces included; numeric cells are trimmed
            // before conversion, and an empty one stays a null QVariant.
            if (fields[c].type == FieldType::String)
                value = v;
            else if (!v.trimmed().isEmpty())
                value = fields[c].type == FieldType::Integer ? QVariant(v.trimmed().toLongLong())
                                                             : QVariant(v.trimmed().toDouble());
            data.setValue(data.currentRow(), c, value);
        }
        data.post();
    }
    data.acceptChanges();
    data.enableControls();
    return true;
}

} // namespace vorta::reports
