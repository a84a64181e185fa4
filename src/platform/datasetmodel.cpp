/*
 * Adapts a DataSet to Qt's table model. The constructor forwards each reset, insert, append,
 * remove and value signal of the data set to the matching begin/end model notification, so views
 * hear of changes in the order the data set announces them. Cells are read from the data set on
 * demand. Edits pass to editHandler when it is set and to setValue otherwise, and a header sort
 * request becomes a single-key sort on the data set.
 */
#include "platform/datasetmodel.h"

namespace vorta {

DataSetModel::DataSetModel(DataSet *ds, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataSet(ds)
{
    // Each begin call must be matched by its end call, so these pairs depend on the data set
    // emitting its about-to signals and done signals in pairs.
    connect(ds, &DataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(ds, &DataSet::reset, this, [this] { endResetModel(); });
    connect(ds, &DataSet::aboutToInsertRow, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(ds, &DataSet::rowInserted, this, [this](int) { endInsertRows(); });
    connect(ds, &DataSet::aboutToAppendRows, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(ds, &DataSet::rowsAppended, this, [this] { endInsertRows(); });
    connect(ds, &DataSet::aboutToRemoveRow, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &DataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    // A changed value refreshes that one cell only.
    connect(ds, &DataSet::valueChanged, this, [this](int row, int field) {
        const QModelIndex i = index(row, field);
        Q_EMIT dataChanged(i, i);
    });
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // Reports no rows while the data set's controls are disabled, so views ask for nothing during
    // a batch; the data set resets its views when controls are enabled again.
    return parent.isValid() || !m_dataSet || m_dataSet->controlsDisabled() ? 0
                                                                           : m_dataSet->rowCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Rows at or past the data set's count yield an empty value instead of reaching the data set.
    if (!index.isValid() || !m_dataSet || index.row() >= m_dataSet->rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_dataSet->value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const FieldType t = m_dataSet->field(index.column()).type;
        // Integer and Float columns are right-aligned; other types keep the view's default
        // alignment.
        if (t == FieldType::Integer || t == FieldType::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    default:
        return {};
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the model-wide read-only flag is checked here; per-column read-only takes effect
    // through flags().
    if (role != Qt::EditRole || !index.isValid() || m_readOnly || !m_dataSet)
        return false;
    // The handler's answer is returned as it is. When the handler is set, the model does not call
    // setValue itself.
    if (editHandler)
        return editHandler(index.row(), index.column(), value);
    m_dataSet->setValue(index.row(), index.column(), value);
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return {};
    // Row headers show 1-based row numbers.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section >= m_dataSet->fieldCount())
        return {};
    // Sorted titles carry their direction, and their rank when several columns sort.
    QString label = m_dataSet->field(section).displayLabel();
    const QList<SortKey> keys = m_dataSet->sort();
    // With keys on column 2 descending and column 0 ascending, column 2's title gets the
    // descending mark followed by 1, and column 0's gets the ascending mark followed by 2. A
    // single key gets no number.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i].field == section) {
            label += keys[i].descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2");
            if (keys.size() > 1)
                label += QString::number(i + 1);
        }
    }
    return label;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !m_readOnly && !m_readOnlyColumns.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

void DataSetModel::setColumnReadOnly(int column, bool on)
{
    if (on)
        m_readOnlyColumns.insert(column);
    else
        m_readOnlyColumns.remove(column);
}

void DataSetModel::sort(int column, Qt::SortOrder order)
{
    if (!m_dataSet || column < 0 || column >= m_dataSet->fieldCount())
        return;
    // A header click replaces any multi-key sort with this one column.
    m_dataSet->setSort({SortKey {column, order == Qt::DescendingOrder}});
}

} // namespace vorta
