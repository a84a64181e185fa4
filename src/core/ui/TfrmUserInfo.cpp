/*
 * Operator list with its edit and authorization dialogs. TfrmUserInfo is a list over JBUser whose
 * change, edit and delete hooks require a system administrator. TfrmUserEdit saves one operator
 * through SaveOperator and logs it. TfrmUserRightEdit shows the module groups, the modules of the
 * chosen group and the group's right types, and keeps each module's held right types in m_held,
 * edited in memory. m_filling marks check changes the code makes itself so they are not taken as
 * user edits, and save writes every module of the shown group through SaveOperatorRightSets.
 */
#include "core/ui/TfrmUserInfo.h"

#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/operators.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/userlog.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorta {

// Connection of the current form context; it assumes a data module is set.
static Connection &book()
{
    return FormContext::current().dmfm->PADOConnetion1();
}

static const MasterTable &operatorTable()
{
    static const MasterTable t {.moduleNo = QStringLiteral("frmUserInfo"),
                                .displayName = QStringLiteral("Operator and Authorization"),
                                .dataNo = QStringLiteral("SQLUser"),
                                .table = QStringLiteral("JBUser"),
                                .keyColumn = QStringLiteral("UserNo"),
                                .codeColumn = QStringLiteral("UserCode"),
                                .nameColumn = QStringLiteral("UserName")};
    return t;
}

TfrmUserInfo::TfrmUserInfo(QWidget *parent)
    : TfrmBaseList(operatorTable(), QStringLiteral("Operator and Authorization"), {}, parent)
{
    strMDataSQL = QStringLiteral("SQLUser");
    // Operators have their own edit window (passwords) and their own delete (rights, log).
    mayChange = [this] {
        return administrator();
    };
    // Its edit window changes passwords, so even a double click needs an administrator.
    editRow = [this](int mode, const QString &userNo) {
        if (administrator())
            editOperatorRow(mode == 1 ? QString() : userNo);
    };
    // The deletion is logged only when DeleteOperator returns no message.
    deleter = [](Connection &c, const Session &s, const QString &userNo) {
        const QString message = DeleteOperator(c, userNo);
        if (message.isEmpty())
            WriteUserLog(c, s.UserName,
                         QStringLiteral("Delete Operator and Authorization") + userNo);
        return message;
    };
    addCommand(QStringLiteral("Authorization"), [this] { authorize(); });
}

// Shows the refusal itself, so callers only return.
bool TfrmUserInfo::administrator()
{
    const Session *s = FormContext::current().session;
    if (s && IsSystemUser(book(), s->UserCode))
        return true;
    messages.hint(QStringLiteral("Only system administrator can use this function!"));
    return false;
}

void TfrmUserInfo::editOperatorRow(const QString &userNo)
{
    TfrmUserEdit dialog(book(), userNo, this);
    dialog.messages = messages;
    // The list is read again only when the dialog was saved.
    if (runDialog(dialog) == QDialog::Accepted)
        query();
}

void TfrmUserInfo::authorize()
{
    const QString no = currentKey();
    // Nothing happens without a current row or for a non-administrator.
    if (no.isEmpty() || !administrator())
        return;
    const int row = grid()->currentIndex().row();
    // The name comes from the grid's current row; the flag says whether the operator being
    // authorized is an administrator.
    TfrmUserRightEdit dialog(book(), no, rows().value(row, QStringLiteral("UserName")).toString(),
                             IsAdministratorNo(book(), no), this);
    dialog.messages = messages;
    runDialog(dialog);
}

// An empty userNo means a new operator.
TfrmUserEdit::TfrmUserEdit(Connection &conn, const QString &userNo, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmUserEdit"), parent)
    , m_conn(conn)
    , m_userNo(userNo)
    , m_code(new QLineEdit(this))
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
    , m_stop(new QCheckBox(QStringLiteral("Not used"), this))
{
    setWindowTitle(QStringLiteral("Operator Edit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setProperty(EnterKeyHandled, true);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Code"), m_code);
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Password"), m_password);
    form->addRow(QStringLiteral("Confirm Password"), m_confirm);
    form->addRow(QString(), m_stop);
    // For an existing operator the fields are loaded, while the password stays empty and shows
    // "unchanged".
    if (!userNo.isEmpty()) {
        Query q = conn.exec(
            QStringLiteral("Select UserCode, UserName, StopFlag From JBUser Where UserNo=:no"),
            {{QStringLiteral("no"), userNo}});
        if (q.next()) {
            m_code->setText(q.value(0).toString());
            m_name->setText(q.value(1).toString());
            m_stop->setChecked(q.value(2).toInt() == 1);
        }
        m_password->setPlaceholderText(QStringLiteral("unchanged"));
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmUserEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TfrmUserEdit::accept()
{
    OperatorInput in {m_userNo,           m_code->text(),    m_name->text(),
                      m_password->text(), m_confirm->text(), m_stop->isChecked()};
    // Editing keeps the stored password unless a new one is typed.
    in.changePassword
        = m_userNo.isEmpty() || !m_password->text().isEmpty() || !m_confirm->text().isEmpty();
    // Read before saving, because SaveOperator may fill in.UserNo.
    const bool adding = m_userNo.isEmpty();
    const QString message = SaveOperator(m_conn, in);
    if (!message.isEmpty()) {
        messages.hint(message);
        return;
    }
    // Takes the number as SaveOperator left it in the input.
    m_userNo = in.UserNo;
    // Logged only when a session is known.
    if (const Session *s = FormContext::current().session)
        WriteUserLog(m_conn, s->UserName,
                     (adding ? QStringLiteral("Add ") : QStringLiteral("Modify ")) + windowTitle());
    messages.hint(QStringLiteral("Saving the data has succeeded!"));
    QDialog::accept();
}

TfrmUserRightEdit::TfrmUserRightEdit(Connection &conn, const QString &userNo,
                                     const QString &userName, bool operatorIsAdmin, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmUserRightEdit"), parent)
    , m_conn(conn)
    , m_userNo(userNo)
    , m_operatorIsAdmin(operatorIsAdmin)
    , m_groups(new QTreeWidget(this))
    , m_modules(new QListWidget(this))
    , m_rights(new QListWidget(this))
    , m_mode(new QPushButton(QStringLiteral("Authorize"), this))
    , m_all(new QPushButton(QStringLiteral("Choose All"), this))
    , m_none(new QPushButton(QStringLiteral("Clear All"), this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
    , m_status(new QLabel(this))
    , m_find(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Authorization") + QStringLiteral(" - ") + userName);
    resize(820, 520);
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    m_groups->setHeaderHidden(true);
    lists->addWidget(m_groups, 1);
    lists->addWidget(m_modules, 1);
    lists->addWidget(m_rights, 1);
    layout->addLayout(lists, 1);
    auto *findBar = new QHBoxLayout;
    m_status->setObjectName(QStringLiteral("status"));
    findBar->addWidget(m_status);
    findBar->addStretch();
    m_find->setObjectName(QStringLiteral("find"));
    findBar->addWidget(m_find);
    auto *find = new QPushButton(QStringLiteral("Search"), this);
    find->setAutoDefault(false);
    findBar->addWidget(find);
    layout->addLayout(findBar);
    connect(find, &QPushButton::clicked, this, [this] { search(m_find->text()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { search(m_find->text()); });
    m_find->setProperty(EnterKeyHandled, true);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {m_mode, m_all, m_none, m_save}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    auto *close = new QPushButton(QStringLiteral("Cancel"), this);
    close->setAutoDefault(false);
    bar->addWidget(close);
    layout->addLayout(bar);
    // Starts in browse mode, where no list item is user-checkable.
    setAuthorizeMode(false);

    // The group tree, without hidden groups.
    std::function<void(QTreeWidgetItem *, const QString &)> fill = [&](QTreeWidgetItem *parentItem,
                                                                       const QString &parentNo) {
        // All rows are read before recursing, so this query is done before a child's query runs.
        // Each item keeps its AutoCode, the key selectGroup uses; top-level groups have ParentNo
        // "0".
        Query q = conn.exec(
            QStringLiteral("Select GroupNo, GropName, AutoCode From XTModuleGroup "
                           "Where COALESCE(VisableFlag,0)=0 And ParentNo=:p Order By AutoCode"),
            {{QStringLiteral("p"), parentNo}});
        QList<QStringList> rows;
        while (q.next())
            rows << QStringList {q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString()};
        for (const QStringList &r : rows) {
            auto *item = parentItem ? new QTreeWidgetItem(parentItem, {r[1]})
                                    : new QTreeWidgetItem(m_groups, {r[1]});
            item->setData(0, Qt::UserRole, r[2]);
            fill(item, r[0]);
        }
    };
    fill(nullptr, QStringLiteral("0"));
    m_groups->expandAll();
    connect(m_groups, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { selectGroup(item->data(0, Qt::UserRole).toString()); });
    // Signals from the code's own check changes are ignored while m_filling is set.
    connect(m_modules, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            showRightsOf(row);
    });
    connect(m_modules, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            checkModule(m_modules->row(item), item->checkState() == Qt::Checked);
    });
    connect(m_rights, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            checkRight(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    connect(m_mode, &QPushButton::clicked, this, [this] { setAuthorizeMode(!m_authorize); });
    connect(m_all, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_modules->count(); ++i)
            checkModule(i, true);
    });
    connect(m_none, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < m_modules->count(); ++i)
            checkModule(i, false);
    });
    connect(m_save, &QPushButton::clicked, this, &TfrmUserRightEdit::save);
    // Closes unless saving was chosen and failed.
    connect(close, &QPushButton::clicked, this, [this] {
        if (askSaveWhenChanged())
            reject();
    });
}

// The first module whose name contains the trimmed text, ignoring case, becomes current; an empty
// text matches the first, and no match changes nothing.
void TfrmUserRightEdit::search(const QString &text)
{
    if (m_modules->count() == 0) {
        messages.hint(QStringLiteral("Please choose the Module Group!"));
        return;
    }
    for (int i = 0; i < m_modules->count(); ++i)
        if (m_modules->item(i)->text().contains(text.trimmed(), Qt::CaseInsensitive)) {
            m_modules->setCurrentRow(i);
            return;
        }
}

QString TfrmUserRightEdit::statusText() const
{
    return m_status->text();
}

// Returns false only when the user chose to save and save failed; declining discards the changes.
bool TfrmUserRightEdit::askSaveWhenChanged()
{
    if (m_changed
        && messages.ask(
            QStringLiteral("The authority setting has changed! Do you want to save the setting?")))
        return save();
    m_changed = false;
    return true;
}

// An administrator cannot enter authorize mode: the hint is shown and the mode stays.
void TfrmUserRightEdit::setAuthorizeMode(bool on)
{
    if (on && m_operatorIsAdmin) {
        messages.hint(QStringLiteral(
            "The system's  administrator has all the authority. he need not to be authorized!"));
        return;
    }
    m_authorize = on;
    m_mode->setText(on ? QStringLiteral("Browse") : QStringLiteral("Authorize"));
    m_status->setText(on ? QStringLiteral("Cuurent status :Authorize")
                         : QStringLiteral("Cuurent status :Browse"));
    m_all->setVisible(on);
    m_none->setVisible(on);
    m_save->setVisible(on);
    // Changing flags emits itemChanged, which m_filling keeps from counting as an edit; the
    // previous value is restored for nested calls.
    const bool wasFilling = m_filling;
    m_filling = true; // a change of flags is no change of rights
    for (QListWidget *list : {m_modules, m_rights}) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            item->setFlags(on ? item->flags() | Qt::ItemIsUserCheckable
                              : item->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    m_filling = wasFilling;
}

// Rebuilds the lists for a group, unless unsaved changes could not be saved. m_viewRight becomes
// the first right type with SysFlag set.
void TfrmUserRightEdit::selectGroup(const QString &autoCode)
{
    if (autoCode.isEmpty() || !askSaveWhenChanged())
        return;
    m_filling = true;
    m_modules->clear();
    m_rights->clear();
    m_held.clear();
    m_viewRight.clear();
    const QList<RightType> types = P_GroupRight(m_conn, autoCode);
    QStringList every;
    for (const RightType &r : types) {
        auto *item = new QListWidgetItem(
            r.RightTypeName.isEmpty() ? r.AsRightName : r.RightTypeName, m_rights);
        item->setData(Qt::UserRole, r.RightTypeNo);
        item->setData(Qt::UserRole + 1, r.SysFlag);
        item->setCheckState(Qt::Unchecked);
        every << r.RightTypeNo;
        if (r.SysFlag && m_viewRight.isEmpty())
            m_viewRight = r.RightTypeNo;
    }
    for (const ModuleEntry &m : P_IniModuleName(m_conn, m_userNo, autoCode)) {
        auto *item = new QListWidgetItem(m.ModuleName, m_modules);
        item->setData(Qt::UserRole, m.ModuleID);
        // An administrator operator holds every right type of the group in every module.
        m_held.insert(m.ModuleID,
                      m_operatorIsAdmin ? every : OperatorRightTypes(m_conn, m_userNo, m.ModuleID));
        markModule(m_modules->count() - 1);
    }
    m_filling = false;
    // Applies the current mode's checkability to the new items.
    setAuthorizeMode(m_authorize);
    if (m_modules->count())
        m_modules->setCurrentRow(0);
}

// Rows outside the list give an empty module number.
QString TfrmUserRightEdit::moduleAt(int row) const
{
    return row >= 0 && row < m_modules->count()
        ? m_modules->item(row)->data(Qt::UserRole).toString()
        : QString();
}

// A module is ticked when it holds any right type.
void TfrmUserRightEdit::markModule(int row)
{
    const bool wasFilling = m_filling;
    m_filling = true;
    m_modules->item(row)->setCheckState(m_held.value(moduleAt(row)).isEmpty() ? Qt::Unchecked
                                                                              : Qt::Checked);
    m_filling = wasFilling;
}

void TfrmUserRightEdit::showRightsOf(int row)
{
    if (row < 0 || row >= m_modules->count())
        return;
    const QStringList held = m_held.value(moduleAt(row));
    const bool wasFilling = m_filling;
    m_filling = true;
    for (int i = 0; i < m_rights->count(); ++i) {
        QListWidgetItem *item = m_rights->item(i);
        item->setCheckState(held.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                               : Qt::Unchecked);
    }
    m_filling = wasFilling;
}

// Unticking clears all its rights; ticking an empty module gives it the view right, and one that
// already holds rights keeps them.
void TfrmUserRightEdit::checkModule(int row, bool on)
{
    const QString module = moduleAt(row);
    if (module.isEmpty())
        return;
    QStringList &held = m_held[module];
    if (!on)
        held.clear();
    else if (held.isEmpty() && !m_viewRight.isEmpty())
        held = {m_viewRight}; // a module ticked may at least be opened
    markModule(row);
    if (row == m_modules->currentRow())
        showRightsOf(row);
    m_changed = true;
}

// A right can change only on a current, ticked module; otherwise the rights list is reset to what
// is held.
void TfrmUserRightEdit::checkRight(const QString &rightTypeNo, bool on)
{
    const int current = m_modules->currentRow();
    if (current < 0 || m_modules->item(current)->checkState() != Qt::Checked) {
        messages.show(QStringLiteral("Notice!"), QStringLiteral("Please choose the Module Name!"));
        showRightsOf(current);
        return;
    }
    QStringList &held = m_held[moduleAt(current)];
    // Removing first keeps the right from being listed twice.
    held.removeAll(rightTypeNo);
    if (on) {
        held << rightTypeNo;
        if (!m_viewRight.isEmpty() && !held.contains(m_viewRight))
            held << m_viewRight; // any right brings the view right
    } else if (rightTypeNo == m_viewRight) {
        held.clear(); // without the view right nothing else stays
    }
    markModule(current);
    showRightsOf(current);
    m_changed = true;
}

// Writes every module of the shown group, empty lists included, then reloads what was stored. On
// failure m_changed stays set, so closing asks again.
bool TfrmUserRightEdit::save()
{
    QList<std::pair<QString, QStringList>> sets;
    for (int i = 0; i < m_modules->count(); ++i)
        sets.append({moduleAt(i), m_held.value(moduleAt(i))});
    try {
        SaveOperatorRightSets(m_conn, m_userNo, sets);
    } catch (const DbError &e) {
        messages.error(QStringLiteral("Saving has failed ") + e.message());
        return false;
    }
    // What is stored is shown again, the view right it brings included.
    for (int i = 0; i < m_modules->count(); ++i) {
        m_held.insert(moduleAt(i), OperatorRightTypes(m_conn, m_userNo, moduleAt(i)));
        markModule(i);
    }
    showRightsOf(m_modules->currentRow());
    m_changed = false;
    if (const Session *s = FormContext::current().session)
        WriteUserLog(m_conn, s->UserName, QStringLiteral("Authorization of operator ") + m_userNo);
    return true;
}

} // namespace vorta
