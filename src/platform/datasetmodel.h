#pragma once

#include "platform/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <functional>

namespace vorta {

// Shows a DataSet in Qt's views. It asks the data set for each visible cell only, so a grid
// over 100,000 rows stays smooth; edits go straight into the data set.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_dataSet; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    void setColumnReadOnly(int column, bool on);
    // Edits go through this instead when set: a bill's lines keep their arithmetic there.
    // It answers whether the edit was taken.
    std::function<bool(int row, int column, const QVariant &value)> editHandler;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QPointer<DataSet> m_dataSet;
    bool m_readOnly = false;
    QSet<int> m_readOnlyColumns;
};

} // namespace vorta
