#pragma once

#include "core/operators.h"
#include "forms/TfrmRoot.h"
#include "platform/rowloader.h"

class QLabel;
class QLineEdit;

namespace vorta {

class DataGrid;
class DateBox;

// "Operator log": the operation log by day, workstation, text and operator; administrators
// clear what is shown.
class TfrmSystemLog : public TfrmRootMDI
{
    Q_OBJECT
public:
    explicit TfrmSystemLog(QWidget *parent = nullptr);

    void IniForm() override;
    bool CanPrint() override;
    reports::ReportData PrintData() override;
    void search();
    void clearLog();
    void setSearch(const LogSearch &search);
    DataGrid *grid() const { return m_grid; }
    QString scope() const;
    // The log is read off the window's thread; while it arrives the scope line counts it.
    bool isLoading() const { return m_loader.isLoading(); }

private:
    LogSearch currentSearch() const;
    void load(const QString &where, const QString &scopeText);

    DataSet m_log;
    DataGrid *m_grid;
    DateBox *m_from;
    DateBox *m_to;
    QLineEdit *m_computer;
    QLineEdit *m_content;
    QLineEdit *m_user;
    QLabel *m_scope;
    Condition m_shown; // the condition of the rows on screen
    RowLoader m_loader;
    QString m_scopeText; // with %1 for the number of entries
};

} // namespace vorta
