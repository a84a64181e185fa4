#pragma once

#include "core/operators.h"
#include "forms/TfrmRoot.h"

class QDateEdit;
class QLineEdit;

namespace vorta {

class DataGrid;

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

private:
    LogSearch currentSearch() const;

    DataSet m_log;
    DataGrid *m_grid;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLineEdit *m_computer;
    QLineEdit *m_content;
    QLineEdit *m_user;
    Condition m_shown; // the condition of the rows on screen
};

} // namespace vorta
