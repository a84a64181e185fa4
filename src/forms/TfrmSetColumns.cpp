/*
 * Lets an administrator edit, per dictionary entry, the caption, width and visibility of each
 * column, picked from a tree of dictionary groups. The constructor fills the tree from
 * DictionaryTree, keeping each leaf's data number in Qt::UserRole, and searches at once when given
 * a data number. Both search() and a tree click end in nodeClicked(), which offers to save unsaved
 * edits before load() refills the grid. m_loading keeps load()'s own cell writes from setting
 * m_changed. save() and restoreDefault() write to the database, set m_saved and log the change
 * under the logged-in user.
 */
#include "forms/TfrmSetColumns.h"

#include "core/session.h"
#include "core/userlog.h"
#include "forms/formcontext.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorta {

// These indices must match the order of the header labels set in the constructor.
enum { FieldColumn, CaptionColumn, WidthColumn, VisibleColumn };

TfrmSetColumns::TfrmSetColumns(Connection &conn, const QString &dataNo, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmSetColumns"), parent)
    , messages(MessageSink::boxes(this))
    , m_conn(conn)
    , m_openedFor(dataNo)
    , m_tree(new QTreeWidget(this))
    , m_grid(new QTableWidget(this))
    , m_searchName(new QLineEdit(this))
    , m_searchNo(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Set Columns"));
    resize(860, 520);
    auto *layout = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("Module Name"), this));
    searchRow->addWidget(m_searchName);
    searchRow->addWidget(new QLabel(QStringLiteral("Data No."), this));
    searchRow->addWidget(m_searchNo);
    auto *searchButton = new QPushButton(QStringLiteral("Search"), this);
    searchButton->setAutoDefault(false);
    searchRow->addWidget(searchButton);
    layout->addLayout(searchRow);
    connect(searchButton, &QPushButton::clicked, this, &TfrmSetColumns::search);
    m_searchName->setProperty(EnterKeyHandled, true);
    m_searchNo->setProperty(EnterKeyHandled, true);
    connect(m_searchName, &QLineEdit::returnPressed, this, &TfrmSetColumns::search);
    connect(m_searchNo, &QLineEdit::returnPressed, this, &TfrmSetColumns::search);

    auto *split = new QSplitter(this);
    m_tree->setHeaderHidden(true);
    split->addWidget(m_tree);
    m_grid->setColumnCount(4);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Caption"),
                                       QStringLiteral("Width"), QStringLiteral("Visible")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(CaptionColumn, 220);
    split->addWidget(m_grid);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { nodeClicked(item); });
    // Only user edits count: load() sets m_loading while it fills cells, so its own setItem calls
    // do not mark the grid changed.
    connect(m_grid, &QTableWidget::itemChanged, this, [this] {
        if (!m_loading)
            m_changed = true;
    });

    auto *buttons = new QHBoxLayout;
    auto *restore = new QPushButton(QStringLiteral("Restore Default"), this);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // With auto-default off, pressing Enter in the dialog does not press any of these buttons.
    for (QPushButton *b : {restore, saveButton, cancel})
        b->setAutoDefault(false);
    buttons->addWidget(restore);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &TfrmSetColumns::restoreDefault);
    // Opened for one entry, a successful save closes the dialog. Opened without a data number, it
    // stays open so further entries can be edited.
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save() && !m_openedFor.isEmpty())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    for (const DictEntry &group : DictionaryTree(conn)) {
        auto *node = new QTreeWidgetItem(m_tree, {group.Name});
        // Group nodes carry an empty data number, which search() and nodeClicked() both treat as
        // not selectable.
        node->setData(0, Qt::UserRole, QString());
        for (const DictEntry &entry : group.children) {
            auto *leaf = new QTreeWidgetItem(node, {entry.Name});
            leaf->setData(0, Qt::UserRole, entry.DataNo);
        }
    }
    m_tree->expandAll();
    // Opening for an entry fills the Data No. box and selects that entry straight away.
    if (!dataNo.isEmpty()) {
        m_searchNo->setText(dataNo);
        search();
    }
}

// Non-administrators get AdminOnlyMessage and the window is never shown. The saved hint appears
// only when the dialog was opened for one entry. The result also becomes true after a restore,
// since restoreDefault() sets m_saved too.
bool TfrmSetColumns::open(Connection &conn, bool isAdministrator, const QString &dataNo,
                          QWidget *parent, const MessageSink &messages)
{
    if (!isAdministrator) {
        messages.hint(QString::fromLatin1(AdminOnlyMessage));
        return false;
    }
    TfrmSetColumns dialog(conn, dataNo, parent);
    dialog.exec();
    if (dialog.saved() && !dataNo.isEmpty())
        messages.hint(QString::fromLatin1(ColumnsSavedMessage));
    return dialog.saved();
}

// A typed name takes priority: tree texts are matched against it and the Data No. box is ignored.
// Otherwise each node's data number is matched against the number. With only 12 typed, the exact
// pass looks for a leaf numbered 12; failing that, the contains pass takes the first leaf whose
// number contains 12, such as 112.
void TfrmSetColumns::search()
{
    const QString name = m_searchName->text().trimmed();
    const QString no = m_searchNo->text().trimmed();
    if (name.isEmpty() && no.isEmpty())
        return;
    // An entry named exactly wins over one that only contains the text, so a window's own
    // entry is found even when a longer name comes first.
    for (const bool exact : {true, false}) {
        QTreeWidgetItemIterator it(m_tree);
        if (*it)
            ++it; // the walk starts after the first node
        for (; *it; ++it) {
            const QString dataNo = (*it)->data(0, Qt::UserRole).toString();
            const QString text = name.isEmpty() ? dataNo : (*it)->text(0);
            const QString wanted = name.isEmpty() ? no : name;
            const bool match = exact ? text.compare(wanted, Qt::CaseInsensitive) == 0
                                     : text.contains(wanted, Qt::CaseInsensitive);
            // A group whose name matches is passed over, because groups have no data number. Only
            // the first matching leaf is selected and loaded.
            if (match && !dataNo.isEmpty()) {
                m_tree->setCurrentItem(*it);
                nodeClicked(*it);
                return;
            }
        }
    }
}

// The name box is cleared because search() prefers a non-empty name over the number.
void TfrmSetColumns::selectEntry(const QString &dataNo)
{
    m_searchName->clear();
    m_searchNo->setText(dataNo);
    search();
}

// The question comes before load() replaces m_rows and the grid, and answering no discards the
// edits. Whatever save() returns, the new entry is loaded next.
void TfrmSetColumns::nodeClicked(QTreeWidgetItem *item)
{
    const QString dataNo = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (dataNo.isEmpty())
        return;
    if (m_changed
        && messages.ask(
            QStringLiteral("The Columns setting has changed! Do you want to save the setting? ")))
        save();
    m_changed = false;
    load(dataNo);
}

// FillMissingColumnSettings runs before SettableColumns on every load. On a DbError, the grid and
// m_dataNo keep the previous entry.
void TfrmSetColumns::load(const QString &dataNo)
{
    try {
        FillMissingColumnSettings(m_conn);
        m_rows = SettableColumns(m_conn, dataNo);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    m_dataNo = dataNo;
    m_loading = true;
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const DictColumn &d = m_rows[r];
        auto *field = new QTableWidgetItem(d.SqFieldName);
        // Field names cannot be edited, and the Visible cell is a checkbox only, with no editable
        // text.
        field->setFlags(field->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(r, FieldColumn, field);
        m_grid->setItem(r, CaptionColumn, new QTableWidgetItem(d.CClientName));
        auto *width = new QTableWidgetItem;
        // An int stored under EditRole gives the cell a numeric editor instead of free text.
        width->setData(Qt::EditRole, d.ClientWidth);
        m_grid->setItem(r, WidthColumn, width);
        auto *visible = new QTableWidgetItem;
        visible->setFlags((visible->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        visible->setCheckState(d.ClientVisibleFlag ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(r, VisibleColumn, visible);
    }
    m_loading = false;
    m_changed = false;
}

// Copies the grid back into m_rows by row index; the rows line up because load() built both from
// one list. Width is clamped at zero, so -5 is saved as 0. Nothing is saved before an entry has
// been loaded.
bool TfrmSetColumns::save()
{
    if (m_dataNo.isEmpty())
        return false;
    for (int r = 0; r < m_rows.size(); ++r) {
        m_rows[r].CClientName = m_grid->item(r, CaptionColumn)->text();
        m_rows[r].ClientWidth = qMax(0, m_grid->item(r, WidthColumn)->data(Qt::EditRole).toInt());
        m_rows[r].ClientVisibleFlag = m_grid->item(r, VisibleColumn)->checkState() == Qt::Checked;
    }
    try {
        SaveColumnSettings(m_conn, m_rows);
    } catch (const DbError &e) {
        messages.error(QString::fromLatin1(DictionaryDbErrorMessage) + QStringLiteral("\n")
                       + e.message());
        return false;
    }
    m_changed = false;
    m_saved = true;
    log(QStringLiteral("Set Columns ") + m_dataNo);
    return true;
}

// Nothing is written when there is no current session or nobody is logged in.
void TfrmSetColumns::log(const QString &text)
{
    const Session *session = FormContext::current().session;
    if (session && session->isLoggedIn())
        WriteUserLog(m_conn, session->UserName, text);
}

// The user is asked first. After the database restore, the grid is reloaded from the restored
// settings, which also clears m_changed. m_saved is set so open() reports the change.
void TfrmSetColumns::restoreDefault()
{
    if (m_dataNo.isEmpty())
        return;
    if (!messages.ask(QStringLiteral(" Are you sure to Restore default columns setting ?")))
        return;
    try {
        RestoreDefaultColumns(m_conn, m_dataNo);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    m_saved = true;
    log(QStringLiteral("Restore default columns ") + m_dataNo);
    load(m_dataNo);
}

} // namespace vorta
