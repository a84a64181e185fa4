#pragma once

#include "platform/datafield.h"
#include "platform/datasetfilter.h"

#include <QObject>
#include <QVector>
#include <memory>
#include <vector>

class QSqlQuery;

namespace vorta {

enum class RowState { Unchanged, Inserted, Modified };
enum class EditState { Browse, Edit, Insert };

struct SortKey
{
    int field = 0;
    bool descending = false;
};

// The in-memory client data set that windows and bills hold (dtsMain, dtsDetail …): typed
// fields, rows, a current row, a filter text, a sort, and a record of what changed since the
// rows were loaded, so a save can write exactly the changes.
//
// Row numbers are positions in the visible view (after filter and sort).
class DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);

    // Structure. Setting the fields drops every row.
    void setFields(const QList<Field> &fields);
    void addField(const Field &field);
    const QList<Field> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    int fieldIndex(const QString &name) const { return indexOfField(m_fields, name); }
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    const Field &field(int index) const { return m_fields[index]; }
    void setFieldLabel(int index, const QString &label);
    // How a field shows (see Field); views redraw.
    void setFieldDisplay(int index, const QString &displayFormat, bool masked);

    // Rows of the view.
    int rowCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int totalRowCount() const { return m_aliveCount; } // ignoring the filter
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    void setValue(int row, int field, const QVariant &value);
    void setValue(int row, const QString &field, const QVariant &value);
    QString displayText(int row, int field) const;
    RowState rowState(int row) const;
    const QVector<QVariant> &rowValues(int row) const;

    // The cursor: -1 when empty.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    void first();
    void next();
    bool eof() const { return m_current < 0 || m_current >= rowCount(); }
    QVariant fieldValue(const QString &name) const;
    void setFieldValue(const QString &name, const QVariant &value);

    // Editing the current row, as the client data set did: Edit and Insert states end with
    // post() or cancel(). Values may be set in any state.
    EditState state() const { return m_state; }
    void append(); // a new empty row at the end, made current, in Insert state
    void edit();
    void post();
    void cancel();
    void deleteRow(int row);
    // Deletes every visible row that passes pred; one view rebuild whatever the count.
    template<typename Pred> int deleteRowsWhere(Pred pred);
    void clearRows(); // drops all rows and the change record (a fresh, empty data set)

    // Filter and sort.
    void setFilterText(const QString &text); // throws DataSetError for a bad text
    QString filterText() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void setFilterCaseInsensitive(bool on);
    void setSort(const QList<SortKey> &keys);
    QList<SortKey> sort() const { return m_sort; }

    // Changes since loading or the last acceptChanges().
    QList<int> changedRows() const; // view rows that are inserted or modified
    QVector<QVariant> originalValues(int row) const;
    const QList<QVector<QVariant>> &deletedRows() const { return m_deleted; }
    bool hasChanges() const;
    void acceptChanges();

    // Display updates: while disabled, views are told nothing and reset once at the end.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    // Replaces fields and rows with the result of an executed query; the rows are unchanged.
    void load(QSqlQuery &query);
    // The same in steps, for rows that arrive in batches (RowLoader): the fields (the rows
    // go; untypedFields are typed from the first batch's values), then each batch appended.
    void beginLoad(const QList<Field> &fields, const QList<int> &untypedFields = {});
    void appendLoaded(QList<QVector<QVariant>> rows);
    // An executed query's fields as load() types them, which values need coercion, and
    // which the server left untyped; one row's values so typed. For readers on any thread.
    static QList<Field> queryFields(QSqlQuery &query, QList<bool> *coercion, QList<int> *untyped);
    static QVector<QVariant> queryRow(const QSqlQuery &query, const QList<Field> &fields,
                                      const QList<bool> &coercion);

Q_SIGNALS:
    void aboutToReset();
    void reset();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    // Rows first…last of the view were appended by a load in steps.
    void aboutToAppendRows(int first, int last);
    void rowsAppended();
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void valueChanged(int row, int field);
    void currentRowChanged(int row);

private:
    struct Row
    {
        QVector<QVariant> values;
        QVector<QVariant> original;
        RowState state = RowState::Unchanged;
        bool alive = true;
    };

    Row &viewRow(int row);
    const Row &viewRow(int row) const;
    void checkRow(int row) const;
    void rebuildView();
    void beginReset();
    void endReset();
    void markModified(Row &r);
    void forgetRow(Row &r);
    void clampCurrent();
    int viewIndexOf(int rowIndex) const;
    void typeFromValues(int field);

    QList<Field> m_fields;
    QList<int> m_untyped; // fields to type from the values of a load's first batch
    std::vector<Row> m_rows;
    std::vector<int> m_view;
    QList<QVector<QVariant>> m_deleted;
    int m_aliveCount = 0;
    int m_current = -1;
    EditState m_state = EditState::Browse;
    QVector<QVariant> m_editBackup;
    RowState m_editBackupState = RowState::Unchanged;
    int m_editRow = -1; // index into m_rows of the row being edited or inserted
    QString m_filterText;
    bool m_filtered = false;
    bool m_filterCi = false;
    std::shared_ptr<const RowFilter> m_filter;
    QList<SortKey> m_sort;
    int m_disabled = 0;
};

template<typename Pred> int DataSet::deleteRowsWhere(Pred pred)
{
    if (m_state != EditState::Browse)
        post();
    beginReset();
    int count = 0;
    for (int viewIndex : m_view) {
        Row &r = m_rows[viewIndex];
        if (pred(r.values)) {
            forgetRow(r);
            ++count;
        }
    }
    rebuildView();
    clampCurrent();
    endReset();
    return count;
}

} // namespace vorta
