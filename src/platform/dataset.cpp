/*
 * Holds a table of rows in memory for grid views, with filtering, sorting, a current row, edit and
 * insert states, and change tracking. Every row ever added stays in m_rows, and deleted or
 * cancelled rows are only marked dead. m_view lists the storage indices of the visible rows in
 * filter-then-sort order, and every public row number is a position in m_view. Deleted rows keep
 * their last accepted values in m_deleted until acceptChanges. Loading runs queryFields, queryRow,
 * beginLoad and appendLoaded in that order. A counter mutes signals, and the outermost
 * enableControls emits one reset.
 */
#include "platform/dataset.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <sqlite3.h>

namespace vorta {

// The filter is compiled from empty text here, so m_filter is never null when rebuildView
// dereferences it.
DataSet::DataSet(QObject *parent)
    : QObject(parent)
    , m_filter(RowFilter::compile({}, {}))
{ }

// Replaces the structure and drops all rows, pending deletions, sort keys, the current row and any
// edit.
void DataSet::setFields(const QList<Field> &fields)
{
    beginReset();
    m_fields = fields;
    m_rows.clear();
    m_view.clear();
    m_deleted.clear();
    m_aliveCount = 0;
    m_current = -1;
    m_state = EditState::Browse;
    m_sort.clear();
    m_filter = RowFilter::compile({}, {});
    // The stored filter text is compiled again against the new fields. If it no longer compiles,
    // filtering is switched off instead of the error reaching the caller.
    if (m_filtered && !m_filterText.isEmpty()) {
        try {
            m_filter = RowFilter::compile(m_filterText, m_fields, m_filterCi);
        } catch (const DataSetError &) {
            m_filtered = false; // the old text names fields this structure lacks
        }
    }
    endReset();
}

// Each row gets a null value for the new field. The snapshot in original grows only when it
// exists, so it keeps the same length as values for cancel and originalValues.
void DataSet::addField(const Field &field)
{
    beginReset();
    m_fields << field;
    for (Row &r : m_rows) {
        r.values.append(QVariant());
        if (!r.original.isEmpty())
            r.original.append(QVariant());
    }
    endReset();
}

void DataSet::setFieldLabel(int index, const QString &label)
{
    m_fields[index].label = label;
}

// A full reset makes views redraw every cell with the new picture or mask.
void DataSet::setFieldDisplay(int index, const QString &displayFormat, bool masked)
{
    beginReset();
    m_fields[index].displayFormat = displayFormat;
    m_fields[index].masked = masked;
    endReset();
}

// row is a position in the view. With three visible rows, row 3 throws "Row 3 out of range
// (0..2)".
void DataSet::checkRow(int row) const
{
    if (row < 0 || row >= rowCount())
        throw DataSetError(
            QStringLiteral("Row %1 out of range (0..%2)").arg(row).arg(rowCount() - 1));
}

DataSet::Row &DataSet::viewRow(int row)
{
    checkRow(row);
    return m_rows[m_view[row]];
}

const DataSet::Row &DataSet::viewRow(int row) const
{
    checkRow(row);
    return m_rows[m_view[row]];
}

QVariant DataSet::value(int row, int field) const
{
    // QVector::value returns a null QVariant for a field index outside the row instead of
    // throwing.
    return viewRow(row).values.value(field);
}

QVariant DataSet::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(field));
    return value(row, f);
}

// The snapshot is taken only on the first change, so original keeps the loaded values across many
// edits. Inserted rows never get one.
void DataSet::markModified(Row &r)
{
    if (r.state == RowState::Unchanged) {
        r.original = r.values;
        r.state = RowState::Modified;
    }
}

void DataSet::setValue(int row, int field, const QVariant &v)
{
    Row &r = viewRow(row);
    if (field < 0 || field >= fieldCount())
        throw DataSetError(QStringLiteral("Field %1 out of range").arg(field));
    const QVariant coerced = coerceValue(v, m_fields[field].type);
    // Both tests must agree before the write is skipped. A switch between null and a value that
    // compares equal to it still counts as a change.
    if (r.values[field] == coerced && isNullValue(r.values[field]) == isNullValue(coerced))
        return;
    markModified(r);
    r.values[field] = coerced;
    if (!m_disabled)
        Q_EMIT valueChanged(row, field);
}

void DataSet::setValue(int row, const QString &field, const QVariant &v)
{
    const int f = fieldIndex(field);
    if (f < 0)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(field));
    setValue(row, f, v);
}

QString DataSet::displayText(int row, int field) const
{
    return vorta::displayText(value(row, field), m_fields[field]);
}

RowState DataSet::rowState(int row) const
{
    return viewRow(row).state;
}

const QVector<QVariant> &DataSet::rowValues(int row) const
{
    return viewRow(row).values;
}

// Moving away from the row being edited posts the edit first. The target is clamped to
// 0..rowCount(), so rowCount() itself is a valid position one past the last row. With 5 rows,
// setCurrentRow(9) lands on 5, and an empty set gives -1.
void DataSet::setCurrentRow(int row)
{
    if (m_state != EditState::Browse && row != m_current)
        post();
    const int clamped = rowCount() == 0 ? -1 : std::clamp(row, 0, rowCount());
    if (clamped != m_current) {
        m_current = clamped;
        if (!m_disabled)
            Q_EMIT currentRowChanged(m_current);
    }
}

void DataSet::first()
{
    setCurrentRow(0);
}

void DataSet::next()
{
    // Repeated calls stop at rowCount(), one past the last row, and do nothing when there is no
    // current row.
    if (m_current >= 0 && m_current < rowCount())
        setCurrentRow(m_current + 1);
}

QVariant DataSet::fieldValue(const QString &name) const
{
    // At eof the result is null rather than an error, unlike setFieldValue, which throws.
    if (eof())
        return {};
    return value(m_current, name);
}

void DataSet::setFieldValue(const QString &name, const QVariant &v)
{
    if (eof())
        throw DataSetError(QStringLiteral("No current row to set '%1'").arg(name));
    setValue(m_current, name, v);
}

void DataSet::append()
{
    // A pending edit is posted first. The new row of nulls is Inserted, goes at the end of the
    // view whatever the sort or filter, becomes current, and opens Insert state.
    if (m_state != EditState::Browse)
        post();
    Row r;
    r.values.resize(fieldCount());
    r.state = RowState::Inserted;
    m_rows.push_back(std::move(r));
    ++m_aliveCount;
    // A new row stays visible at the end until the next filter or sort, as an entry grid expects.
    const int viewRowIndex = rowCount();
    // The signals bracket the push into m_view, so a view sees the old row count in
    // aboutToInsertRow and the new count in rowInserted.
    if (!m_disabled)
        Q_EMIT aboutToInsertRow(viewRowIndex);
    m_view.push_back(int(m_rows.size()) - 1);
    if (!m_disabled)
        Q_EMIT rowInserted(viewRowIndex);
    m_current = viewRowIndex;
    m_state = EditState::Insert;
    m_editRow = int(m_rows.size()) - 1;
    if (!m_disabled)
        Q_EMIT currentRowChanged(m_current);
}

void DataSet::edit()
{
    // Calling edit while already editing or inserting keeps the first backup.
    if (m_state != EditState::Browse)
        return;
    if (eof())
        throw DataSetError(QStringLiteral("No current row to edit"));
    // The values and the state are saved so cancel can restore both. m_editRow is a storage index,
    // not a view position.
    m_editBackup = viewRow(m_current).values;
    m_editBackupState = viewRow(m_current).state;
    m_editRow = m_view[m_current];
    m_state = EditState::Edit;
}

void DataSet::post()
{
    // Only leaves the edit state. Values written by setValue stay, and the row keeps the state
    // markModified gave it.
    m_state = EditState::Browse;
    m_editBackup.clear();
    m_editRow = -1;
}

int DataSet::viewIndexOf(int rowIndex) const
{
    // A linear search gives -1 when the row is filtered out of the view.
    const auto it = std::find(m_view.begin(), m_view.end(), rowIndex);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// The edited row is remembered by its place among all rows, so a sort or filter during the
// edit cannot make cancel() touch another row.
void DataSet::cancel()
{
    // The edit state is cleared first, so every path leaves the set in Browse, even when the row
    // is gone.
    const EditState state = m_state;
    const int rowIndex = m_editRow;
    m_state = EditState::Browse;
    m_editRow = -1;
    if (rowIndex < 0 || rowIndex >= int(m_rows.size()) || !m_rows[rowIndex].alive) {
        m_editBackup.clear();
        return;
    }
    Row &r = m_rows[rowIndex];
    const int viewIndex = viewIndexOf(rowIndex);
    // A cancelled insert is marked dead rather than erased, so storage indices held in m_view stay
    // valid. It is never recorded in m_deleted.
    if (state == EditState::Insert) {
        if (viewIndex >= 0 && !m_disabled)
            Q_EMIT aboutToRemoveRow(viewIndex);
        r.alive = false;
        --m_aliveCount;
        if (viewIndex >= 0) {
            m_view.erase(m_view.begin() + viewIndex);
            if (!m_disabled)
                Q_EMIT rowRemoved(viewIndex);
        }
        clampCurrent();
    } else if (state == EditState::Edit) {
        // If the row was Unchanged before the edit, the snapshot markModified took is dropped as
        // well. A full reset follows because any of its cells may have changed.
        r.values = m_editBackup;
        r.state = m_editBackupState;
        if (r.state == RowState::Unchanged)
            r.original.clear();
        beginReset();
        endReset();
    }
    m_editBackup.clear();
}

// Inserted rows vanish without a record. Other rows are recorded with their last accepted values,
// which is the snapshot for a Modified row. The row stays in m_rows as a dead entry.
void DataSet::forgetRow(Row &r)
{
    if (r.state != RowState::Inserted)
        m_deleted << (r.state == RowState::Modified ? r.original : r.values);
    r.alive = false;
    --m_aliveCount;
}

void DataSet::deleteRow(int row)
{
    if (m_state != EditState::Browse)
        post();
    // row is a view position; viewRow throws before any signal when it is out of range.
    Row &r = viewRow(row);
    if (!m_disabled)
        Q_EMIT aboutToRemoveRow(row);
    forgetRow(r);
    m_view.erase(m_view.begin() + row);
    if (!m_disabled)
        Q_EMIT rowRemoved(row);
    clampCurrent();
}

void DataSet::clearRows()
{
    // Drops rows without recording them as deletions. Fields, sort keys and the filter stay.
    beginReset();
    m_rows.clear();
    m_view.clear();
    m_deleted.clear();
    m_aliveCount = 0;
    m_current = -1;
    m_state = EditState::Browse;
    endReset();
}

void DataSet::clampCurrent()
{
    const int before = m_current;
    // Unlike setCurrentRow, the upper bound here is the last row. Deleting the last of 4 rows
    // while row 3 is current moves the current row to 2.
    if (rowCount() == 0)
        m_current = -1;
    else
        m_current = std::clamp(m_current, 0, rowCount() - 1);
    if (before != m_current && !m_disabled)
        Q_EMIT currentRowChanged(m_current);
}

void DataSet::setFilterText(const QString &text)
{
    if (m_state != EditState::Browse)
        post();
    // Compiling first means bad text throws while the old text and view are still in place. With
    // filtering off, the text is only stored for a later setFiltered(true).
    auto compiled = RowFilter::compile(text, m_fields, m_filterCi); // throws before changing
    m_filterText = text;
    if (m_filtered) {
        beginReset();
        m_filter = std::move(compiled);
        rebuildView();
        // A new filter always moves the current row to the first visible row.
        m_current = rowCount() ? 0 : -1;
        endReset();
    }
}

void DataSet::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (m_state != EditState::Browse)
        post();
    beginReset();
    m_filtered = on;
    // Turning filtering off compiles empty text. The stored text is kept for when it is turned
    // back on.
    m_filter = RowFilter::compile(on ? m_filterText : QString(), m_fields, m_filterCi);
    rebuildView();
    m_current = rowCount() ? 0 : -1;
    endReset();
}

void DataSet::setFilterCaseInsensitive(bool on)
{
    if (m_state != EditState::Browse)
        post();
    m_filterCi = on;
    if (m_filtered) {
        beginReset();
        m_filter = RowFilter::compile(m_filterText, m_fields, m_filterCi);
        rebuildView();
        // Here the current position is kept where possible instead of jumping to the first row.
        clampCurrent();
        endReset();
    }
}

void DataSet::setSort(const QList<SortKey> &keys)
{
    // Every key is checked before anything changes, so one bad key leaves the old sort in place.
    for (const SortKey &k : keys) {
        if (k.field < 0 || k.field >= fieldCount())
            throw DataSetError(QStringLiteral("Sort field %1 out of range").arg(k.field));
    }
    if (m_state != EditState::Browse)
        post();
    beginReset();
    m_sort = keys;
    rebuildView();
    clampCurrent();
    endReset();
}

void DataSet::rebuildView()
{
    // Alive rows that pass the filter are taken in storage order. stable_sort then keeps that
    // order among rows whose keys are all equal.
    m_view.clear();
    m_view.reserve(m_aliveCount);
    const RowFilter *filter = m_filter.get();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row &r = m_rows[i];
        if (r.alive && filter->matches(r.values))
            m_view.push_back(i);
    }
    if (m_sort.isEmpty())
        return;
    std::stable_sort(m_view.begin(), m_view.end(), [this](int a, int b) {
        for (const SortKey &k : m_sort) {
            const QVariant &va = m_rows[a].values[k.field];
            const QVariant &vb = m_rows[b].values[k.field];
            const bool na = isNullValue(va), nb = isNullValue(vb);
            int c = 0;
            // Nulls come first when ascending. Because descending only flips the test on c, nulls
            // come last when descending.
            if (na || nb)
                c = na == nb ? 0 : (na ? -1 : 1); // nulls first
            else
                c = compareValues(va, vb, m_fields[k.field].type, false);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

QList<int> DataSet::changedRows() const
{
    QList<int> out;
    // The result holds view positions, so rows hidden by the filter and deleted rows are not
    // listed.
    for (int i = 0; i < rowCount(); ++i) {
        if (m_rows[m_view[i]].state != RowState::Unchanged)
            out << i;
    }
    return out;
}

QVector<QVariant> DataSet::originalValues(int row) const
{
    const Row &r = viewRow(row);
    // A Modified row gives its snapshot; Inserted and Unchanged rows give their current values.
    return r.state == RowState::Modified ? r.original : r.values;
}

bool DataSet::hasChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    // Dead rows do not count, so a cancelled or deleted insert leaves nothing behind. Deletions
    // count through m_deleted.
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row &r) { return r.alive && r.state != RowState::Unchanged; });
}

void DataSet::acceptChanges()
{
    // Dead rows are reset too. No signal is sent, because the view and the values do not change.
    for (Row &r : m_rows) {
        r.state = RowState::Unchanged;
        r.original.clear();
    }
    m_deleted.clear();
}

void DataSet::beginReset()
{
    // These signals are muted while controls are disabled.
    if (!m_disabled)
        Q_EMIT aboutToReset();
}

void DataSet::endReset()
{
    if (!m_disabled)
        Q_EMIT reset();
}

void DataSet::disableControls()
{
    // The counter lets calls nest: only the outermost disable emits aboutToReset. The outermost
    // enable emits one reset and the current row, so views catch up once.
    if (m_disabled++ == 0)
        Q_EMIT aboutToReset();
}

void DataSet::enableControls()
{
    // An enable without a matching disable is ignored, which keeps the counter from going
    // negative.
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0) {
        Q_EMIT reset();
        Q_EMIT currentRowChanged(m_current);
    }
}

static FieldType fieldTypeOf(const QSqlField &f)
{
    // QTime columns map to DateTime, and any type not listed falls back to String.
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// SQLite keeps timestamps as text; the declared column type says which text columns are
// dates. Qt does not pass that on, so it is read from the statement itself.
static QString sqliteDeclaredType(const QSqlQuery &q, int column)
{
    // The driver handle is cast only after its type name is confirmed as a SQLite statement. Any
    // other driver gets an empty declared type.
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return {};
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
    if (!stmt)
        return {};
    // SQLite gives no declared type for expression columns. The type is upper-cased so that, for
    // example, "timestamp" matches the checks in queryFields.
    const char *decl = sqlite3_column_decltype(stmt, column);
    return decl ? QString::fromLatin1(decl).toUpper() : QString();
}

static bool isSqliteQuery(const QSqlQuery &q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    return h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0;
}

// SQLite gives an expression column (COALESCE, CASE, SUM …) the type of its first value, so
// a NULL or whole number in the first row would turn every later amount into an integer or
// text. The column's type comes from all its values instead.
void DataSet::typeFromValues(int field)
{
    // For example, values 0 (LongLong), null and 12.5 (Double) clear allInteger only, so the field
    // becomes Float and 0 becomes 0.0. Any text value gives String, and so does a column of only
    // nulls.
    bool anyValue = false, allInteger = true, allNumber = true;
    for (const Row &r : m_rows) {
        const QVariant &v = r.values[field];
        if (isNullValue(v))
            continue;
        anyValue = true;
        const int t = v.typeId();
        if (t == QMetaType::Double)
            allInteger = false;
        else if (t != QMetaType::LongLong && t != QMetaType::Int)
            allInteger = allNumber = false;
    }
    FieldType type = FieldType::String;
    if (anyValue && allInteger)
        type = FieldType::Integer;
    else if (anyValue && allNumber)
        type = FieldType::Float;
    m_fields[field].type = type;
    // Existing values are coerced to the new type, while nulls are left untouched.
    for (Row &r : m_rows) {
        if (!isNullValue(r.values[field]))
            r.values[field] = coerceValue(r.values[field], type);
    }
}

QList<Field> DataSet::queryFields(QSqlQuery &query, QList<bool> *coercion, QList<int> *undeclared)
{
    // coercion gets one entry per column, true when each read value must be coerced. undeclared
    // gets the SQLite columns with no declared type.
    const QSqlRecord rec = query.record();
    QList<Field> fields;
    for (int i = 0; i < rec.count(); ++i) {
        Field f;
        f.name = rec.fieldName(i);
        f.type = fieldTypeOf(rec.field(i));
        const QString decl = sqliteDeclaredType(query, i);
        // SQLite expression columns are typed from their values once they are read.
        const bool untyped = decl.isEmpty() && isSqliteQuery(query);
        if (untyped && undeclared)
            *undeclared << i;
        // The declared type overrides Qt's, so "NUMERIC(10,2)" and "DOUBLE PRECISION" become Float
        // through the prefix tests. Text timestamps become dates.
        if (decl == QLatin1String("TIMESTAMP") || decl == QLatin1String("DATETIME"))
            f.type = FieldType::DateTime;
        else if (decl == QLatin1String("DATE"))
            f.type = FieldType::Date;
        else if (decl.startsWith(QLatin1String("DOUBLE")) || decl == QLatin1String("REAL")
                 || decl == QLatin1String("FLOAT") || decl.startsWith(QLatin1String("NUMERIC")))
            f.type = FieldType::Float;
        fields << f;
        if (coercion)
            *coercion << (f.type != FieldType::String && !untyped);
    }
    return fields;
}

QVector<QVariant> DataSet::queryRow(const QSqlQuery &query, const QList<Field> &fields,
                                    const QList<bool> &coercion)
{
    // coercion must hold one entry per field, as queryFields builds it.
    const int n = int(fields.size());
    QVector<QVariant> values(n);
    for (int i = 0; i < n; ++i) {
        QVariant v = query.value(i);
        // Typed nulls become an invalid QVariant, so every null read from the query has one form.
        if (isNullValue(v))
            v = QVariant();
        else if (coercion[i])
            v = coerceValue(v, fields[i].type);
        values[i] = std::move(v);
    }
    return values;
}

void DataSet::load(QSqlQuery &query)
{
    QList<bool> coercion;
    QList<int> undeclared;
    // All rows are read before the data set is touched. The set then changes in one reset followed
    // by one append.
    const QList<Field> fields = queryFields(query, &coercion, &undeclared);
    QList<QVector<QVariant>> rows;
    while (query.next())
        rows << queryRow(query, fields, coercion);
    beginLoad(fields, undeclared);
    appendLoaded(std::move(rows));
}

void DataSet::beginLoad(const QList<Field> &fields, const QList<int> &untypedFields)
{
    beginReset();
    // setFields would signal on its own, so the counter is raised for the call and then restored
    // to its earlier value. Only the outer reset pair reaches the views.
    const int disabledBefore = m_disabled;
    ++m_disabled; // setFields below must not signal on its own
    setFields(fields);
    m_rows.clear();
    m_deleted.clear();
    m_untyped = untypedFields;
    m_aliveCount = 0;
    // setFields has already cleared the sort and recompiled the filter, so this builds an empty
    // view against the new fields.
    rebuildView();
    m_current = -1;
    m_disabled = disabledBefore;
    endReset();
}

void DataSet::appendLoaded(QList<QVector<QVariant>> rows)
{
    if (rows.isEmpty())
        return;
    const int first = rowCount();
    const bool untyped = !m_untyped.isEmpty();
    // The plain path needs no untyped columns, no sort keys and no filter. Only then can new rows
    // go at the end of the view without a rebuild.
    const bool plain = !untyped && m_sort.isEmpty() && !m_filtered;
    for (QVector<QVariant> &values : rows) {
        Row r;
        r.values = std::move(values);
        r.values.resize(fieldCount());
        m_rows.push_back(std::move(r));
    }
    // rows still reports its size after its vectors are moved out, so this count and the loop
    // bounds below stay correct.
    m_aliveCount += int(rows.size());
    if (plain) {
        // Appended at the end of the view: views insert them, keeping their place.
        const int last = first + int(rows.size()) - 1;
        if (!m_disabled)
            Q_EMIT aboutToAppendRows(first, last);
        for (int i = int(m_rows.size()) - int(rows.size()); i < int(m_rows.size()); ++i)
            m_view.push_back(i);
        if (m_current < 0)
            m_current = 0;
        if (!m_disabled)
            Q_EMIT rowsAppended();
        return;
    }
    beginReset();
    // Columns the server did not type are typed from the first rows that arrive.
    for (int i : std::as_const(m_untyped))
        typeFromValues(i);
    m_untyped.clear();
    rebuildView();
    // The first row becomes current only when there was none, so later batches do not move the
    // user's position.
    if (m_current < 0 && rowCount())
        m_current = 0;
    endReset();
}

} // namespace vorta
