/*
 * A selection dialog over a master table. The search box, the code and name radios, the advanced
 * filter and the type tree each narrow the one query that search() builds, and its rows fill the
 * grid. IniForm() lays the dictionary's columns onto the grid, reloads the tree and runs the first
 * search. choose() copies the key, code and name of the chosen rows into the public return fields
 * and sets blnSelect before it accepts.
 */
#include "forms/picker.h"

#include "forms/TfrmFilterCondition.h"

#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/baselist.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "forms/typetree.h"
#include "platform/dialect.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace vorta {

using forms::book;

TfrmSelect::TfrmSelect(const MasterTable &table, const QString &dataNo, const QString &caption,
                       bool multi, QWidget *parent)
    : TfrmRootDialog(table.moduleNo, parent)
    , m_table(table)
    , m_dataNo(dataNo)
    , m_grid(new DataGrid(this))
    , m_box(new QLineEdit(this))
    , m_byCode(new QRadioButton(QStringLiteral("Code Filter"), this))
    , m_byName(new QRadioButton(QStringLiteral("Name Filter"), this))
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_box, 1);
    bar->addWidget(m_byCode);
    bar->addWidget(m_byName);
    auto *search = new QPushButton(QStringLiteral("Search"), this);
    auto *select = new QPushButton(QStringLiteral("Select"), this);
    // These buttons are not auto-default, so Enter in the search box reaches enterInSearchBox
    // instead of clicking a button.
    search->setAutoDefault(false);
    select->setAutoDefault(false);
    bar->addWidget(search);
    auto *advanced = new QPushButton(QStringLiteral("Advanced search"), this);
    advanced->setAutoDefault(false);
    bar->addWidget(advanced);
    bar->addWidget(select);
    layout->addLayout(bar);
    connect(advanced, &QPushButton::clicked, this, [this] {
        BuiltCondition chosen;
        // A cancelled filter dialog leaves m_filter as it was and runs no search.
        if (!AskFilterCondition(this, m_table.moduleNo, m_filterRows, &chosen))
            return;
        m_filter = chosen;
        // The call is qualified because, inside the constructor, the local button named search
        // hides the member.
        TfrmSelect::search();
    });
    layout->addWidget(MakeTreeAndGrid(this, table, m_grid, &m_rows, &m_tree), 1);
    // m_tree may stay null. When there is a tree, each change of its current item searches again.
    if (m_tree)
        connect(m_tree, &QTreeWidget::currentItemChanged, this, &TfrmSelect::search);
    m_grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection);
    m_grid->setProperty(EnterKeyHandled, true);
    m_box->setProperty(EnterKeyHandled, true);
    connect(search, &QPushButton::clicked, this, &TfrmSelect::search);
    connect(m_box, &QLineEdit::returnPressed, this, &TfrmSelect::enterInSearchBox);
    // The rows follow what is typed, a moment after the typing stops; arrows in the box move
    // the highlight through them.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    // Each textEdited restarts this 300 ms timer, so one search runs once the typing pauses.
    // setText emits no textEdited, so setFilter does not start it.
    m_typing->setInterval(300);
    connect(m_typing, &QTimer::timeout, this, &TfrmSelect::search);
    connect(m_box, &QLineEdit::textEdited, m_typing, qOverload<>(&QTimer::start));
    m_box->installEventFilter(this);
    m_box->setProperty(ArrowKeysHandled, true);
    connect(select, &QPushButton::clicked, this, &TfrmSelect::choose);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TfrmSelect::choose);
    resize(760, 480);
}

void TfrmSelect::setFilter(const QString &code, const QString &name)
{
    m_code = code.trimmed();
    m_name = name.trimmed();
    // The code wins when both are given. A name alone also checks the name radio, so that only
    // names are matched.
    m_box->setText(!m_code.isEmpty() ? m_code : m_name);
    if (m_code.isEmpty() && !m_name.isEmpty())
        m_byName->setChecked(true);
}

void TfrmSelect::IniForm()
{
    // Without a data module there is no book to query, and the dialog stays empty.
    if (!FormContext::current().dmfm)
        return;
    m_grid->applyDictionary(book(), m_dataNo);
    if (m_tree) {
        // Signals are blocked so that reloading the tree fires no search per item change. A single
        // search follows.
        const QSignalBlocker block(m_tree);
        m_tree->reload(book());
    }
    search();
    blnSelect = false;
}

void TfrmSelect::enterInSearchBox()
{
    // This stops a pending timed search that would only repeat this one.
    m_typing->stop();
    // If the box still shows what was last searched, Enter takes the highlighted row. If the text
    // changed, a new search runs, and a row is taken at once only when exactly one matches; three
    // matches for "A1" are just listed.
    if (m_box->text().trimmed() != m_searched) {
        search();
        if (m_rows.rowCount() != 1)
            return;
    }
    choose();
}

bool TfrmSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
            || key == Qt::Key_PageDown) {
            // Up, Down, PageUp and PageDown are sent to the grid and consumed, so the caret stays
            // in the box while the highlight moves.
            QApplication::sendEvent(m_grid, event);
            return true;
        }
    }
    return TfrmRootDialog::eventFilter(watched, event);
}

void TfrmSelect::search()
{
    m_typing->stop();
    // The text is recorded before the query, so enterInSearchBox can tell whether the box changed
    // since.
    m_searched = m_box->text().trimmed();
    QString error;
    const QString sql = GetDataSql(book(), m_dataNo, &error);
    // An empty SQL comes with its reason in error.
    if (sql.isEmpty()) {
        messages.error(error);
        return;
    }
    // "1=1" keeps the And-join below well formed when no fixed condition is set.
    QStringList where {strWhereSelect.trimmed().isEmpty() ? QStringLiteral("1=1") : strWhereSelect};
    Params params;
    const Dialect &d = book().dialect();
    const QString code = QStringLiteral("a.") + m_table.codeColumn;
    const QString name = QStringLiteral("a.") + m_table.nameColumn;
    const QString text = m_box->text().trimmed();
    if (!m_filter.isEmpty()) {
        where << QLatin1Char('(') + m_filter.sql + QLatin1Char(')');
        // The filter's bound parameters are carried over together with its SQL.
        for (auto it = m_filter.params.begin(); it != m_filter.params.end(); ++it)
            params.insert(it.key(), it.value());
    }
    // A table without a code column is matched on the name alone, whichever radio is checked.
    if (!text.isEmpty() && m_table.codeColumn.isEmpty()) {
        // The text is escaped for LIKE and wrapped in %, so "ab" matches any name that contains
        // it, through the dialect's likeCi.
        params.insert(QStringLiteral("t"),
                      QLatin1Char('%') + Dialect::escapeLike(text) + QLatin1Char('%'));
        where << d.likeCi(name, QStringLiteral(":t"));
    } else if (!text.isEmpty()) {
        params.insert(QStringLiteral("t"),
                      QLatin1Char('%') + Dialect::escapeLike(text) + QLatin1Char('%'));
        // With neither radio checked, either the code or the name may contain the text.
        if (m_byCode->isChecked())
            where << d.likeCi(code, QStringLiteral(":t"));
        else if (m_byName->isChecked())
            where << d.likeCi(name, QStringLiteral(":t"));
        else
            where << QStringLiteral("(%1 OR %2)")
                         .arg(d.likeCi(code, QStringLiteral(":t")),
                              d.likeCi(name, QStringLiteral(":t")));
    }
    AddSharedConditions(m_table, m_tree, where, params);
    try {
        // All conditions are joined with And into the dictionary's SQL, and the dictionary is
        // applied to the grid again after the rows are reopened.
        OpenDataSet(book(), m_rows, FillDataSql(sql, where.join(QStringLiteral(" And "))), params);
        m_grid->applyDictionary(book(), m_dataNo);
    } catch (const DbError &e) {
        // A failed query shows its message and skips the highlight.
        messages.error(e.message());
        return;
    }
    if (!m_rows.isEmpty())
        m_grid->setCurrentIndex(m_grid->model()->index(0, 1));
}

void TfrmSelect::choose()
{
    QList<int> rows;
    for (const QModelIndex &i : m_grid->selectionModel()->selectedRows())
        rows << i.row();
    // With no selection, the current row counts, so a plainly highlighted row can be taken.
    if (rows.isEmpty() && m_grid->currentIndex().isValid())
        rows << m_grid->currentIndex().row();
    // The rows are sorted so that returnKeys follows the grid's order and not the order of
    // selecting.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    returnKeys.clear();
    for (int r : rows)
        returnKeys << m_rows.value(r, m_table.keyColumn).toString();
    // The single-value fields describe the topmost chosen row.
    returnKeyValue = returnKeys.first();
    returnCodeValue = m_rows.value(rows.first(), m_table.codeColumn).toString();
    returnNameValue = m_rows.value(rows.first(), m_table.nameColumn).toString();
    blnSelect = true;
    accept();
}

} // namespace vorta
