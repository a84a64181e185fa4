#pragma once

#include "core/operators.h"
#include "forms/TfrmRoot.h"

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

private:
    LogSearch currentSearch() const;

    DataSet m_log;
    DataGrid *m_grid;
    DateBox *m_from;
    DateBox *m_to;
    QLineEdit *m_computer;
    QLineEdit *m_content;
    QLineEdit *m_user;
    QLabel *m_scope;
    Condition m_shown; // the condition of the rows on screen
};

} // namespace vorta
