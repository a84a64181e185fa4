/*
 * Shows a category table as a tree and maintains it. TypeTreeView rebuilds its items from
 * LoadTypeTree under a fixed "all" root and keeps each category's key and auto code in item data
 * roles. TfrmTypeBase puts Add, Modify, Delete and Export buttons beside the tree; each calls a
 * shared row routine and then reloads the tree. In chooser mode a double click returns the
 * category through the strReturn fields and the session. IniForm fills the tree, and TfrmTypeEdit
 * is the code-and-name dialog that the add and modify loops reopen until a save succeeds or is
 * cancelled.
 */
#include "forms/typetree.h"

#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "platform/dataset.h"
#include "platform/sheetexport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorta {

using forms::book;

TypeTreeView::TypeTreeView(const TypeTable &table, QWidget *parent)
    : QTreeWidget(parent)
    , m_table(table)
{
    setHeaderHidden(true);
    setColumnCount(1);
}

void TypeTreeView::reload(Connection &conn)
{
    // The current key is kept so the rebuilt tree can select the same category; the root's key is
    // empty, so it falls back to the root.
    const QString keep = currentKey();
    clear();
    auto *root = new QTreeWidgetItem(this, {QStringLiteral("all")});
    // lastOfLevel[i] is the last item placed at depth i, with the root at depth 0.
    QList<QTreeWidgetItem *> lastOfLevel {root};
    for (const TypeNode &n : LoadTypeTree(conn, m_table)) {
        // Rows sorted by path arrive depth first: each hangs under the last node one level up.
        const int parentLevel = std::min(n.level - 1, int(lastOfLevel.size()) - 1);
        auto *item = new QTreeWidgetItem(lastOfLevel[parentLevel], {n.name});
        item->setData(0, Qt::UserRole, n.key);
        item->setData(0, Qt::UserRole + 1, n.autoCode);
        // Deeper entries are cut off so no later node can hang under a branch that has ended.
        lastOfLevel.resize(parentLevel + 1);
        lastOfLevel << item;
    }
    expandAll();
    // The root is selected first, then selectKey moves the selection if the kept key still exists.
    setCurrentItem(root);
    if (!keep.isEmpty())
        selectKey(keep);
}

QString TypeTreeView::currentKey() const
{
    return currentItem() ? currentItem()->data(0, Qt::UserRole).toString() : QString();
}

QString TypeTreeView::currentAutoCode() const
{
    return currentItem() ? currentItem()->data(0, Qt::UserRole + 1).toString() : QString();
}

QString TypeTreeView::currentName() const
{
    // The root's text "all" is never returned as a name.
    return currentItem() && !rootSelected() ? currentItem()->text(0).trimmed() : QString();
}

bool TypeTreeView::rootSelected() const
{
    // Having no current item counts as the root, so the Modify and Delete buttons do nothing then.
    return !currentItem() || !currentItem()->parent();
}

void TypeTreeView::selectKey(const QString &key)
{
    // Every item is walked and the last item with the key wins; when no item has the key, the
    // selection stays as it was.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            setCurrentItem(*it);
}

TfrmTypeEdit::TfrmTypeEdit(const QString &caption, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmTypeEdit"), parent)
    , code(new QLineEdit(this))
    , name(new QLineEdit(this))
{
    setWindowTitle(caption);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Code"), code);
    form->addRow(QStringLiteral("Name"), name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

TfrmTypeBase::TfrmTypeBase(const QString &moduleNo, const QString &caption, const TypeTable &table,
                           bool chooser, QWidget *parent)
    : TfrmRootDialog(moduleNo, parent)
    , m_table(table)
    , m_chooser(chooser)
    , m_tree(new TypeTreeView(table, this))
{
    setWindowTitle(caption);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    auto *buttons = new QVBoxLayout;
    const auto button = [&](const QString &text, void (TfrmTypeBase::*slot)()) {
        auto *b = new QPushButton(text, this);
        // Each button's object name is its text, so it can be found by that name.
        b->setObjectName(text);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("Add"), &TfrmTypeBase::addType);
    button(QStringLiteral("Modify"), &TfrmTypeBase::modifyType);
    button(QStringLiteral("Delete"), &TfrmTypeBase::deleteType);
    button(QStringLiteral("Export"), &TfrmTypeBase::exportTypes);
    buttons->addStretch();
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    // Only chooser mode reacts, and the root is never chosen; the choice is also written into the
    // session when one exists.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_chooser || m_tree->rootSelected())
            return;
        strReturnTypeNo = m_tree->currentKey();
        strReturnAutoCode = m_tree->currentAutoCode();
        strReturnTypeName = m_tree->currentName();
        if (Session *s = FormContext::current().session) {
            s->ChosenTypeNo = strReturnTypeNo;
            s->ChosenTypeName = strReturnTypeName;
        }
        accept();
    });
    resize(420, 480);
}

void TfrmTypeBase::IniForm()
{
    try {
        // A failure shows a message; the tree then holds only its root, because reload clears it
        // and adds the root before the rows are read.
        m_tree->reload(book());
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

void TfrmTypeBase::addType()
{
    Session *s = FormContext::current().session;
    // New categories are numbered under the session's organisation code, so without one nothing is
    // added.
    if (!s || s->OrgDptNo.isEmpty()) {
        messages.hint(QString::fromUtf8(NoOrganCodeMessage));
        return;
    }
    TfrmTypeEdit edit(windowTitle() + QStringLiteral(" Edit"), this);
    for (;;) {
        // The same dialog is reopened with its text kept until a save succeeds or the user
        // cancels.
        if (runEdit(edit) != QDialog::Accepted)
            return;
        if (edit.name->text().trimmed().isEmpty()) {
            messages.hint(QStringLiteral("The name can not be empty!"));
            continue;
        }
        QString message;
        // The new category goes under the selected one; the root's empty key asks for a top-level
        // category.
        const QString key = AddTypeRow(book(), s->OrgDptNo, m_table, m_tree->currentKey(),
                                       edit.code->text(), edit.name->text(), &message);
        if (key.isEmpty()) {
            messages.hint(message);
            continue; // the dialog stays for a correction
        }
        // The tree is reloaded before the new key is selected, because the new item exists only
        // after the reload.
        m_tree->reload(book());
        m_tree->selectKey(key);
        return;
    }
}

void TfrmTypeBase::modifyType()
{
    if (m_tree->rootSelected())
        return;
    TfrmTypeEdit edit(windowTitle() + QStringLiteral(" Edit"), this);
    // The tree keeps no codes, so the code is read from the table by the category's key.
    edit.code->setText(book()
                           .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=:k")
                                       .arg(m_table.codeColumn, m_table.table, m_table.keyColumn),
                                   {{QStringLiteral("k"), m_tree->currentKey()}})
                           .toString());
    edit.name->setText(m_tree->currentName());
    for (;;) {
        if (runEdit(edit) != QDialog::Accepted)
            return;
        // An empty message means the row was changed; any other message is shown and the dialog
        // reopens.
        const QString message = ModifyTypeRow(book(), m_table, m_tree->currentKey(),
                                              edit.code->text(), edit.name->text());
        if (message.isEmpty())
            break;
        messages.hint(message);
    }
    m_tree->reload(book());
}

void TfrmTypeBase::deleteType()
{
    if (m_tree->rootSelected())
        return;
    // Only the tree's children are counted, so a category with subcategories cannot be deleted.
    if (m_tree->currentItem()->childCount() > 0) {
        messages.hint(QStringLiteral("The crunode comprises subordinate crunode ,it can not be "
                                     "deleted!"));
        return;
    }
    if (!messages.ask(QStringLiteral("Are you sure to delete this category?")))
        return;
    const QString message = DeleteTypeRow(book(), m_table, m_tree->currentKey());
    if (!message.isEmpty())
        messages.hint(message);
    // The tree is reloaded even when the delete was refused.
    m_tree->reload(book());
}

void TfrmTypeBase::exportTypes()
{
    // A cancelled file dialog gives an empty name, and nothing is exported.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出文件"), QString(),
                                                      QStringLiteral("Excel Files(*.xls)"));
    if (file.isEmpty())
        return;
    DataSet rows;
    QString error;
    try {
        // The rows are exported in AutoCode order. Export problems come back through error text,
        // while database problems arrive as DbError.
        OpenDataSet(book(), rows,
                    QStringLiteral("SELECT * FROM %1 ORDER BY AutoCode").arg(m_table.table));
        if (!ExportDataSetToFile(file, true, rows, &error))
            messages.error(error);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

} // namespace vorta
