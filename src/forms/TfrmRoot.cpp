#include "forms/TfrmRoot.h"

#include "core/dmfm.h"
#include "core/rights.h"
#include "core/session.h"
#include "core/userlog.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "forms/icons.h"
#include "forms/messages.h"
#include "forms/printing.h"
#include "platform/dberror.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vorta {

FormContext &FormContext::current()
{
    static FormContext context;
    return context;
}

namespace {

struct ActionSpec
{
    const char *name;
    const char *caption;
    const char *shortcut;
};

// The commands every window carries; families show the ones they use.
const ActionSpec actionSpecs[] = {
    {"bAdd", "Add", "Ctrl+A"},
    {"bEdit", "Modify", "Ctrl+E"},
    {"bDeleteLine", "Del row", "Ctrl+D"},
    {"bDeleteOrder", "Del Bill", "Ctrl+Del"},
    {"bSave", "Save", "Ctrl+S"},
    {"bCancel", "Cancel", "Ctrl+B"},
    {"bPrint", "Print", ""},
    {"bExport", "Export", ""},
    {"bExcel", "Export", ""},
    {"bRed", "Invalid", ""},
    {"bCheck", "Audit", "Ctrl+Alt+C"},
    {"bQuit", "Exit", ""},
    {"bQuery", "Search", "Ctrl+Q"},
    {"bCopy", "拷贝单", ""},
    {"bOtherA", "", ""},
    {"bOtherB", "", ""},
    {"bOtherC", "", ""},
    {"bOtherD", "", ""},
    {"bFirOrder", "第一单", ""},
    {"bLastOrder", "最后单", ""},
    {"bPreOrder", "上一单", ""},
    {"bNextOrder", "下一单", ""},
    {"bUnCheck", "反审核", ""},
};

} // namespace

// One filter for the whole application: it sees the show and close of every window of the
// system, and every key pressed inside one before the control that has the focus does, and
// hands them to that window. One filter, not one per window, so that an event is looked at
// once however many windows are open.
class FormEventFilter : public QObject
{
public:
    static FormEventFilter &instance()
    {
        static FormEventFilter *filter = [] {
            auto *f = new FormEventFilter(qApp);
            qApp->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    // A read-only box has nothing to select or edit with a window's command key (Ctrl+A on
    // a bill being looked at): the command runs instead of the box's own use of the key.
    bool letCommandKeyThrough(QObject *watched, QKeyEvent *key) const
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || !edit->isReadOnly())
            return false;
        const QKeySequence typed(key->keyCombination());
        for (QWidget *w = edit; w; w = w->parentWidget()) {
            if (FormRoot *form = m_forms.value(w)) {
                for (QAction *a : form->widget()->findChildren<QAction *>())
                    if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == typed) {
                        key->ignore();
                        return true;
                    }
                return false;
            }
            if (w->isWindow())
                break;
        }
        return false;
    }

    void add(FormRoot *form) { m_forms.insert(form->widget(), form); }
    void remove(FormRoot *form) { m_forms.remove(form->widget()); }
    FormRoot *formOf(const QObject *widget) const { return m_forms.value(widget); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Close) {
            FormRoot *form = m_forms.value(watched);
            if (!form)
                return false;
            if (event->type() == QEvent::Show)
                form->formShow();
            else if (!form->formClose()) {
                event->ignore();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride)
            return letCommandKeyThrough(watched, static_cast<QKeyEvent *>(event));
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        // A key a control ignored travels up to its parents through this filter again; only
        // its first delivery, to the control with the focus, is the windows' to judge.
        if (QApplication::focusWidget() && target != QApplication::focusWidget())
            return false;
        // The windows around the control, innermost first; a dialog opened from a window has
        // its own rules, so the search ends at the control's own top-level window.
        for (QWidget *w = target; w; w = w->parentWidget()) {
            if (FormRoot *form = m_forms.value(w))
                if (form->formKeyDown(target, static_cast<QKeyEvent *>(event)))
                    return true;
            if (w->isWindow())
                break;
        }
        return false;
    }

private:
    using QObject::QObject;
    QHash<const QObject *, FormRoot *> m_forms;
};

FormRoot::FormRoot(QWidget *self, const QString &moduleNo)
    : messages(MessageSink::boxes(self))
    , strModuleNo(moduleNo)
    , strMDataSQL(moduleNo)
    , m_self(self)
{
    self->setObjectName(moduleNo);
    for (const ActionSpec &entry : actionSpecs) {
        auto *a = new QAction(QString::fromUtf8(entry.caption), self);
        a->setObjectName(QLatin1String(entry.name));
        a->setIcon(ActionIcon(QLatin1String(entry.name)));
        if (*entry.shortcut) {
            a->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        self->addAction(a);
        m_actions.insert(QLatin1String(entry.name), a);
    }
    QObject::connect(m_actions.value(QStringLiteral("bQuit")), &QAction::triggered, self, [self] {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(self->parentWidget()))
            sub->close();
        else
            self->close();
    });
    FormEventFilter::instance().add(this);
}

FormRoot::~FormRoot()
{
    // The widget part is torn down after this one: its last events are no longer ours.
    FormEventFilter::instance().remove(this);
}

FormRoot *FormRoot::enclosing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (FormRoot *form = FormEventFilter::instance().formOf(w))
            return form;
    return nullptr;
}

bool FormRoot::allows(const QString &actionName) const
{
    const QAction *a = action(actionName);
    return !a || a->isEnabled();
}

QStringList FormRoot::actionNames() const
{
    QStringList out;
    for (const ActionSpec &entry : actionSpecs)
        out << QLatin1String(entry.name);
    return out;
}

const QStringList &FormRoot::rightBearingActions()
{
    static const QStringList names
        = {QStringLiteral("bAdd"),   QStringLiteral("bEdit"),   QStringLiteral("bDeleteOrder"),
           QStringLiteral("bPrint"), QStringLiteral("bExcel"),  QStringLiteral("bCheck"),
           QStringLiteral("bRed"),   QStringLiteral("bUnCheck")};
    return names;
}

void FormRoot::initDbGrid(DataGrid *grid, const QString &dataNo)
{
    FormContext &context = FormContext::current();
    if (grid && context.dmfm)
        grid->applyDictionary(context.dmfm->PADOConnetion1(), dataNo);
}

void FormRoot::SetReportVariables(QVariantMap &variables)
{
    // Our templates' variables are values, so the name needs no quotes around it.
    const Session *session = FormContext::current().session;
    variables.insert(QStringLiteral("操作员"), session ? session->UserName : QString());
}

QMenu *FormRoot::printMenu()
{
    if (!m_printMenu) {
        m_printMenu = new QMenu(m_self);
        m_printMenu->setObjectName(QStringLiteral("printMenu"));
        QObject::connect(m_printMenu, &QMenu::triggered, m_self,
                         [this](QAction *entry) { PrintWithTemplate(entry); });
        if (QAction *print = action(QStringLiteral("bPrint")))
            print->setMenu(m_printMenu);
    }
    return m_printMenu;
}

QToolButton *FormRoot::makePrintButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("printButton"));
    button->setText(QStringLiteral("Print"));
    button->setIcon(ActionIcon(QStringLiteral("bPrint")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMenu(printMenu());
    button->setPopupMode(QToolButton::InstantPopup);
    // Printing asks the print right, like the action it stands for.
    if (QAction *print = action(QStringLiteral("bPrint"))) {
        button->setEnabled(print->isEnabled());
        QObject::connect(print, &QAction::changed, button,
                         [button, print] { button->setEnabled(print->isEnabled()); });
    }
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

void FormRoot::BuildPrintMenu()
{
    FormContext &context = FormContext::current();
    if (!context.dmfm)
        return;
    try {
        FillPrintMenu(printMenu(), context.dmfm->PADOConnetion1(), strModuleNo,
                      PrintGrid() != nullptr);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

void FormRoot::PrintWithTemplate(QAction *entry)
{
    FormContext &context = FormContext::current();
    if (!entry || !context.dmfm || !context.session || !allows(QStringLiteral("bPrint"))
        || !CanPrint())
        return;
    Connection &book = context.dmfm->PADOConnetion1();
    reports::ReportData data = PrintData();
    SetReportVariables(data.variables);
    try {
        if (entry->objectName() == QLatin1String("Designer")) {
            if (const ReportManagerOpener &open = ReportManagerHook())
                open(m_self, book, *context.session, strModuleNo, data, messages);
            BuildPrintMenu();
            return;
        }
        if (entry->objectName() == QLatin1String(GridPrintEntry)) {
            DataGrid *grid = PrintGrid();
            if (!grid)
                return;
            const reports::ReportTemplate shown
                = GridTemplate(*grid, m_self->windowTitle(), PrintCondition(), &data.variables);
            reports::PreparedReport prepared = reports::PrepareReport(shown, data);
            prepared.title = m_self->windowTitle();
            CurrentPrintOutput()(m_self, prepared, context.session->PrintPrivew);
            return;
        }
        const int reportNo = entry->objectName().mid(2).toInt();
        PrintTemplate(m_self, book, reportNo, data, context.session->PrintPrivew, messages);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

// Windows that are part of getting a session, and support windows any operator may see.
// The account-book dialog is not one of them: from the menu it edits the open book's options.
// Making a book from the account list goes by the list's own module (it opens the dialog).
static bool isUnchecked(const QString &moduleNo)
{
    static const QStringList names
        = {QStringLiteral("frmSplash"),       QStringLiteral("frmUseAccount"),
           QStringLiteral("frmMain"),         QStringLiteral("frmGuidForm"),
           QStringLiteral("frmOpertorLogin"), QStringLiteral("frmChangePasswoed"),
           QStringLiteral("frmAbout"),        QStringLiteral("frmShowMessage"),
           QStringLiteral("frmProgressForm"), QStringLiteral("frmSetPassword")};
    return names.contains(moduleNo);
}

QString FormRoot::rightsModule() const
{
    if (!m_rightsModule.isEmpty())
        return m_rightsModule;
    if (qobject_cast<QDialog *>(m_self)) {
        for (QWidget *w = m_self->parentWidget(); w; w = w->parentWidget()) {
            if (auto *opener = dynamic_cast<FormRoot *>(w))
                return opener->rightsModule();
        }
    }
    return strModuleNo;
}

void FormRoot::ApplyRights()
{
    OpNoViewRight = false;
    const QString module = rightsModule();
    FormContext &context = FormContext::current();
    if (isUnchecked(module) || !context.dmfm || !context.session || !context.session->isLoggedIn())
        return; // before a login nothing is decided here
    const auto setAction = [this](const QString &name, bool on) {
        if (QAction *a = action(name)) {
            a->setEnabled(on);
            a->setData(on ? 1 : 0);
        }
    };
    for (const QString &name : rightBearingActions())
        setAction(name, false);
    ModuleRights rights;
    try {
        rights = RightsFor(context.dmfm->PADOConnetion1(), context.session->UserNo, module);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
    if (rights.administrator) {
        for (const QString &name : rightBearingActions())
            setAction(name, true);
        return;
    }
    // A module that is not registered is closed to everyone but administrators.
    if (!rights.registered || !rights.view) {
        OpNoViewRight = true;
        return;
    }
    for (const QString &name : std::as_const(rights.actions)) {
        const QString actionName
            = name == QLatin1String("bDelete") ? QStringLiteral("bDeleteOrder") : name;
        if (rightBearingActions().contains(actionName))
            setAction(actionName, true);
    }
}

bool FormRoot::isUnlogged(const QString &moduleNo)
{
    // Support windows that only show progress log nothing either.
    static const QStringList names
        = {QStringLiteral("frmCreateAccount"), QStringLiteral("frmSplash"),
           QStringLiteral("frmUseAccount"),    QStringLiteral("frmMain"),
           QStringLiteral("frmGuidForm"),      QStringLiteral("frmShowMessage"),
           QStringLiteral("frmProgressForm"),  QStringLiteral("frmSetPassword")};
    return names.contains(moduleNo);
}

void FormRoot::writeLog(const QString &text)
{
    FormContext &context = FormContext::current();
    if (!context.dmfm || !context.session || !context.session->isLoggedIn())
        return;
    QString error;
    if (!WriteUserLog(context.dmfm->PADOConnetion1(), context.session->UserName, text, &error))
        messages.error(QString::fromLatin1(WriteLogFailedMessage));
}

void FormRoot::formShow()
{
    for (QWidget *w : m_self->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_InputMethodEnabled, w->testAttribute(Qt::WA_InputMethodEnabled));
    if (m_refused)
        return; // shown again while its refusal is on screen (a tab coming back)
    ApplyRights();
    if (OpNoViewRight) {
        // A refused window loads nothing; the refusal itself is logged. The message waits
        // until the show is over: a message box inside it lets the tabbed layout show the
        // window again underneath, and then close it twice.
        m_refused = true;
        writeLog(QStringLiteral("Refused ") + m_self->windowTitle());
        QTimer::singleShot(0, m_self, [this] {
            messages.hint(QString::fromLatin1(NotAuthorizedMessage));
            if (auto *sub = qobject_cast<QMdiSubWindow *>(m_self->parentWidget()))
                sub->close();
            else
                m_self->close();
        });
        return;
    }
    if (m_shown && !qobject_cast<QDialog *>(m_self))
        return; // an MDI child shown again (tab switched) is not opened again
    m_shown = true;
    IniForm();
    FormContext &context = FormContext::current();
    if (!isUnlogged(strModuleNo) && context.dmfm && context.session
        && context.session->isLoggedIn()) {
        try {
            LogModuleUse(context.dmfm->PADOConnetion1(), m_self->windowTitle(), strModuleNo,
                         context.session->UserName);
        } catch (const DbError &) {
            messages.error(QString::fromLatin1(WriteLogFailedMessage));
        }
    }
}

bool FormRoot::formClose()
{
    if (hasUnsavedEdits()
        && !(messages.ask ? messages.ask(unsavedEditsQuestion())
                          : AskQuestion(unsavedEditsQuestion(), m_self, true)))
        return false;
    if (!isUnlogged(strModuleNo) && !OpNoViewRight && m_shown) {
        if (strModuleCName.isEmpty())
            strModuleCName = m_self->windowTitle();
        writeLog(QStringLiteral(" Exit") + strModuleCName + QStringLiteral(" Module"));
    }
    m_shown = false;
    return true;
}

// The next (or previous) control in tab order inside the window, as Tab would choose it.
static void moveFocus(QWidget *self, QWidget *from, bool forward)
{
    QWidget *w = from;
    for (int guard = 0; guard < 1000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(self)
            && (w == self || self->isAncestorOf(w)) && !w->focusProxy()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

static bool isMultiLine(QWidget *w)
{
    return qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
        || qobject_cast<QTreeView *>(w);
}

// The item view a focused control belongs to: the view itself or the editor of one of its cells.
static QAbstractItemView *viewOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(p))
            return view;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

bool FormRoot::formKeyDown(QWidget *focus, QKeyEvent *event)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    if ((event->modifiers() & all) == all
        && (event->key() == Qt::Key_A || event->key() == Qt::Key_Z)) {
        developerKey(event->key() == Qt::Key_A ? QStringLiteral("SQL editor")
                                               : QStringLiteral("upgrade package maker"));
        return true;
    }
    QAbstractItemView *view = viewOf(focus);
    const bool isTree = qobject_cast<QTreeView *>(view) != nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (view || isMultiLine(focus) || focus->property(EnterKeyHandled).toBool())
            return false;
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        UpKey = false;
        moveFocus(m_self, focus, true);
        return true;
    case Qt::Key_Escape:
        if (view && view != focus)
            return false; // Escape in a cell cancels the entry, not the window
        if (auto *sub = qobject_cast<QMdiSubWindow *>(m_self->parentWidget()))
            sub->close();
        else
            m_self->close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        if (isMultiLine(focus) || isTree || focus->property(ArrowKeysHandled).toBool())
            return false;
        if (auto *combo = qobject_cast<QComboBox *>(focus)) {
            if (combo->view()->isVisible() || (event->modifiers() & Qt::AltModifier))
                return false;
        }
        if (view && view != focus)
            return false; // a cell editor: the grid moves between rows
        if (view && view->model() && view->model()->rowCount() > 0) {
            const int rows = view->model()->rowCount();
            const int row = view->currentIndex().row();
            const bool isList = qobject_cast<QListView *>(view) != nullptr;
            if (up && row > 0)
                return false;
            if (!up && row < rows - 1)
                return false;
            if (!up && !isList)
                return false; // Down on a grid's last row stays in the grid
        }
        UpKey = up;
        moveFocus(m_self, focus, !up);
        return true;
    }
    default:
        return false;
    }
}

void FormRoot::developerKey(const QString &what)
{
    FormContext &context = FormContext::current();
    const bool admin = context.dmfm && context.session && context.session->isLoggedIn()
        && IsSystemUser(context.dmfm->PADOConnetion1(), context.session->UserCode);
    if (!admin) {
        messages.hint(QStringLiteral("Only system administrator can use this function!"));
        return;
    }
    writeLog(QStringLiteral("Developer key: ") + what + QStringLiteral(" in ") + strModuleNo);
    messages.hint(QStringLiteral("The %1 is not part of this version yet.").arg(what));
}

void FormRoot::ClearEditControls()
{
    for (QLineEdit *e : m_self->findChildren<QLineEdit *>()) {
        if (!qobject_cast<QComboBox *>(e->parentWidget())
            && !qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            e->clear();
    }
    for (QComboBox *c : m_self->findChildren<QComboBox *>()) {
        if (c->isEditable())
            c->clearEditText();
        c->setCurrentIndex(-1);
    }
    for (QPlainTextEdit *m : m_self->findChildren<QPlainTextEdit *>())
        m->clear();
    for (QTextEdit *m : m_self->findChildren<QTextEdit *>())
        m->clear();
    for (QAbstractSpinBox *s : m_self->findChildren<QAbstractSpinBox *>()) {
        if (!qobject_cast<QDateTimeEdit *>(s))
            s->clear();
    }
    for (QListView *l : m_self->findChildren<QListView *>())
        l->clearSelection();
}

TfrmRoot::TfrmRoot(const QString &moduleNo, QWidget *parent)
    : QWidget(parent)
    , FormRoot(this, moduleNo)
{ }

TfrmRootMDI::TfrmRootMDI(const QString &moduleNo, QWidget *parent)
    : QWidget(parent)
    , FormRoot(this, moduleNo)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

TfrmRootSui::TfrmRootSui(const QString &moduleNo, QWidget *parent)
    : QDialog(parent)
    , FormRoot(this, moduleNo)
{ }

TfrmRootFram::TfrmRootFram(QWidget *parent)
    : QFrame(parent)
    , Panel1(new QWidget(this))
    , pnlBotoom(new QWidget(this))
    , pnlMain(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    layout->addWidget(pnlMain, 1);
    layout->addWidget(pnlBotoom);
}

} // namespace vorta
