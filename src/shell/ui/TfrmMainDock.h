#pragma once

#include "core/session.h"
#include "forms/TfrmRoot.h"
#include "platform/dataset.h"

#include <QDate>

class QDateEdit;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QThread;

class QChartView;

namespace vorta {

class Connection;
class RowLoader;

// "Easy Desktop": what waits for the operator. Bills not yet audited, counted by kind (each
// opens the bill report on its kind); with "SeeShopMoney", the back office's figures; with
// "SeeMonthMoney", a line of the daily sales amounts. Each panel loads off the window's thread
// and none takes the focus.
class TfrmMainDock : public TfrmRootMDI
{
    Q_OBJECT
public:
    TfrmMainDock(Connection &book, const Session &session, QWidget *parent = nullptr);
    ~TfrmMainDock() override;

    // Decides the panels by the operator's rights and loads them: only once the window's own
    // right is checked, so a refused window reads nothing.
    void IniForm() override;
    // Reloads the bills and figures of the first range, and the chart of the second.
    void searchBills();
    void searchChart();
    bool isLoading() const;
    // Rows handed over at a time by the loaders (tests make it small).
    void setBatchSize(int rows);

    QDateEdit *billsFrom, *billsTo, *chartFrom, *chartTo;
    QListWidget *pending, *figures;
    QGroupBox *figuresPanel, *chartPanel;
    QChartView *chart;
    // The daily sales amounts the chart shows, by day.
    QMap<QDate, double> dailySales() const { return m_daily; }

private:
    void showPending();
    void showChart();
    void loadFigures();
    void openBillReport(QListWidgetItem *item);

    Connection &m_book;
    Session m_session;
    RowLoader *m_pendingLoader, *m_chartLoader;
    DataSet m_pendingRows, m_chartRows;
    QMap<QDate, double> m_daily;
    QThread *m_figuresWorker = nullptr;
};

} // namespace vorta
