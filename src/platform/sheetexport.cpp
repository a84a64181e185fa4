/*
 * Writes a DataSet to a spreadsheet file, with the format chosen by ExportDataSetToFile from the
 * file's suffix. The .xls path streams a minimal BIFF sheet through BiffWriter, with text encoded
 * to GBK by toGbk; the .xlsx path builds the workbook through libxlsxwriter; the .csv path quotes
 * cells through csvField. All three check size limits first and report failures through the
 * optional error string, writing headers from each field's displayLabel and masked fields as
 * MaskedText.
 */
#include "platform/sheetexport.h"

#include "platform/helpers.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <iconv.h>
#include <xlsxwriter.h>

namespace vorta {

static void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QByteArray toGbk(const QString &text)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // When the converter cannot be opened, Latin-1 is used instead, so non-Latin text degrades but
    // export still goes on.
    if (cd == iconv_t(-1))
        return text.toLatin1();
    QByteArray out;
    // One code point at a time, so a character GBK lacks becomes one "?" and the rest stays.
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is sent as one code point; a high surrogate at the very end is sent
        // alone.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        QByteArray in = text.mid(i, len).toUtf8();
        i += len;
        char buffer[8];
        char *src = in.data();
        size_t srcLeft = size_t(in.size());
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            // Resets the converter's state after a failed character so the next one starts clean.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            out += '?';
        } else {
            out.append(buffer, qsizetype(sizeof buffer - dstLeft));
        }
    }
    iconv_close(cd);
    return out;
}

namespace {

class BiffWriter
{
public:
    // The stream writes through the device it is given, so with QSaveFile nothing reaches the
    // target file before commit().
    explicit BiffWriter(QIODevice *device)
        : m_out(device)
    {
        m_out.setByteOrder(QDataStream::LittleEndian);
    }
    // Every record starts with its type and the byte length of what follows; each writer below
    // must emit exactly that many bytes.
    void record(quint16 type, quint16 length) { m_out << type << length; }
    void bof()
    {
        record(0x0809, 8);
        m_out << quint16(0x0000) << quint16(0x0010) << quint16(0x0000) << quint16(0x0000);
    }
    void codepage()
    {
        record(0x0042, 2);
        // Declares code page 936 so readers decode label bytes as the GBK text toGbk produces.
        m_out << quint16(936);
    }
    void eof() { record(0x000A, 0); }
    void rk(quint16 row, quint16 col, qint32 value)
    {
        record(0x027E, 10);
        // The integer sits in the upper 30 bits and the 2 flags an integer, so 5 is written as 22;
        // this is why only values between RkMin and RkMax go here.
        m_out << row << col << quint16(0) << quint32(value) * 4u + 2u;
    }
    void number(quint16 row, quint16 col, double value)
    {
        record(0x0203, 14);
        m_out << row << col << quint16(0);
        // Written as an 8-byte double to match the 14-byte length.
        m_out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        m_out << value;
    }
    void label(quint16 row, quint16 col, const QString &text)
    {
        QByteArray bytes = toGbk(text);
        // Readers stop at 255 bytes; cut before a double-byte character rather than inside it.
        if (bytes.size() > 255) {
            qsizetype keep = 0;
            while (keep < bytes.size()) {
                // A byte of 0x81 or above is taken as the first of a two-byte character; if such a
                // pair would start at byte 254, keep stops at 254 and the pair is dropped whole.
                const qsizetype step = (uchar(bytes[keep]) >= 0x81) ? 2 : 1;
                if (keep + step > 255)
                    break;
                keep += step;
            }
            bytes.truncate(keep);
        }
        // 8 bytes of row, column, format and length precede the text.
        record(0x0204, quint16(8 + bytes.size()));
        m_out << row << col << quint16(0) << quint16(bytes.size());
        m_out.writeRawData(bytes.constData(), int(bytes.size()));
    }
    // Sticks at the first write error, so checking once after eof() covers the whole sheet.
    bool ok() const { return m_out.status() == QDataStream::Ok; }

private:
    QDataStream m_out;
};

constexpr qint64 RkMin = -(qint64(1) << 29);
constexpr qint64 RkMax = (qint64(1) << 29) - 1;

} // namespace

bool ExportDataSetToXls(const QString &fileName, bool withHeader, const DataSet &data,
                        QString *error)
{
    // The header row is not counted against MaxXlsDataRows.
    if (data.rowCount() > MaxXlsDataRows) {
        setError(error,
                 QStringLiteral("%1 rows do not fit an .xls sheet (at most %2); export to "
                                ".xlsx instead")
                     .arg(data.rowCount())
                     .arg(MaxXlsDataRows));
        return false;
    }
    // The column index is written as 16 bits, but the sheet holds only 256 columns.
    if (data.fieldCount() > 256) {
        setError(error,
                 QStringLiteral("%1 columns do not fit an .xls sheet (at most 256); export "
                                "to .xlsx instead")
                     .arg(data.fieldCount()));
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    BiffWriter w(&file);
    w.bof();
    w.codepage();
    // Row numbers are 16-bit; the row limit above keeps them from wrapping.
    quint16 row = 0;
    if (withHeader) {
        for (int c = 0; c < data.fieldCount(); ++c)
            w.label(row, quint16(c), data.field(c).displayLabel());
        ++row;
    }
    for (int r = 0; r < data.rowCount(); ++r, ++row) {
        const QVector<QVariant> &values = data.rowValues(r);
        for (int c = 0; c < data.fieldCount(); ++c) {
            const QVariant &v = values[c];
            const FieldType type = data.field(c).type;
            if (data.field(c).masked) {
                w.label(row, quint16(c), QString::fromLatin1(MaskedText));
            } else if (isNullValue(v)) {
                w.label(row, quint16(c), QString()); // an empty cell, never a made-up 0
            } else if (type == FieldType::Integer) {
                const qint64 n = v.toLongLong();
                if (n >= RkMin && n <= RkMax)
                    w.rk(row, quint16(c), qint32(n));
                else
                    w.number(row, quint16(c), double(n));
            } else if (type == FieldType::Float) {
                w.number(row, quint16(c), v.toDouble());
            } else {
                w.label(row, quint16(c), displayText(v, type));
            }
        }
    }
    w.eof();
    // The file is only committed when the stream reported no error, so a failed export leaves any
    // earlier file as it was.
    if (!w.ok() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool ExportDataSetToXlsx(const QString &fileName, bool withHeader, const DataSet &data,
                         QString *error)
{
    // The header row counts against the 1,048,576 rows of a sheet.
    if (data.rowCount() + (withHeader ? 1 : 0) > 1048576) {
        setError(error, QStringLiteral("%1 rows do not fit an .xlsx sheet").arg(data.rowCount()));
        return false;
    }
    {
        // libxlsxwriter only reports a bad path when it closes; ask first for a clear message.
        QFile probe(fileName);
        const bool existed = probe.exists();
        // Append mode tests writability without truncating an existing file; a file created just
        // for the test is removed again.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
            setError(error,
                     QStringLiteral("Cannot write %1: %2").arg(fileName, probe.errorString()));
            return false;
        }
        probe.close();
        if (!existed)
            probe.remove();
    }
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb) {
        setError(error, QStringLiteral("Cannot write %1").arg(fileName));
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *dateOnly = workbook_add_format(wb);
    format_set_num_format(dateOnly, "yyyy-mm-dd");

    // Text is cut to 32,767 UTF-16 units, the cell limit, before conversion to UTF-8.
    const auto writeText = [ws](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *f) {
        const QByteArray utf8 = text.left(32767).toUtf8();
        worksheet_write_string(ws, r, c, utf8.constData(), f);
    };
    lxw_row_t row = 0;
    if (withHeader) {
        for (int c = 0; c < data.fieldCount(); ++c)
            writeText(row, lxw_col_t(c), data.field(c).displayLabel(), bold);
        ++row;
    }
    for (int r = 0; r < data.rowCount(); ++r, ++row) {
        const QVector<QVariant> &values = data.rowValues(r);
        for (int c = 0; c < data.fieldCount(); ++c) {
            const QVariant &v = values[c];
            const FieldType type = data.field(c).type;
            if (data.field(c).masked)
                writeText(row, lxw_col_t(c), QString::fromLatin1(MaskedText), nullptr);
            else if (isNullValue(v))
                continue;
            else if (type == FieldType::Integer || type == FieldType::Float) {
                worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
            } else if ((type == FieldType::DateTime || type == FieldType::Date)
                       && (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)) {
                // A plain date becomes midnight of that day; seconds are taken whole.
                const QDateTime dt = v.typeId() == QMetaType::QDate
                    ? QDateTime(v.toDate(), QTime(0, 0))
                    : v.toDateTime();
                lxw_datetime d = {dt.date().year(), dt.date().month(),  dt.date().day(),
                                  dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                worksheet_write_datetime(ws, row, lxw_col_t(c), &d,
                                         type == FieldType::Date ? dateOnly : dateTime);
            } else {
                writeText(row, lxw_col_t(c), displayText(v, type), nullptr);
            }
        }
    }
    // The workbook is written to disk only here, and libxlsxwriter's error code becomes the
    // message.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        setError(error,
                 QStringLiteral("Cannot write %1: %2")
                     .arg(fileName, QString::fromLatin1(lxw_strerror(rc))));
        return false;
    }
    return true;
}

// A text cell that a spreadsheet would take for a formula (=HYPERLINK(…), +cmd, -2+3, @SUM)
// is written as text: an apostrophe before it, which the spreadsheet shows as nothing. Numbers
// and dates are not text cells and stay as they are.
static QString csvField(const QString &textIn, bool textCell = true)
{
    QString text = textIn;
    // The apostrophe goes on before the quoting test, so "-2+3" becomes "'-2+3" and a leading tab
    // or CR is covered too.
    if (textCell && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.at(0)))
        text.prepend(QLatin1Char('\''));
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled and the field wrapped, so a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool ExportDataSetToCsv(const QString &fileName, bool withHeader, const DataSet &data,
                        QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    QStringList cells;
    // Cells are joined with commas, written as UTF-8 and ended with CRLF, then cleared for the
    // next line.
    const auto writeLine = [&file, &cells] {
        file.write(cells.join(QLatin1Char(',')).toUtf8());
        file.write("\r\n");
        cells.clear();
    };
    if (withHeader) {
        for (int c = 0; c < data.fieldCount(); ++c)
            cells << csvField(data.field(c).displayLabel());
        writeLine();
    }
    for (int r = 0; r < data.rowCount(); ++r) {
        for (int c = 0; c < data.fieldCount(); ++c)
            cells << csvField(data.displayText(r, c),
                              data.field(c).type == FieldType::String
                                  || data.value(r, c).typeId() == QMetaType::QString);
        writeLine();
    }
    if (!file.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool ExportDataSetToFile(const QString &fileName, bool withHeader, const DataSet &data,
                         QString *error)
{
    // The suffix is compared in lower case, so "Book.XLSX" goes to the .xlsx writer.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return ExportDataSetToXls(fileName, withHeader, data, error);
    if (suffix == QLatin1String("xlsx"))
        return ExportDataSetToXlsx(fileName, withHeader, data, error);
    if (suffix == QLatin1String("csv"))
        return ExportDataSetToCsv(fileName, withHeader, data, error);
    setError(error,
             QStringLiteral("Unknown export format \"%1\": use .xls, .xlsx or .csv").arg(fileName));
    return false;
}

} // namespace vorta
