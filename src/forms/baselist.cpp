/*
 * Implements the master-data list window: a toolbar of add, edit, delete, export and print
 * commands, code and name search boxes, an optional category tree beside a read-only grid, and an
 * edit dialog. IniForm() fetches the data SQL for the table's dictionary entry and must run before
 * query() does anything. Each query builds a WHERE list from client rights, the tree's category,
 * the search boxes and any advanced filter, then starts m_loader. When the loader finishes,
 * moveTo() reselects a row and loaded is emitted. deleter, runEdit, chooseExportFile and editRow
 * are replaceable members the commands call.
 */
#include "forms/baselist.h"

#include "forms/TfrmFilterCondition.h"

#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "forms/recordedit.h"
#include "forms/typetree.h"
#include "platform/dialect.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace vorta {

using forms::book;

// *tree is set to null when the table has no type table, so callers must check it. The grid always
// gets the last stretch factor and is bound to rows read-only.
QSplitter *MakeTreeAndGrid(QWidget *owner, const MasterTable &table, DataGrid *grid, DataSet *rows,
                           TypeTreeView **tree)
{
    auto *split = new QSplitter(owner);
    *tree = nullptr;
    if (!table.typeTable.isEmpty()) {
        *tree = new TypeTreeView(TypeTableOf(table), split);
        split->addWidget(*tree);
    }
    split->addWidget(grid);
    split->setStretchFactor(split->count() - 1, 1);
    grid->setDataSet(rows);
    grid->dataModel()->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    return split;
}

void AddSharedConditions(const MasterTable &table, const TypeTreeView *tree, QStringList &where,
                         Params &params)
{
    // Client-rights conditions apply only when the table asks for them and the session has a
    // filter. The filter is wrapped in parentheses and its named parameters are merged into
    // params.
    if (const Session *s = FormContext::current().session;
        table.clientRights && s && !s->ClientRightFilter.isEmpty()) {
        where << QLatin1Char('(') + s->ClientRightFilter + QLatin1Char(')');
        for (auto it = s->ClientRightParams.begin(); it != s->ClientRightParams.end(); ++it)
            params.insert(it.key(), it.value());
    }
    // A category holds the rows of its sub-categories too.
    if (tree && !tree->rootSelected()) {
        where << QStringLiteral("b.AutoCode LIKE :path");
        // For example, a category with AutoCode 0102 matches rows coded 0102 and 010203.
        params.insert(QStringLiteral("path"), tree->currentAutoCode() + QLatin1Char('%'));
    }
}

TfrmBaseList::TfrmBaseList(const MasterTable &table, const QString &caption,
                           std::function<TfrmRecordEdit *(QWidget *)> makeEdit, QWidget *parent)
    : TfrmRootBaseInfo(table.moduleNo, parent)
    , m_table(table)
    , m_grid(new DataGrid(this))
    , m_code(new QLineEdit(this))
    , m_name(new QLineEdit(this))
    , m_edit(makeEdit ? makeEdit(this) : nullptr)
{
    setWindowTitle(caption);
    strModuleCName = table.displayName;
    strMDataSQL = table.dataNo;
    strMTableName = table.table;
    // These are the default hooks: deletion through DeleteMasterRow, the edit dialog run modally,
    // and a save-file dialog limited to Excel files. deleteRow(), openEdit() and exportRows() call
    // through these members.
    deleter = [this](Connection &c, const Session &s, const QString &key) {
        return DeleteMasterRow(c, s, m_table, key);
    };
    runEdit = [](TfrmRecordEdit &d) {
        return d.exec();
    };
    chooseExportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested,
                                            QStringLiteral("Excel Files(*.xls *.xlsx)"));
    };

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_bar = bar;
    // Each button shows an action from action() and is kept in m_buttons by name, so
    // setBrowseOnly() can hide it.
    const auto button = [&](const QString &actionName, void (TfrmBaseList::*slot)()) {
        QAction *a = action(actionName);
        connect(a, &QAction::triggered, this, slot);
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        m_buttons.insert(actionName, b);
    };
    action(QStringLiteral("bDeleteOrder"))->setText(QStringLiteral("Delete"));
    action(QStringLiteral("bDeleteOrder"))->setShortcut(QKeySequence(Qt::Key_Delete));
    button(QStringLiteral("bAdd"), &TfrmBaseList::addRow);
    button(QStringLiteral("bEdit"), &TfrmBaseList::modifyRow);
    button(QStringLiteral("bDeleteOrder"), &TfrmBaseList::deleteRow);
    button(QStringLiteral("bExcel"), &TfrmBaseList::exportRows);
    // Commands from addCommand() are inserted here, before the print button, in the order they are
    // added.
    m_commandAt = bar->count();
    bar->addWidget(makePrintButton(this));
    auto *exit = new QToolButton(this);
    exit->setDefaultAction(action(QStringLiteral("bQuit")));
    bar->addWidget(exit);
    bar->addSpacing(20);
    bar->addWidget(new QLabel(QStringLiteral("Code"), this));
    bar->addWidget(m_code);
    bar->addWidget(new QLabel(QStringLiteral("Name"), this));
    bar->addWidget(m_name);
    auto *search = new QPushButton(QStringLiteral("Search"), this);
    search->setAutoDefault(false);
    bar->addWidget(search);
    QAction *advanced = action(QStringLiteral("bQuery"));
    advanced->setText(QStringLiteral("Advanced Search"));
    auto *advancedButton = new QToolButton(this);
    advancedButton->setDefaultAction(advanced);
    bar->addWidget(advancedButton);
    bar->addStretch();
    layout->addLayout(bar);
    connect(search, &QPushButton::clicked, this, &TfrmBaseList::query);
    connect(advanced, &QAction::triggered, this, &TfrmBaseList::advancedSearch);
    // A list without codes searches by name only.
    m_code->setVisible(!table.codeColumn.isEmpty());
    for (QLineEdit *e : {m_code, m_name}) {
        e->setProperty(EnterKeyHandled, true);
        connect(e, &QLineEdit::returnPressed, this, &TfrmBaseList::query);
    }

    layout->addWidget(MakeTreeAndGrid(this, table, m_grid, &m_rows, &m_tree), 1);
    if (m_tree)
        connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { query(); });
    m_grid->messages = messages;
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TfrmBaseList::viewRow);
    if (m_edit)
        connect(m_edit, &TfrmRecordEdit::saved, this,
                [this](const QString &key) { queryKeeping(key, std::numeric_limits<int>::max()); });
    // Captions and widths are applied again once the loader knows the fields; only then does
    // afterOpen see the new rows.
    connect(&m_loader, &RowLoader::fieldsReady, this, [this] {
        m_grid->applyDictionary(book(), m_table.dataNo);
        if (afterOpen)
            afterOpen(m_rows);
    });
    connect(&m_loader, &RowLoader::finished, this, [this](int rows) {
        moveTo(m_keepKey, m_keepRow);
        Q_EMIT loaded(rows);
    });
    connect(&m_loader, &RowLoader::failed, this, [this](const QString &message) {
        messages.error(QStringLiteral("Getting th  data Reason has failed!,reason: ") + message);
    });
    resize(1000, 600);
}

// Does nothing without a data module. When GetDataSql fails, the error is shown and m_sql stays
// empty, so query() does nothing. The tree's signals are blocked while it reloads, so the single
// query at the end is the only one started.
void TfrmBaseList::IniForm()
{
    if (!FormContext::current().dmfm)
        return;
    QString error;
    m_sql = GetDataSql(book(), m_table.dataNo, &error);
    if (m_sql.isEmpty()) {
        messages.error(error);
        return;
    }
    m_grid->applyDictionary(book(), m_table.dataNo);
    BuildPrintMenu();
    if (m_tree) {
        const QSignalBlocker block(m_tree);
        m_tree->reload(book());
    }
    query();
}

void TfrmBaseList::query()
{
    // The current key and row index are kept so the refreshed list returns to the same record.
    queryKeeping(currentKey(), m_grid->currentIndex().row());
}

void TfrmBaseList::queryKeeping(const QString &key, int fallbackRow)
{
    if (m_sql.isEmpty() || !FormContext::current().dmfm)
        return;
    // Starting with 1=1 lets every later condition be joined with And.
    QStringList where {QStringLiteral("1=1")};
    Params params;
    AddSharedConditions(m_table, m_tree, where, params);
    const Dialect &d = book().dialect();
    const auto like = [&](QLineEdit *box, const QString &column, const QString &marker) {
        const QString text = box->text().trimmed();
        if (text.isEmpty())
            return;
        where << d.likeCi(QStringLiteral("a.") + column, QLatin1Char(':') + marker);
        // The text goes through Dialect::escapeLike and is wrapped in %, so it matches anywhere in
        // the column, case-insensitively through the dialect.
        params.insert(marker, QLatin1Char('%') + Dialect::escapeLike(text) + QLatin1Char('%'));
    };
    if (!m_table.codeColumn.isEmpty())
        like(m_code, m_table.codeColumn, QStringLiteral("code"));
    like(m_name, m_table.nameColumn, QStringLiteral("name"));
    if (!m_filter.isEmpty()) {
        where << QLatin1Char('(') + m_filter.sql + QLatin1Char(')');
        for (auto it = m_filter.params.begin(); it != m_filter.params.end(); ++it)
            params.insert(it.key(), it.value());
    }
    // These are remembered for the finished handler, which reselects a row once the new rows
    // arrive.
    m_keepKey = key;
    m_keepRow = fallbackRow;
    m_loader.start(book().profile(), book().databaseName(),
                   FillDataSql(m_sql, where.join(QStringLiteral(" And "))), params, &m_rows);
}

// m_browseOnly makes ApplyRights() disable these actions again after the base class applies
// rights, so they stay off.
void TfrmBaseList::setBrowseOnly()
{
    for (const char *name : {"bAdd", "bEdit", "bDeleteOrder"}) {
        action(QLatin1String(name))->setEnabled(false);
        if (QToolButton *b = m_buttons.value(QLatin1String(name)))
            b->hide();
    }
    m_browseOnly = true;
}

void TfrmBaseList::ApplyRights()
{
    TfrmRootBaseInfo::ApplyRights();
    if (m_browseOnly)
        for (const char *name : {"bAdd", "bEdit", "bDeleteOrder"})
            action(QLatin1String(name))->setEnabled(false);
}

void TfrmBaseList::advancedSearch()
{
    BuiltCondition chosen;
    // A cancelled filter dialog keeps the previous filter; a chosen one replaces it and the list
    // is queried again.
    if (!AskFilterCondition(this, strModuleNo, m_filterRows, &chosen, runFilter))
        return;
    m_filter = chosen;
    query();
}

QString TfrmBaseList::currentKey() const
{
    // Returns empty when no row is current or the index lies past the loaded rows.
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    return m_rows.value(row, m_table.keyColumn).toString();
}

// With duplicate keys, the last matching row wins. Without a match, fallback 7 with 5 rows selects
// row 4, and -1 selects row 0. The key column becomes current, or column 0 when the key column is
// missing.
void TfrmBaseList::moveTo(const QString &key, int fallbackRow)
{
    if (m_rows.isEmpty())
        return;
    int row = -1;
    const int f = m_rows.fieldIndex(m_table.keyColumn);
    for (int r = 0; f >= 0 && !key.isEmpty() && r < m_rows.rowCount(); ++r)
        if (m_rows.value(r, f).toString() == key)
            row = r;
    if (row < 0)
        row = std::clamp(fallbackRow, 0, m_rows.rowCount() - 1);
    m_grid->setCurrentIndex(m_grid->model()->index(row, std::max(0, f)));
}

void TfrmBaseList::addCommand(const QString &caption, const std::function<void()> &run)
{
    auto *b = new QToolButton(this);
    b->setObjectName(caption);
    b->setText(caption);
    connect(b, &QToolButton::clicked, this, run);
    m_bar->insertWidget(m_commandAt++, b);
}

// Mode 1 is add, 2 modify and 3 view; only viewing skips mayChange(). A set editRow takes over
// entirely and is called for an add even with no current row. Otherwise, an add needs an
// organisation on the session. The edit dialog then gets the category key (empty at the tree root)
// and the tree's current name.
void TfrmBaseList::openEdit(int mode)
{
    if (mode != 3 && !mayChange())
        return;
    if (editRow) {
        const QString key = currentKey();
        if (mode == 1 || !key.isEmpty())
            editRow(mode, key);
        return;
    }
    Session *s = FormContext::current().session;
    if (mode == 1 && (!s || s->OrgDptNo.isEmpty())) {
        messages.hint(QString::fromUtf8(NoOrganCodeMessage));
        return;
    }
    const QString key = currentKey();
    if (mode != 1 && key.isEmpty())
        return;
    m_edit->messages = messages;
    m_edit->setMode(mode, key, m_tree && !m_tree->rootSelected() ? m_tree->currentKey() : QString(),
                    m_tree ? m_tree->currentName() : QString());
    runEdit(*m_edit);
}

void TfrmBaseList::addRow()
{
    openEdit(1);
}

void TfrmBaseList::modifyRow()
{
    openEdit(2);
}

void TfrmBaseList::viewRow()
{
    openEdit(3);
}

void TfrmBaseList::deleteRow()
{
    const QString key = currentKey();
    if (key.isEmpty() || !FormContext::current().session || !mayChange())
        return;
    // Shipped rows are refused before any question.
    if (IsShippedRow(book(), m_table, key)) {
        messages.error(QString::fromLatin1(SystemDataDeleteMessage));
        return;
    }
    if (!messages.ask(QStringLiteral("Are you sure to delete the data? ")))
        return;
    const int row = m_grid->currentIndex().row();
    const QString refused = deleter(book(), *FormContext::current().session, key);
    // A refusal equal to SystemDataDeleteMessage is shown as an error; any other refusal is shown
    // as a hint.
    if (!refused.isEmpty()) {
        if (refused == QLatin1String(SystemDataDeleteMessage))
            messages.error(refused);
        else
            messages.hint(refused);
    }
    // The reload keeps no key, so the same row index is selected. After a removal, that is the
    // next row, or the last row when the deleted one was at the end.
    queryKeeping(QString(), row);
}

void TfrmBaseList::exportRows()
{
    ExportGridToChosenFile(m_grid, windowTitle(), chooseExportFile);
}

bool TfrmBaseList::CanPrint()
{
    if (!m_rows.isEmpty())
        return true;
    messages.hint(QStringLiteral("No data can be print!"));
    return false;
}

// Only the master set is filled, as a pointer to m_rows, so the report shows the result of the
// last query.
reports::ReportData TfrmBaseList::PrintData()
{
    reports::ReportData data;
    data.master = &m_rows;
    return data;
}

} // namespace vorta
