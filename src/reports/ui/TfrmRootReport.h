#pragma once

#include "forms/TfrmRoot.h"
#include "forms/windowregistry.h"
#include "platform/dataset.h"
#include "platform/rowloader.h"
#include "reports/querywindow.h"

#include <functional>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QGridLayout;
class QStackedWidget;
class QToolButton;

namespace vorta {

class DataGrid;
class DateBox;
class TfrmFilterCondition;
struct ConditionChooser;

// What a drill-down hands the window it opens, besides the condition: the boxes of the
// quick panel by field and tag, so the list shows what it was narrowed by.
inline constexpr const char *ArgBoxes = "Boxes";
QVariant ConditionArg(const BuiltCondition &condition);
BuiltCondition ConditionFromArg(const QVariant &arg);

// Every query window: one descriptor row (its SQL, totals, drill-down, masked cost, default
// period) over the dictionary and the module's search fields. The rows load off the window's
// thread and stream into the grid; a new search or closing the window drops the old read.
class TfrmRootReport : public TfrmRootMDI
{
    Q_OBJECT
public:
    TfrmRootReport(const QueryDescriptor &query, const WindowArgs &args = {},
                   QWidget *parent = nullptr);

    void IniForm() override;
    bool CanPrint() override;
    reports::ReportData PrintData() override;
    DataGrid *PrintGrid() override { return m_grid; }
    QString PrintCondition() override;
    void SetReportVariables(QVariantMap &variables) override;

    // The quick panel's "Search".
    void quickSearch();
    // "Advanced Search": the condition dialog over the module's fields; the boxes empty.
    void advancedSearch();
    void showQuickPanel();
    // A "Time" entry: into the date boxes when the panel shows, else on every date field.
    void applyPeriod(Period period);
    void refresh();
    void toggleCondition();
    void exportRows();
    // Double click, "List" or "Bill" on a row.
    void drill(int row);
    // Runs a condition handed over by another window, in place of the operator's.
    void runCondition(const BuiltCondition &condition);

    const QueryDescriptor &descriptor() const { return m_query; }
    const BuiltCondition &condition() const { return m_condition; }
    DataGrid *grid() const { return m_grid; }
    DataSet &rows() { return m_rows; }
    RowLoader &loader() { return m_loader; }
    QLabel *conditionLine() const { return m_conditionLine; }
    QLabel *statusLine() const { return m_status; }
    QWidget *quickPanel() const { return m_panel; }
    QToolButton *searchModeButton() const { return m_modeButton; }
    // The quick panel's boxes as they stand.
    QList<QuickBox> quickBoxes() const;
    // The chart of a chart window: "Bar" or "Pie " over the rows, and its picture.
    QComboBox *chartKind() const { return m_chartKind; }
    QChartView *chartView() const { return m_chartView; }
    void drawChart();
    bool saveChart(const QString &fileName);
    // Sets a box by its field and tag (a date box takes "yyyy-MM-dd"); false without one.
    bool setBox(const QString &field, int tag, const QString &text);

    // Tests replace these.
    std::function<int(TfrmFilterCondition &)> runFilter;
    std::function<QString(const QString &suggested)> chooseExportFile;
    std::function<QString()> chooseChartFile;
    std::function<bool(const ConditionChooser &, QString *value, QString *shown)> runChooser;

Q_SIGNALS:
    void loaded(int rows);

private:
    struct Box;
    void buildPanel();
    void start(const BuiltCondition &condition);
    void whenLoaded(int rows);
    void clearBoxes();
    void chooseFor(Box &box);
    QHash<QString, QString> boxTexts() const;

    QueryDescriptor m_query;
    WindowArgs m_args;
    QString m_sql;
    BuiltCondition m_condition;
    QList<FilterRow> m_filterRows;
    QList<FilterField> m_fields;
    DataSet m_rows;
    RowLoader m_loader;
    DataGrid *m_grid;
    QWidget *m_panel;
    QGridLayout *m_panelLayout;
    QLabel *m_conditionLine;
    QLabel *m_status;
    QToolButton *m_modeButton;
    QList<std::shared_ptr<Box>> m_boxes;
    bool m_canSeeCost = true;
    QComboBox *m_chartKind = nullptr;
    QChartView *m_chartView = nullptr;
};

// A window for every shipped descriptor that has no class of its own.
void RegisterQueryWindows();

} // namespace vorta
