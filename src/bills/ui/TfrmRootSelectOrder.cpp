/*
 * Shows a modal list of earlier bills, filtered by a date range, a number and a state or by an
 * advanced filter, and, when the picker names a lines query, the lines of the current bill beneath
 * it. IniForm loads the header and lines SQL from the book's dictionary, sets the dates to the
 * last fifteen days and runs search. Both search and advancedSearch build a PickerSearch on top of
 * the caller's strWhere and hand the resulting condition to query, which reopens m_rows and then
 * calls showLines. Select (button, double click or Enter on the grid) fills chosenRows, sets
 * strOrderNo from the lowest chosen row and accepts; Exit clears strOrderNo and rejects.
 */
#include "bills/ui/TfrmRootSelectOrder.h"

#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "forms/TfrmFilterCondition.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "platform/dberror.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorta {

TfrmRootSelectOrder::TfrmRootSelectOrder(const SourcePicker &picker, QWidget *parent)
    : TfrmRootDialog(picker.moduleNo(), parent)
    , m_picker(picker)
    , m_begin(new DateBox(this))
    , m_end(new DateBox(this))
    , m_number(new QLineEdit(this))
    , m_state(new QComboBox(this))
    , m_grid(new DataGrid(this))
    , m_linesGrid(new DataGrid(this))
{
    setWindowTitle(picker.caption);
    // exportRows passes this to ExportGridToChosenFile; by default it asks with a save dialog
    // limited to .xls files.
    chooseExportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested,
                                            QStringLiteral("Excel Files(*.xls)"));
    };
    m_begin->setObjectName(QStringLiteral("BeginDate"));
    m_end->setObjectName(QStringLiteral("EndDate"));
    m_number->setObjectName(QStringLiteral("BillNo"));
    m_state->setObjectName(QStringLiteral("State"));
    // search passes the combo's index to PickerState, so the item order is significant: IniForm
    // picks 2 when the picker has no state, 1 when the caller's condition locks it, and 0
    // otherwise.
    m_state->addItems({QStringLiteral("Pending bill"), QStringLiteral("Audited bill"),
                       QStringLiteral("All bill")});
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Each label is named after its buddy plus "Label". The later findChild lookup of "StateLabel"
    // relies on this to hide the state caption.
    const auto label = [&](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(buddy->objectName() + QStringLiteral("Label"));
        l->setBuddy(buddy);
        bar->addWidget(l);
        bar->addWidget(buddy);
    };
    label("Date", m_begin);
    label("To", m_end);
    label("Bill No.", m_number);
    label("State", m_state);
    bar->addStretch(1);
    m_begin->setMinimumWidth(110);
    m_end->setMinimumWidth(110);
    m_number->setMinimumWidth(150);
    m_state->setMinimumWidth(120);
    layout->addLayout(bar);
    // The commands on a row of their own, so the boxes keep their width.
    bar = new QHBoxLayout;
    // No button is an auto-default. Enter in the boxes and on the grid therefore reaches only
    // their own handlers (search and select).
    const auto button = [&](const char *text, void (TfrmRootSelectOrder::*run)()) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        bar->addWidget(b);
    };
    button("Search", &TfrmRootSelectOrder::search);
    button("Select", &TfrmRootSelectOrder::select);
    button("Advanced search", &TfrmRootSelectOrder::advancedSearch);
    bar->addWidget(makePrintButton(this));
    button("Export", &TfrmRootSelectOrder::exportRows);
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setAutoDefault(false);
    // Clearing the number makes ChooseSourceBill return an empty string for Exit, just as it does
    // for a closed dialog.
    connect(exit, &QPushButton::clicked, this, [this] {
        strOrderNo.clear();
        reject();
    });
    bar->addWidget(exit);
    bar->addStretch(1);
    layout->addLayout(bar);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_grid);
    split->addWidget(m_linesGrid);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    m_grid->setDataSet(&m_rows);
    m_linesGrid->setDataSet(&m_lines);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only a multi picker allows several selected rows; select then collects all of them into
    // chosenRows.
    m_grid->setSelectionMode(picker.multi ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::SingleSelection);
    if (!picker.withState) {
        m_state->hide();
        if (QWidget *caption = findChild<QLabel *>(QStringLiteral("StateLabel")))
            caption->hide();
    }
    if (picker.lineDataNo.isEmpty())
        m_linesGrid->hide();
    m_grid->setProperty(EnterKeyHandled, true);
    for (QWidget *box : {static_cast<QWidget *>(m_begin), static_cast<QWidget *>(m_end),
                         static_cast<QWidget *>(m_number)}) {
        box->setProperty(EnterKeyHandled, true);
        connect(static_cast<QLineEdit *>(box), &QLineEdit::returnPressed, this,
                &TfrmRootSelectOrder::search);
    }
    // Choosing another state shows its bills at once.
    connect(m_state, &QComboBox::activated, this, &TfrmRootSelectOrder::search);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TfrmRootSelectOrder::select);
    m_grid->installEventFilter(this);
    // Moving to another bill reloads the lines grid for it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showLines(); });
    // Focus moving to any other widget leaves intGridFlag as it was, so it keeps naming the grid
    // used last.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now == m_grid)
            intGridFlag = 1;
        else if (now == m_linesGrid)
            intGridFlag = 2;
    });
    resize(900, 560);
}

// Without a current dmfm, or without header SQL, the method returns before searching; the grids
// stay empty and query stays a no-op.
void TfrmRootSelectOrder::IniForm()
{
    strOrderNo.clear();
    if (!FormContext::current().dmfm)
        return;
    QString error;
    m_headerSql = GetDataSql(forms::book(), m_picker.headerDataNo, &error);
    if (m_headerSql.isEmpty())
        return;
    if (!m_picker.lineDataNo.isEmpty())
        m_lineSql = GetDataSql(forms::book(), m_picker.lineDataNo, &error);
    const QDate today = QDate::currentDate();
    m_begin->setDate(today.addDays(-15));
    m_end->setDate(today);
    const bool locked = PickerStateLocked(strWhere.sql);
    // A locked state shows audited bills and is disabled, so the operator cannot widen the list
    // past the caller's condition.
    m_state->setCurrentIndex(!m_picker.withState ? 2 : locked ? 1 : 0);
    m_state->setEnabled(!locked);
    search();
}

void TfrmRootSelectOrder::search()
{
    // advancedSearch clears both date boxes. A plain search after it therefore needs the dates
    // entered again.
    if (!m_begin->date().isValid() || !m_end->date().isValid()) {
        messages.hint(m_picker.noDateMessage);
        return;
    }
    // A plain search drops the advanced condition and its explanation, so the printed Condition
    // variable becomes empty.
    m_advanced = {};
    strwhereExplain.clear();
    // SearchOf starts from the caller's strWhere, so the fixed condition applies to every search,
    // plain or advanced.
    PickerSearch s = SearchOf(m_picker, strWhere);
    s.state = PickerState(m_state->currentIndex());
    s.begin = m_begin->date();
    s.end = m_end->date();
    s.number = m_number->text();
    query(PickerCondition(forms::book().dialect(), s));
}

void TfrmRootSelectOrder::advancedSearch()
{
    BuiltCondition chosen;
    // A cancelled filter dialog changes nothing: the boxes, the condition and the list all stay as
    // they were.
    if (!AskFilterCondition(this, m_picker.moduleNo(), m_filterRows, &chosen, runFilter))
        return;
    m_begin->clear();
    m_end->clear();
    m_number->clear();
    m_advanced = chosen;
    strwhereExplain = chosen.explain;
    PickerSearch s = SearchOf(m_picker, strWhere);
    s.state = PickerState(m_state->currentIndex());
    // No condition chosen: every bill of the state.
    s.advanced = chosen.isEmpty() ? BuiltCondition {QStringLiteral("1=1"), {}, {}} : chosen;
    query(PickerCondition(forms::book().dialect(), s));
}

void TfrmRootSelectOrder::query(const BuiltCondition &condition)
{
    if (m_headerSql.isEmpty())
        return;
    try {
        // When the query fails, the error is shown and neither the grid dictionary nor the lines
        // are refreshed.
        OpenDataSet(forms::book(), m_rows, FillDataSql(m_headerSql, condition.sql),
                    condition.params);
    } catch (const DbError &) {
        messages.error(QString::fromLatin1(PickerSqlMessage));
        return;
    }
    m_grid->applyDictionary(forms::book(), m_picker.headerDataNo);
    // Making the first row current gives the lines grid a bill at once. With no rows there is no
    // current row, and showLines asks for an empty number.
    if (!m_rows.isEmpty())
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    showLines();
}

void TfrmRootSelectOrder::showLines()
{
    if (m_lineSql.isEmpty())
        return;
    const QModelIndex at = m_grid->currentIndex();
    // A current index past the end of m_rows also counts as no bill, giving an empty number.
    const QString number = at.isValid() && at.row() < m_rows.rowCount()
        ? m_rows.value(at.row(), m_picker.numberColumn).toString()
        : QString();
    const BuiltCondition c = PickerLinesCondition(number);
    try {
        OpenDataSet(forms::book(), m_lines, FillDataSql(m_lineSql, c.sql), c.params);
    } catch (const DbError &) {
        messages.error(QString::fromLatin1(PickerSqlMessage));
        return;
    }
    m_linesGrid->applyDictionary(forms::book(), m_picker.lineDataNo);
}

bool TfrmRootSelectOrder::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a bill chooses it.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            select();
            return true;
        }
    }
    return TfrmRootDialog::eventFilter(watched, event);
}

void TfrmRootSelectOrder::select()
{
    chosenRows.clear();
    // Chosen rows come from the selection, or from the current row when nothing is selected.
    // Sorting makes the first entry the lowest row; for example, a selection of 5, 2 and 9 yields
    // 2, 5, 9, and strOrderNo comes from row 2.
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        chosenRows << i.row();
    const QModelIndex at = m_grid->currentIndex();
    if (chosenRows.isEmpty() && at.isValid())
        chosenRows << at.row();
    std::sort(chosenRows.begin(), chosenRows.end());
    // With no row, or a row past the data, select returns without accepting and the dialog stays
    // open.
    if (chosenRows.isEmpty() || chosenRows.first() >= m_rows.rowCount())
        return;
    strOrderNo = m_rows.value(chosenRows.first(), m_picker.numberColumn).toString();
    accept();
}

void TfrmRootSelectOrder::exportRows()
{
    ExportGridToChosenFile(m_grid, windowTitle(), chooseExportFile);
}

// Printing is refused, with a hint, while the list is empty.
bool TfrmRootSelectOrder::CanPrint()
{
    if (!m_rows.isEmpty())
        return true;
    messages.hint(QStringLiteral("No data can be print!"));
    return false;
}

// The master is the bill list and the detail is the current bill's lines. Condition is the
// explanation of the last advanced search, or empty after a plain one.
reports::ReportData TfrmRootSelectOrder::PrintData()
{
    reports::ReportData data;
    data.master = &m_rows;
    data.detail = &m_lines;
    data.variables.insert(QStringLiteral("Condition"), strwhereExplain);
    return data;
}

QString ChooseSourceBill(QWidget *parent, const SourcePicker &picker, const BuiltCondition &where)
{
    TfrmRootSelectOrder dialog(picker, parent);
    // The condition is set before exec, and every search reads it afresh.
    dialog.strWhere = where;
    dialog.strwhereExplain.clear();
    dialog.exec();
    return dialog.strOrderNo;
}

} // namespace vorta
