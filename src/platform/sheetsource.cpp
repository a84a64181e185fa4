/*
 * Opens spreadsheet and text-table files into sheets of cell values held in memory.
 * OpenSheetSource picks a reader by the file's leading bytes first and by its extension second: a
 * bare BIFF stream is parsed record by record, a compound-document workbook goes through freexl,
 * .xlsx and .ods go through orcus import interfaces (with a plain XML reader for packages orcus
 * leaves empty), and .csv or .txt is decoded to UTF-8 and split. Every reader fills Sheet objects
 * in a LoadedSource, whose rows come back as ragged lists of QVariant: numbers as double, text as
 * QString, and dates as QDateTime where the reader supplies them. ReadSheetTable then takes the
 * first non-blank row of a sheet as column names and keeps the non-blank rows after it.
 */
#include "platform/sheetsource.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cstring>
#include <deque>
#include <iconv.h>
#include <stdexcept>

#include <freexl.h>
#include <orcus/orcus_csv.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

namespace vorta {

namespace {

// Writes the message only when the caller passed somewhere to put it; the readers below report
// their failures through this and return null.
void sheetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Every reader loads its sheets whole: the files a bill imports are small.
struct Sheet
{
    QString name;
    // Rows are in file order, and each row is only as long as its last stored cell, so rows differ
    // in length and cells before a stored one may be invalid QVariants.
    QList<QVariantList> rows;

    // Stores a value at a zero-based position, growing the row list and the row to reach it: on an
    // empty sheet, set(2, 3, x) leaves rows 0 and 1 empty and gives row 2 four cells, the first
    // three invalid.
    void set(qsizetype row, qsizetype column, const QVariant &value)
    {
        // Negative positions and invalid values are dropped, which is how readers leave empty
        // cells out; an empty QString is still valid and is stored.
        if (row < 0 || column < 0 || !value.isValid())
            return;
        while (rows.size() <= row)
            rows.append(QVariantList());
        QVariantList &cells = rows[row];
        while (cells.size() <= column)
            cells.append(QVariant());
        cells[column] = value;
    }
};

// The SheetSource every reader returns: a reader fills its sheets, and afterwards they are only
// read.
class LoadedSource : public SheetSource
{
public:
    // Names come in the order the sheets were appended; a sheet read without a name is listed with
    // an empty one.
    QStringList sheetNames() const override
    {
        QStringList names;
        for (const Sheet &s : sheets)
            names << s.name;
        return names;
    }
    // Hands back a copy of a sheet's rows, or no rows for an index outside the loaded sheets.
    QList<QVariantList> rows(int sheet) const override
    {
        return sheet >= 0 && size_t(sheet) < sheets.size() ? sheets[size_t(sheet)].rows
                                                           : QList<QVariantList>();
    }
    // A deque because push_back on it keeps references to earlier elements valid, which
    // ImportSheet relies on while later sheets are appended.
    std::deque<Sheet> sheets; // readers keep addresses of sheets while appending
};

// The plain BIFF stream of the program's own .xls export: no compound document around it,
// 8-bit labels in the code page its CODEPAGE record names.
std::unique_ptr<SheetSource> readPlainBiff(const QByteArray &data, QString *error)
{
    auto source = std::make_unique<LoadedSource>();
    Sheet sheet;
    sheet.name = QStringLiteral("Sheet1");
    // Labels met before a code-page record, or in a stream without one, are read as Latin-1; only
    // the value 936 switches decoding to GBK.
    int codePage = 1252;
    // Reads a little-endian 16-bit field at a byte offset; each caller checks the record's length
    // before reading inside its body.
    const auto u16 = [&data](qsizetype at) {
        return quint16(uchar(data[at]) | (uchar(data[at + 1]) << 8));
    };
    const auto decode = [&codePage](const QByteArray &bytes) {
        return codePage == 936 ? fromGbk(bytes) : QString::fromLatin1(bytes);
    };
    qsizetype at = 0;
    // Each record is a 4-byte header, type then body length, followed by the body; a trailing
    // fragment shorter than a header is ignored.
    while (at + 4 <= data.size()) {
        const quint16 type = u16(at), length = u16(at + 2);
        const qsizetype body = at + 4;
        // A body that runs past the data fails the whole read, and the cells read so far are
        // discarded.
        if (body + length > data.size()) {
            sheetError(error, QStringLiteral("The .xls file is cut short."));
            return nullptr;
        }
        // The code page takes effect only for labels that come after this record.
        if (type == 0x0042 && length >= 2) {
            codePage = u16(body);
        } else if ((type == 0x0203 && length >= 14) || (type == 0x027E && length >= 10)) {
            const int row = u16(body), column = u16(body + 2);
            double value = 0;
            if (type == 0x0203) {
                std::memcpy(&value, data.constData() + body + 6, sizeof value);
            } else {
                // The packed value is assembled little-endian. Bit 1 set means the upper 30 bits
                // are a signed integer; otherwise they become the top 30 bits of a double with
                // zero low bits. Bit 0 then divides by 100: 1271 has both bits set, so 1271 >> 2 =
                // 317 and the cell reads 3.17.
                quint32 rk = 0;
                for (int i = 3; i >= 0; --i)
                    rk = (rk << 8) | uchar(data[body + 6 + i]);
                if (rk & 2) {
                    value = double(qint32(rk) >> 2);
                } else {
                    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
                    std::memcpy(&value, &bits, sizeof value);
                }
                if (rk & 1)
                    value /= 100;
            }
            sheet.set(row, column, value);
        } else if (type == 0x0204 && length >= 8) {
            // A label gives its byte count at offset 6 and its bytes from offset 8; a label whose
            // count overruns its record is skipped.
            const int row = u16(body), column = u16(body + 2), size = u16(body + 6);
            if (8 + size <= length)
                sheet.set(row, column, decode(data.mid(body + 8, size)));
        } else if (type == 0x000A) {
            // The end-of-stream record stops the read, so nothing after it is parsed.
            break;
        }
        at = body + length;
    }
    // The whole stream becomes a single sheet.
    source->sheets.push_back(sheet);
    return source;
}

std::unique_ptr<SheetSource> readWorkbook(const QString &path, QString *error)
{
    const void *handle = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // freexl can refuse a file and still answer OK, leaving the handle empty.
    if (freexl_open(file.constData(), &handle) != FREEXL_OK || !handle) {
        if (handle)
            freexl_close(handle);
        sheetError(error, QStringLiteral("%1 is not an .xls workbook that can be read.").arg(path));
        return nullptr;
    }
    auto source = std::make_unique<LoadedSource>();
    unsigned int count = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short s = 0; s < count; ++s) {
        Sheet sheet;
        const char *name = nullptr;
        // A sheet whose name cannot be read keeps an empty name but is still listed.
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        unsigned int rows = 0;
        unsigned short columns = 0;
        // A sheet that cannot be selected or measured is kept empty, so sheet indexes still follow
        // the workbook's order.
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK
            || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
            source->sheets.push_back(sheet);
            continue;
        }
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue cell;
                // Cells freexl cannot return are left out, as are empty and unknown types through
                // the default case.
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    continue;
                switch (cell.type) {
                // Integers are stored as doubles, like every other reader's numbers.
                case FREEXL_CELL_INT:
                    sheet.set(r, c, double(cell.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    sheet.set(r, c, cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // Time-only cells stay as the text freexl gives.
                case FREEXL_CELL_TIME:
                    sheet.set(r, c, QString::fromUtf8(cell.value.text_value));
                    break;
                case FREEXL_CELL_DATE:
                // freexl gives dates as text; a full timestamp is parsed first, then a bare date
                // at midnight, and text in neither form is kept as it is.
                case FREEXL_CELL_DATETIME: {
                    const QString text = QString::fromUtf8(cell.value.text_value);
                    QDateTime at
                        = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                    if (!at.isValid())
                        at = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")),
                                       QTime(0, 0));
                    sheet.set(r, c, at.isValid() ? QVariant(at) : QVariant(text));
                    break;
                }
                default:
                    break;
                }
            }
        }
        source->sheets.push_back(sheet);
    }
    // The handle is closed once every sheet has been copied into the source.
    freexl_close(handle);
    return source;
}

namespace ss = orcus::spreadsheet;

// Shared-string table for the orcus importers; cells refer to its entries by index, so entries are
// only ever appended, never removed or reordered.
class Strings : public ss::iface::import_shared_strings
{
public:
    // Appends without looking for an earlier copy and without entering the text in the index, so a
    // later add of the same text makes a second entry.
    size_t append(std::string_view s) override
    {
        texts.append(QString::fromUtf8(s.data(), qsizetype(s.size())));
        return size_t(texts.size() - 1);
    }
    // Returns the existing index for text seen through add before, else appends: adding "x", "y",
    // "x" yields 0, 1, 0.
    size_t add(std::string_view s) override
    {
        const QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        const auto found = index.constFind(text);
        if (found != index.constEnd())
            return *found;
        index.insert(text, size_t(texts.size()));
        texts.append(text);
        return size_t(texts.size() - 1);
    }
    // Formatting of rich-text runs is ignored; only their text is kept.
    void set_segment_font(size_t) override { }
    void set_segment_bold(bool) override { }
    void set_segment_italic(bool) override { }
    void set_segment_font_name(std::string_view) override { }
    void set_segment_font_size(double) override { }
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                                ss::color_elem_t) override
    { }
    // The runs of one rich-text string are joined here until commit_segments stores them as a
    // single entry and clears the buffer for the next string.
    void append_segment(std::string_view s) override
    {
        segments += QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    size_t commit_segments() override
    {
        const size_t i = append(segments.toStdString());
        segments.clear();
        return i;
    }

    // Indexed by the string ids orcus passes to ImportSheet::set_string.
    QStringList texts;
    QHash<QString, size_t> index;
    QString segments;
};

// A formula cell keeps the result its file stored.
class Formula : public ss::iface::import_formula
{
public:
    explicit Formula(Sheet &sheet)
        : m_sheet(sheet)
    { }
    // Each formula cell starts from no result, so a cell whose file stored none stays absent after
    // commit.
    void set_position(ss::row_t row, ss::col_t col) override
    {
        m_row = row;
        m_col = col;
        m_value = QVariant();
    }
    // The formula text itself is discarded.
    void set_formula(ss::formula_grammar_t, std::string_view) override { }
    void set_shared_formula_index(size_t) override { }
    void set_result_string(std::string_view value) override
    {
        m_value = QString::fromUtf8(value.data(), qsizetype(value.size()));
    }
    void set_result_value(double value) override { m_value = value; }
    // Booleans become 1.0 or 0.0, as they do in ImportSheet and in the plain package reader.
    void set_result_bool(bool value) override { m_value = value ? 1.0 : 0.0; }
    void set_result_empty() override { m_value = QVariant(); }
    // Goes through Sheet::set, which drops the invalid value an empty result leaves.
    void commit() override { m_sheet.set(m_row, m_col, m_value); }

private:
    Sheet &m_sheet;
    ss::row_t m_row = 0;
    ss::col_t m_col = 0;
    QVariant m_value;
};

// The adapter orcus writes one sheet's cells through; it holds references to a Sheet inside the
// LoadedSource's deque and to the shared strings, both of which must outlive it.
class ImportSheet : public ss::iface::import_sheet
{
public:
    ImportSheet(Sheet &sheet, const Strings &strings)
        : m_sheet(sheet)
        , m_strings(strings)
        , m_formula(sheet)
    { }
    ss::iface::import_formula *get_formula() override { return &m_formula; }
    // Text handed over raw is stored as text, not parsed as a number.
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        m_sheet.set(row, col, QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t id) override
    {
        // An id outside the table leaves the cell empty.
        if (id < size_t(m_strings.texts.size()))
            m_sheet.set(row, col, m_strings.texts[qsizetype(id)]);
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        m_sheet.set(row, col, value);
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        m_sheet.set(row, col, value ? 1.0 : 0.0);
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour,
                       int minute, double second) override
    {
        // Fractional seconds are cut off: 12.7 seconds becomes 12.
        m_sheet.set(row, col, QDateTime(QDate(year, month, day), QTime(hour, minute, int(second))));
    }
    // Cell formats are ignored.
    void set_format(ss::row_t, ss::col_t, size_t) override { }
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override { }
    // Copies the value already stored at the starting cell into the next size rows of that column:
    // from row 4 with size 3, rows 5, 6 and 7 get it. An unset starting cell copies nothing,
    // because its invalid value is dropped.
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override
    {
        const QVariant v = row < m_sheet.rows.size() && col < m_sheet.rows[row].size()
            ? m_sheet.rows[row][col]
            : QVariant();
        for (ss::row_t r = 1; r <= size; ++r)
            m_sheet.set(row + r, col, v);
    }
    // A fixed size is reported whatever the file holds.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    Sheet &m_sheet;
    const Strings &m_strings;
    Formula m_formula;
};

// Cell addresses as the files write them ("B7", "$A$1", "A1:C9"), sheet names dropped.
class References : public ss::iface::import_reference_resolver
{
public:
    // Keeps only the part after the last '!', drops '$' and upper-cases, so "Sheet2!$b$7" becomes
    // "B7": B counts as 2, giving column 1, and row 7 gives row 6, both zero-based. The sheet
    // field always stays 0.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        ss::src_address_t out {0, 0, 0};
        const QString text = QString::fromUtf8(address.data(), qsizetype(address.size()))
                                 .section(QLatin1Char('!'), -1)
                                 .remove(QLatin1Char('$'))
                                 .toUpper();
        qsizetype i = 0;
        int column = 0;
        // Sheets end at column XFD: three letters at most.
        while (i < text.size() && i < 3 && text[i] >= QLatin1Char('A')
               && text[i] <= QLatin1Char('Z'))
            column = column * 26 + (text[i++].unicode() - 'A' + 1);
        // Text with no leading letters or no positive row number, such as "7", "A0" or "ABCD1"
        // (whose "D1" is not a number), throws instead of returning a negative address.
        out.column = column - 1;
        out.row = text.mid(i).toInt() - 1;
        if (out.column < 0 || out.row < 0)
            throw std::invalid_argument("not a cell address");
        return out;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // A range without a colon is one cell, returned as both ends.
        const std::string_view::size_type colon = range.find(':');
        if (colon == std::string_view::npos) {
            const ss::src_address_t one = resolve_address(range);
            return {one, one};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// Hands orcus one shared-string table, one reference resolver and one ImportSheet per appended
// sheet. The source it fills must start with no sheets, since get_sheet by name pairs m_sheets[i]
// with the source's sheet i.
class Factory : public ss::iface::import_factory
{
public:
    explicit Factory(LoadedSource &source)
        : m_source(source)
    { }
    ss::iface::import_shared_strings *get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_references;
    }
    // The Sheet goes into the deque first and the adapter takes a reference to it there; the index
    // orcus passes is ignored, so sheets keep their order of arrival.
    ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override
    {
        Sheet sheet;
        sheet.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        m_source.sheets.push_back(sheet);
        Q_UNUSED(index)
        m_sheets.push_back(std::make_unique<ImportSheet>(m_source.sheets.back(), m_strings));
        return m_sheets.back().get();
    }
    // Returns the adapter of the first sheet with exactly that name, or null.
    ss::iface::import_sheet *get_sheet(std::string_view name) override
    {
        const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size()));
        for (size_t i = 0; i < m_sheets.size(); ++i)
            if (m_source.sheets[i].name == wanted)
                return m_sheets[i].get();
        return nullptr;
    }
    ss::iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[size_t(index)].get()
                                                             : nullptr;
    }
    void finalize() override { }

private:
    LoadedSource &m_source;
    Strings m_strings;
    References m_references;
    std::vector<std::unique_ptr<ImportSheet>> m_sheets;
};

// The row (line) of a byte offset in a text table, for messages.
int rowAt(const QByteArray &bytes, qsizetype offset)
{
    // One plus the line feeds before the offset: an offset just past two '\n' bytes is row 3.
    return int(bytes.left(offset).count('\n')) + 1;
}

// Bytes in an encoding iconv knows, decoded whole; a byte it cannot read is refused with its
// offset in *bad (the text is then empty).
QByteArray strictlyToUtf8(const QByteArray &bytes, const char *encoding, qsizetype *bad)
{
    *bad = -1;
    // An encoding iconv cannot open throws, unlike a bad byte, which is reported through *bad.
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == iconv_t(-1))
        throw std::runtime_error(QStringLiteral("The encoding \"%1\" is unknown.")
                                     .arg(QLatin1String(encoding))
                                     .toStdString());
    QByteArray in = bytes;
    // Room for four UTF-8 bytes per input byte, the most one character can take, plus a little for
    // the final flush.
    QByteArray out(in.size() * 4 + 4, '\0');
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    // The second call, with no input, flushes any pending shift state; either call failing marks
    // the whole conversion as failed.
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)
        && iconv(cd, nullptr, nullptr, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok) {
        *bad = src - in.data();
        return {};
    }
    out.truncate(out.size() - qsizetype(dstLeft));
    return out;
}

// A text table, RFC 4180: fields separated by commas, quoted fields that may hold commas,
// line breaks and doubled quotes, lines ended by CRLF, LF or CR. Every cell is text, as the
// sheet readers give text cells. A quote never closed would make the rest of the file one
// cell: it is refused with its row.
std::unique_ptr<LoadedSource> readCsv(const QByteArray &utf8)
{
    auto source = std::make_unique<LoadedSource>();
    Sheet sheet;
    sheet.name = QStringLiteral("data");
    // row and column place cells, while line counts physical lines, including those inside quoted
    // cells, for the unclosed-quote message.
    qsizetype row = 0, column = 0, i = 0;
    int line = 1;
    QByteArray cell;
    bool quotedCell = false;
    // A cell is stored only if it has text or was quoted, so in a,,"" the middle cell stays absent
    // and the last is an empty string; the column advances either way.
    const auto endCell = [&] {
        if (!cell.isEmpty() || quotedCell)
            sheet.set(row, column, QString::fromUtf8(cell));
        cell.clear();
        quotedCell = false;
        ++column;
    };
    const auto endRow = [&] {
        endCell();
        ++row;
        column = 0;
    };
    const qsizetype n = utf8.size();
    bool lineHasContent = false;
    while (i < n) {
        const char c = utf8[i];
        // A quote opens a quoted cell only at the very start of a cell; a quote inside unquoted
        // text is kept as a plain character.
        if (c == '"' && cell.isEmpty() && !quotedCell) {
            const int openedAt = line;
            quotedCell = true;
            ++i;
            for (;;) {
                if (i >= n)
                    throw std::runtime_error(
                        QStringLiteral("Row %1: a quote opened there is never closed, so every "
                                       "row after it would be one cell.")
                            .arg(openedAt)
                            .toStdString());
                // A doubled quote inside the cell is one quote character; a single quote ends the
                // quoted part, and any characters up to the next comma or line end are appended to
                // the same cell, so "ab"cd reads as abcd.
                const char q = utf8[i++];
                if (q == '"') {
                    if (i < n && utf8[i] == '"') {
                        cell += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (q == '\n')
                    ++line;
                cell += q;
            }
            lineHasContent = true;
            continue;
        }
        if (c == ',') {
            endCell();
            lineHasContent = true;
            ++i;
            continue;
        }
        // CRLF counts as one line end.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && utf8[i + 1] == '\n')
                ++i;
            ++i;
            ++line;
            // A line with no text, not even a comma, still takes a row number but stores nothing,
            // so the rows after it keep their place.
            if (lineHasContent || !cell.isEmpty())
                endRow();
            else
                ++row; // an empty line stays an empty row
            lineHasContent = false;
            continue;
        }
        cell += c;
        lineHasContent = true;
        ++i;
    }
    // A last line without a line end still stores its last cell.
    if (lineHasContent || !cell.isEmpty())
        endCell();
    source->sheets.push_back(sheet);
    return source;
}

// Text tables come as UTF-8 (with or without its byte-order mark) or, from older Chinese
// programs, as GBK; another encoding is named by the operator. Bytes that fit none are
// refused with their row, never read as something else.
QByteArray csvAsUtf8(const QString &path, const QString &encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    QByteArray text;
    qsizetype bad = -1;
    // A named encoding is used alone and strictly; with none, UTF-8 is tried first and GBK only
    // when the bytes are not valid UTF-8.
    if (!encoding.trimmed().isEmpty()) {
        text = strictlyToUtf8(bytes, encoding.trimmed().toLatin1().constData(), &bad);
        if (bad >= 0)
            throw std::runtime_error(QStringLiteral("Row %1 holds bytes that are not %2: name "
                                                    "the file's own encoding.")
                                         .arg(rowAt(bytes, bad))
                                         .arg(encoding.trimmed())
                                         .toStdString());
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(bytes); // decoding is what finds the errors
        if (!utf8.hasError()) {
            // Valid UTF-8 is passed through unchanged.
            text = bytes;
        } else {
            text = strictlyToUtf8(bytes, "GBK", &bad);
            if (bad >= 0)
                throw std::runtime_error(
                    QStringLiteral("Row %1 is neither UTF-8 nor GBK: name the file's encoding "
                                   "(latin1, cp1252, gb18030 …).")
                        .arg(rowAt(bytes, bad))
                        .toStdString());
        }
    }
    // The byte-order mark is stripped after conversion, whichever branch produced the text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return text;
}

// Workbooks written by some libraries (openpyxl, and so pandas) name their parts by absolute
// paths and keep text in inline strings, neither of which orcus reads: their sheets come out
// empty. This reads such a package the plain way, cell values only.
class XlsxPackage
{
public:
    explicit XlsxPackage(const QString &path)
        : m_stream(QFile::encodeName(path).constData())
        , m_zip(&m_stream)
    {
        // The zip's directory is loaded at construction, before read() looks up any entry.
        m_zip.load();
    }

    std::unique_ptr<LoadedSource> read()
    {
        auto source = std::make_unique<LoadedSource>();
        // The package's root relationships name the workbook part; xl/workbook.xml is used when
        // none is found.
        const QString workbook
            = relationship(QStringLiteral("_rels/.rels"), QStringLiteral("/officeDocument"))
                  .value(0, QStringLiteral("xl/workbook.xml"));
        // For xl/workbook.xml the folder is "xl/" and its relationships part is
        // "xl/_rels/workbook.xml.rels".
        const QString folder = workbook.section(QLatin1Char('/'), 0, -2) + QLatin1Char('/');
        const QString rels = folder + QStringLiteral("_rels/")
            + workbook.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");
        const QHash<QString, QString> targets = relationships(rels);
        const QStringList strings
            = sharedStrings(relationship(rels, QStringLiteral("/sharedStrings")).value(0));
        QXmlStreamReader xml(entry(workbook));
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
                continue;
            Sheet sheet;
            sheet.name = xml.attributes().value(QLatin1String("name")).toString();
            QString id;
            // The sheet's relationship id is found by its local name, so whatever prefix the file
            // binds to it is accepted; sheetId has another local name and is not taken.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            // An id with no target gives an empty part name, which entry turns into no bytes and
            // so an empty sheet.
            readSheet(targets.value(id), strings, sheet);
            source->sheets.push_back(sheet);
        }
        return source;
    }

private:
    QByteArray entry(const QString &name) const
    {
        std::vector<unsigned char> bytes;
        // A missing or empty part name reads as no bytes, and an XML reader over no bytes sees no
        // elements.
        if (name.isEmpty() || !m_zip.read_file_entry(name.toStdString(), bytes))
            return {};
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }

    // Id → part path, from a relationships part; targets are relative to the folder of the
    // part the relationships belong to, or absolute from the package root.
    QHash<QString, QString> relationships(const QString &rels, QStringList *typed = nullptr,
                                          const QString &type = {}) const
    {
        QHash<QString, QString> out;
        // The owner folder is what precedes "_rels/": "xl/" for "xl/_rels/workbook.xml.rels" and
        // empty for the root "_rels/.rels". A target "worksheets/sheet1.xml" then becomes
        // "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet1.xml" just loses its leading
        // slash.
        const QString owner = rels.section(QStringLiteral("_rels/"), 0, 0);
        QXmlStreamReader xml(entry(rels));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement
                || xml.name() != QLatin1String("Relationship"))
                continue;
            const QString target = xml.attributes().value(QLatin1String("Target")).toString();
            const QString part = QDir::cleanPath(
                target.startsWith(QLatin1Char('/')) ? target.mid(1) : owner + target);
            out.insert(xml.attributes().value(QLatin1String("Id")).toString(), part);
            // The type is matched by its ending, so a short suffix such as "/sharedStrings"
            // selects the full relationship type.
            if (typed && xml.attributes().value(QLatin1String("Type")).endsWith(type))
                *typed << part;
        }
        return out;
    }

    QStringList relationship(const QString &rels, const QString &type) const
    {
        QStringList parts;
        relationships(rels, &parts, type);
        return parts;
    }

    // All t elements inside one si are joined, so rich-text runs give one string, and one entry
    // per si keeps indexes aligned with the shared-string cells that refer to them.
    QStringList sharedStrings(const QString &part) const
    {
        QStringList out;
        QXmlStreamReader xml(entry(part));
        QString text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                text.clear();
            else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                text += xml.readElementText();
            else if (xml.isEndElement() && xml.name() == QLatin1String("si"))
                out << text;
        }
        return out;
    }

    // Leading letters as a base-26 column, zero-based: "B7" gives 1 and "AA3" gives 26.
    static qsizetype columnOf(QStringView reference)
    {
        qsizetype column = 0;
        for (QChar c : reference) {
            if (!c.isLetter())
                break;
            column = column * 26 + (c.toUpper().unicode() - 'A' + 1);
        }
        return column - 1;
    }

    void readSheet(const QString &part, const QStringList &strings, Sheet &sheet) const
    {
        QXmlStreamReader xml(entry(part));
        qsizetype row = -1, column = -1;
        QString type, value;
        bool inCell = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("row")) {
                    const auto r = xml.attributes().value(QLatin1String("r"));
                    // Row numbers in r are 1-based; a row without r follows the previous one.
                    row = r.isEmpty() ? row + 1 : r.toLongLong() - 1;
                    column = -1;
                } else if (xml.name() == QLatin1String("c")) {
                    const auto r = xml.attributes().value(QLatin1String("r"));
                    // A new row resets the column, so a cell without r at the start of a row is
                    // column 0.
                    column = r.isEmpty() ? column + 1 : columnOf(r);
                    type = xml.attributes().value(QLatin1String("t")).toString();
                    value.clear();
                    inCell = true;
                } else if (inCell
                           && (xml.name() == QLatin1String("v")
                               || xml.name() == QLatin1String("t"))) {
                    // Inside a cell, v and the t of an inline string supply its text.
                    value += xml.readElementText();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                inCell = false;
                // Shared-string cells look up their index, inline and formula-string cells keep
                // their text, booleans become 1.0 or 0.0, error cells are dropped, and any other
                // non-empty value becomes a double, with unparseable text giving 0.
                if (type == QLatin1String("s"))
                    sheet.set(row, column, strings.value(value.toInt()));
                else if (type == QLatin1String("inlineStr") || type == QLatin1String("str"))
                    sheet.set(row, column, value);
                else if (type == QLatin1String("b"))
                    sheet.set(row, column, value == QLatin1String("1") ? 1.0 : 0.0);
                else if (type != QLatin1String("e") && !value.isEmpty())
                    sheet.set(row, column, value.toDouble());
            }
        }
    }

    orcus::zip_archive_stream_fd m_stream;
    orcus::zip_archive m_zip;
};

// Also true when the source has no sheets at all.
bool allEmpty(const LoadedSource &source)
{
    for (const Sheet &sheet : source.sheets)
        if (!sheet.rows.isEmpty())
            return false;
    return true;
}

// Whether a worksheet of the package keeps text inline, which orcus does not read.
bool hasInlineStrings(const QString &path)
{
    orcus::zip_archive_stream_fd stream(QFile::encodeName(path).constData());
    orcus::zip_archive zip(&stream);
    zip.load();
    // Only entries whose names contain "worksheets/" and are not relationship parts are searched,
    // for the quoted attribute value in the raw bytes, without parsing the XML.
    for (std::size_t i = 0; i < zip.get_file_entry_count(); ++i) {
        const std::string_view name = zip.get_file_entry_name(i);
        if (name.find("worksheets/") == std::string_view::npos
            || name.find(".rels") != std::string_view::npos)
            continue;
        std::vector<unsigned char> bytes;
        if (zip.read_file_entry(name, bytes)
            && QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()),
                                       qsizetype(bytes.size()))
                   .contains("\"inlineStr\""))
            return true;
    }
    return false;
}

std::unique_ptr<SheetSource> readWithOrcus(const QString &path, const QString &suffix,
                                           QString *error, const QString &encoding)
{
    auto source = std::make_unique<LoadedSource>();
    // The factory writes every sheet orcus reads into source, which is discarded whenever a plain
    // read is returned instead.
    Factory factory(*source);
    try {
        const std::string file = QFile::encodeName(path).toStdString();
        // Text kept inline would read as empty cells, and their rows vanish: such a workbook
        // is read the plain way.
        if (suffix == QLatin1String("xlsx") && hasInlineStrings(path))
            return XlsxPackage(path).read();
        // Any suffix other than xlsx and ods, which from OpenSheetSource means csv or txt, goes to
        // the text-table reader.
        if (suffix == QLatin1String("xlsx"))
            orcus::orcus_xlsx(&factory).read_file(file);
        else if (suffix == QLatin1String("ods"))
            orcus::orcus_ods(&factory).read_file(file);
        else
            return readCsv(csvAsUtf8(path, encoding));
        // When orcus leaves every xlsx sheet empty the plain reader is tried, and its result is
        // used only if it found some cells; otherwise the empty orcus result stands.
        if (suffix == QLatin1String("xlsx") && allEmpty(*source))
            if (auto plain = XlsxPackage(path).read(); !allEmpty(*plain))
                return plain;
    } catch (const std::exception &e) {
        // Exceptions from orcus, the package reader, the reference resolver, the encoding checks
        // and the CSV reader all end here as one message and a null result.
        sheetError(error,
                   QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromUtf8(e.what())));
        return nullptr;
    }
    return source;
}

} // namespace

QString fromGbk(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // Without a GBK converter the bytes are read as Latin-1.
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray in = bytes;
    QByteArray out(in.size() * 3 + 4, '\0');
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    // Each time iconv stops, the byte it stopped at becomes one '?' and conversion resumes after
    // it; the loop ends when the input runs out or the output has no room left.
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            continue;
        // A byte GBK cannot read stands for itself as "?", and the rest goes on.
        if (dstLeft == 0)
            break;
        *dst++ = '?';
        --dstLeft;
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(dstLeft));
    return QString::fromUtf8(out);
}

std::unique_ptr<SheetSource> OpenSheetSource(const QString &path, QString *error,
                                             const QString &encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        sheetError(error, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    // Peeking leaves the read position at the start, so readAll below still reads the whole file.
    const QByteArray head = file.peek(8);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Signatures are checked before the extension, so a bare BIFF stream or a compound document is
    // read as such whatever its name.
    if (head.startsWith(QByteArray::fromHex("0908")))
        return readPlainBiff(file.readAll(), error);
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        // The file is closed before freexl opens the path itself.
        file.close();
        return readWorkbook(path, error);
    }
    file.close();
    // Only these extensions reach the zip and text readers, and .txt is read as CSV.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods")
        || suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return readWithOrcus(path, suffix, error, encoding);
    sheetError(error,
               QStringLiteral("%1 is not a spreadsheet the program reads (.xls, .xlsx, "
                              ".ods or .csv).")
                   .arg(path));
    return nullptr;
}

static QString squeezed(const QString &name)
{
    // Lower-cases and removes spaces, so "Unit Price" matches "unitprice"; other whitespace stays.
    QString out = name.toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

int SheetTable::column(const QStringList &names) const
{
    // Names are tried in order and the first one any column matches wins, so {"code", "id"}
    // against columns ["ID", "Code"] gives 1; -1 when none match.
    for (const QString &name : names)
        for (int c = 0; c < columns.size(); ++c)
            if (squeezed(columns[c]) == squeezed(name))
                return c;
    return -1;
}

QVariant SheetTable::value(int row, int column) const
{
    // Rows are ragged, so a column past a row's end gives an invalid QVariant, just like an
    // out-of-range row.
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return {};
    return rows[row][column];
}

SheetTable ReadSheetTable(const SheetSource &source, int sheet)
{
    SheetTable table;
    const QList<QVariantList> rows = source.rows(sheet);
    qsizetype first = 0;
    // A row counts as empty when every cell is invalid or its text is only whitespace; a numeric 0
    // reads as "0" and is not empty.
    const auto empty = [](const QVariantList &cells) {
        for (const QVariant &v : cells)
            if (v.isValid() && !v.toString().trimmed().isEmpty())
                return false;
        return true;
    };
    // Leading blank rows are skipped and the first row with text becomes the header, each name
    // trimmed; an unset header cell gives an empty name.
    while (first < rows.size() && empty(rows[first]))
        ++first;
    // A sheet with no text gives a table with no columns and no rows.
    if (first >= rows.size())
        return table;
    for (const QVariant &v : rows[first])
        table.columns << v.toString().trimmed();
    // Blank rows after the header are dropped, so table row indexes need not match the sheet's
    // rows.
    for (qsizetype r = first + 1; r < rows.size(); ++r)
        if (!empty(rows[r]))
            table.rows << rows[r];
    return table;
}

} // namespace vorta
