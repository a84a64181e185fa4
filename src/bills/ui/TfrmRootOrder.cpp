/*
 * The base window of every bill kind: a toolbar of bill commands, header boxes built from a
 * HeaderField list, a state label and one or more line grids, all over one BillDocument. Commands
 * go to the document, which answers with an error text that report shows; refresh then redraws the
 * boxes from the document and enables each action from the document's BillCommands and the rights
 * read in ApplyRights. Edits go the other way: a header box through headerEdited to the
 * overridable headerChanged, a grid cell through lineEdited to editLine, while m_refreshing keeps
 * the signals the redraw itself causes from counting as edits. IniForm runs after construction to
 * open the first bill and set up the grids and print menu.
 */
#include "bills/ui/TfrmRootOrder.h"

#include "bills/ui/TfrmRootSelectOrder.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "forms/messagesink.h"
#include "forms/picker.h"
#include "forms/typetree.h"
#include "masterdata/partners.h"
#include "masterdata/ui/partnersui.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorta {

namespace {

// The connection of the current form context, used to read a chosen lookup row by its key.
Connection &bookOf()
{
    return FormContext::current().dmfm->PADOConnetion1();
}

// The picker of a header look-up, opened with what the operator typed.
QString runPicker(QWidget *parent, const QString &rightsModule, int tag, const QString &typed)
{
    // Tag 5 is the department tree, whose result is the chosen type number; every other tag opens
    // a TfrmSelect list. Tags 6 and 60 both open the employee list, told whether the tag was 6,
    // and any tag not named, 3 among them, opens the store list.
    if (tag == 5) {
        TfrmTypeBase chooser(QStringLiteral("frmDepartMent"), QStringLiteral("Department"),
                             DepartmentTable(), true, parent);
        chooser.setRightsModule(rightsModule);
        return chooser.exec() == QDialog::Accepted ? chooser.strReturnTypeNo : QString();
    }
    std::unique_ptr<TfrmSelect> picker;
    switch (tag) {
    case 1:
        picker.reset(NewSupplierPicker(parent));
        break;
    case 2:
        picker.reset(NewClientPicker(parent));
        break;
    case 4:
        picker.reset(NewRePayPicker(parent));
        break;
    case 6:
    case 60:
        picker.reset(NewEmployeePicker(tag == 6, parent));
        break;
    default:
        picker.reset(NewStorePicker(parent));
        break;
    }
    picker->setRightsModule(rightsModule);
    // The typed text filters both searchable fields. The key is returned only when the dialog was
    // accepted with a row selected; otherwise it is empty.
    picker->setFilter(typed, typed);
    return picker->exec() == QDialog::Accepted && picker->blnSelect ? picker->returnKeyValue
                                                                    : QString();
}

} // namespace

// The document takes its connection, registry and session from the current FormContext, which must
// be set before any window is built.
TfrmRootOrder::TfrmRootOrder(const BillKind &kind, QWidget *parent)
    : TfrmRootMDI(kind.moduleNo, parent)
    , m_headerGrid(new QGridLayout)
    , m_toolBar(new QToolBar(this))
    , m_state(new QLabel(this))
    , m_grid(new DataGrid(this))
{
    FormContext &context = FormContext::current();
    m_bill = std::make_unique<BillDocument>(context.dmfm->PADOConnetion1(),
                                            context.dmfm->registry(), *context.session, kind);
    strModuleCName = kind.caption;
    strMDataSQL = kind.headerDataNo;
    strDDataSQL = kind.lineDataNo;
    strMTableName = kind.headerTable;
    strDTableName = kind.lineTable;
    setWindowTitle(kind.caption);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    auto *head = new QHBoxLayout;
    head->addLayout(m_headerGrid, 1);
    m_state->setObjectName(QStringLiteral("billState"));
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setMinimumWidth(150);
    m_state->setFrameShape(QFrame::Box);
    head->addWidget(m_state);
    layout->addLayout(head);
    // Without further line tables the one grid fills the window; with them each table gets a tab.
    if (kind.moreLines.isEmpty()) {
        layout->addWidget(m_grid, 1);
    } else {
        // Each line table in a tab of its own, the first with the goods engine.
        auto *tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("lineTabs"));
        tabs->addTab(m_grid, kind.lineTable);
        for (int i = 0; i < kind.moreLines.size(); ++i) {
            auto *grid = new DataGrid(tabs);
            grid->setObjectName(QStringLiteral("dbgDetail%1").arg(i + 2));
            grid->setDataSet(&m_bill->moreLines(i));
            // A new row is appended to that table only while a bill is being edited; the false
            // answer outside editing lets the grid add nothing.
            grid->setEntryMode([this, i] {
                if (!editing())
                    return false;
                m_bill->appendMoreLine(i);
                return true;
            });
            tabs->addTab(grid, kind.moreLines[i].table);
            m_moreGrids << grid;
        }
        layout->addWidget(tabs, 1);
    }

    m_grid->setObjectName(QStringLiteral("dbgDetail"));
    m_grid->setDataSet(&m_bill->dtsDetail);
    // Cells of the first grid reach lineEdited by field name; its answer, false for an error or
    // outside editing, is the grid's.
    m_grid->dataModel()->editHandler = [this](int row, int column, const QVariant &value) {
        return lineEdited(row, m_bill->dtsDetail.field(column).name, value);
    };
    m_grid->setEntryMode([this] {
        if (!editing())
            return false;
        m_bill->appendLine();
        return true;
    });
    m_grid->setFooterSums(kind.footer.mid(1)); // the first visible column says "Total"
    buildToolBar();
    // Both pickers are members and can be replaced. By default an unknown picker class gives an
    // empty number, the same as a cancelled list.
    pickSource = [this](const QString &pickerClass, const BuiltCondition &where) {
        const SourcePicker *picker = FindSourcePicker(pickerClass);
        return picker ? ChooseSourceBill(this, *picker, where) : QString();
    };
    pickHeader = [this](int tag, const QString &typed) {
        return runPicker(this, rightsModule(), tag, typed);
    };
}

TfrmRootOrder::~TfrmRootOrder()
{
    // The grid outlives the document by a moment; no edit may reach it then.
    m_grid->dataModel()->editHandler = {};
}

// Every command is connected, but one that is not offered is hidden and left off the toolbar;
// audit, anti-audit and red copy are offered only when the kind has them.
void TfrmRootOrder::buildToolBar()
{
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    action(QStringLiteral("bUnCheck"))->setText(QStringLiteral("Anti-audit"));
    action(QStringLiteral("bFirOrder"))->setText(QStringLiteral("First bill"));
    action(QStringLiteral("bPreOrder"))->setText(QStringLiteral("Front"));
    action(QStringLiteral("bNextOrder"))->setText(QStringLiteral("Next"));
    action(QStringLiteral("bLastOrder"))->setText(QStringLiteral("Last bill"));
    const BillKind &kind = m_bill->kind();
    const struct
    {
        const char *name;
        std::function<void()> run;
        bool offered;
    } commands[] = {
        {"bAdd", [this] { addBill(); }, true},
        {"bEdit", [this] { editBill(); }, true},
        {"bDeleteLine", [this] { deleteLine(); }, true},
        {"bDeleteOrder", [this] { deleteBill(); }, true},
        {"bCancel", [this] { cancelEdit(); }, true},
        {"bSave", [this] { saveBill(); }, true},
        // A kind whose audit is not built yet offers no audit at all.
        {"bCheck", [this] { auditBill(); }, bool(kind.audit)},
        {"bUnCheck", [this] { unAuditBill(); }, bool(kind.unAudit)},
        {"bCopy", [this] { copyBill(); }, true},
        {"bRed", [this] { redBill(); }, bool(kind.red)},
    };
    for (const auto &c : commands) {
        QAction *a = action(QLatin1String(c.name));
        connect(a, &QAction::triggered, this, c.run);
        a->setVisible(c.offered);
        if (c.offered)
            m_toolBar->addAction(a);
    }
    // Bills are searched with their kind's list; a kind without one offers no Search.
    QAction *search = action(QStringLiteral("bQuery"));
    search->setVisible(!kind.searchPicker.isEmpty());
    if (!kind.searchPicker.isEmpty()) {
        connect(search, &QAction::triggered, this, [this] { searchBill(); });
        m_toolBar->addAction(search);
    }
    m_toolBar->addWidget(makePrintButton(m_toolBar));
    QAction *exportAction = action(QStringLiteral("bExcel"));
    connect(exportAction, &QAction::triggered, this, [this] { exportLines(); });
    m_toolBar->addAction(exportAction);
    m_toolBar->addSeparator();
    const char *nav[] = {"bFirOrder", "bPreOrder", "bNextOrder", "bLastOrder"};
    for (int i = 0; i < 4; ++i) {
        QAction *a = action(QLatin1String(nav[i]));
        // The index tells navigate which way: 0 first, 1 previous, 2 next, 3 last.
        connect(a, &QAction::triggered, this, [this, i] { navigate(i); });
        m_toolBar->addAction(a);
    }
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("bQuit")));
}

// The button is named after the column so refreshHeader can find it and enable it with the box;
// without focus, Tab skips it. The returned cell holds the edit and the button and is what the
// header grid shows.
QWidget *TfrmRootOrder::withPickButton(QLineEdit *edit, const QString &column,
                                       const std::function<void()> &pick)
{
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("......."));
    button->setObjectName(column + QStringLiteral("Button"));
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, pick);
    auto *cell = new QWidget(this);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return cell;
}

// Fields fill three to a row, each taking a label column and a box column: the fifth field (index
// 4) goes to row 1, label in column 2 and box in column 3. A check box shows its caption itself
// and gets no label. m_boxes keeps the input widget of each column; m_boxParts keeps what was
// placed plus the label, for setHeaderBoxVisible.
void TfrmRootOrder::setHeaderFields(const QList<HeaderField> &fields)
{
    m_fields = fields;
    constexpr int perRow = 3;
    int at = 0;
    for (const HeaderField &f : std::as_const(m_fields)) {
        QWidget *box = nullptr;
        QWidget *cell = nullptr;
        switch (f.kind) {
        case HeaderField::Date: {
            auto *date = new DateBox(this);
            // Only typed text counts; a date set by the redraw sends no textEdited.
            connect(date, &QLineEdit::textEdited, this, [this, f, date] { headerEdited(f, date); });
            box = date;
            break;
        }
        case HeaderField::Lookup: {
            auto *edit = new QLineEdit(this);
            edit->setProperty(EnterKeyHandled, true);
            cell = withPickButton(edit, f.column, [this, f, edit] {
                if (editing())
                    pickLookup(f, edit->text());
            });
            // Enter resolves the box and opens the picker even when it is empty, then moves on.
            connect(edit, &QLineEdit::returnPressed, this, [this, f, edit] {
                lookupTyped(f, true);
                // On to the next box, as Enter does everywhere else.
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(edit, &tab);
            });
            // Leaving the box resolves what was typed but opens no picker for an empty box.
            connect(edit, &QLineEdit::editingFinished, this, [this, f] { lookupTyped(f, false); });
            box = edit;
            break;
        }
        case HeaderField::Choice: {
            auto *combo = new QComboBox(this);
            combo->addItems(f.choices);
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, f, combo] { headerEdited(f, combo); });
            box = combo;
            break;
        }
        case HeaderField::Check: {
            auto *check = new QCheckBox(f.caption, this);
            connect(check, &QCheckBox::toggled, this, [this, f, check] { headerEdited(f, check); });
            box = check;
            break;
        }
        case HeaderField::Source: {
            auto *edit = new QLineEdit(this);
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
            cell = withPickButton(edit, f.column, [this] { takeOver(); });
            box = edit;
            break;
        }
        default: {
            auto *edit = new QLineEdit(this);
            // Shown boxes are read-only and report nothing; text and number boxes report each
            // typed change.
            if (f.kind == HeaderField::Shown) {
                edit->setReadOnly(true);
                edit->setFocusPolicy(Qt::NoFocus);
            } else {
                connect(edit, &QLineEdit::textEdited, this,
                        [this, f, edit] { headerEdited(f, edit); });
            }
            box = edit;
            break;
        }
        }
        box->setObjectName(f.column);
        m_boxes.insert(f.column, box);
        const int row = at / perRow, column = (at % perRow) * 2;
        QList<QWidget *> parts {cell ? cell : box};
        if (f.kind != HeaderField::Check) {
            auto *label = new QLabel(f.caption, this);
            label->setBuddy(box);
            m_headerGrid->addWidget(label, row, column);
            parts << label;
        }
        m_headerGrid->addWidget(parts.first(), row, column + 1);
        m_boxParts.insert(f.column, parts);
        ++at;
    }
}

// The box and its label are hidden together; an unknown column changes nothing.
void TfrmRootOrder::setHeaderBoxVisible(const QString &column, bool visible)
{
    for (QWidget *w : m_boxParts.value(column))
        w->setVisible(visible);
}

QWidget *TfrmRootOrder::headerBox(const QString &column) const
{
    return m_boxes.value(column);
}

// Ignored during a redraw and outside editing. A date becomes that day at 00:00, or null; a combo
// gives null with nothing chosen, its text for choiceText fields, else its position counted from
// 1, so the first entry is 1; a check box gives 1 or 0; a Number box gives the parsed value or
// null when the text does not parse; any other edit gives its text.
void TfrmRootOrder::headerEdited(const HeaderField &field, QWidget *box)
{
    if (m_refreshing || !editing())
        return;
    QVariant value;
    if (auto *date = qobject_cast<DateBox *>(box))
        value
            = date->date().isValid() ? QVariant(QDateTime(date->date(), QTime(0, 0))) : QVariant();
    else if (auto *combo = qobject_cast<QComboBox *>(box))
        value = combo->currentIndex() < 0 ? QVariant()
            : field.choiceText            ? QVariant(combo->currentText())
                                          : QVariant(combo->currentIndex() + 1);
    else if (auto *check = qobject_cast<QCheckBox *>(box))
        value = check->isChecked() ? 1 : 0;
    else if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        bool ok = false;
        const double number = edit->text().toDouble(&ok);
        value = field.kind == HeaderField::Number ? (ok ? QVariant(number) : QVariant())
                                                  : QVariant(edit->text());
    }
    if (!headerChanged(field.column, value))
        refreshHeader(); // refused: the box shows the bill again
}

// The default takes every value; subclasses refuse a change by returning false.
bool TfrmRootOrder::headerChanged(const QString &column, const QVariant &value)
{
    m_bill->setHeader(column, value);
    return true;
}

// An empty box clears the looked-up values and the column, opening the picker only when asked to.
// Text equal to what the bill holds is left alone; other text is tried as an exact code by
// lookupCode, and when no row has that code the picker opens filtered by it.
void TfrmRootOrder::lookupTyped(const HeaderField &field, bool pickWhenEmpty)
{
    if (m_refreshing || !editing())
        return;
    const HeaderLookup *lookup = FindHeaderLookup(field.tag);
    auto *edit = qobject_cast<QLineEdit *>(headerBox(field.column));
    if (!lookup || !edit)
        return;
    const QString typed = edit->text().trimmed();
    if (typed.isEmpty()) {
        m_bill->applyLookup(*lookup, {});
        m_bill->setHeader(field.column, QVariant());
        if (pickWhenEmpty)
            pickLookup(field, typed);
        refreshHeader();
        return;
    }
    // The box shows what the bill has (a chosen row's name, or text a cancelled picker left):
    // nothing was typed, and no picker opens again.
    if (typed == m_bill->header(field.column).toString().trimmed())
        return;
    if (m_bill->lookupCode(lookup->name, typed))
        refreshHeader();
    else
        pickLookup(field, typed);
}

// A chosen key is read back as a full row, which applyLookup copies into the bill; an empty row
// clears the looked-up values.
void TfrmRootOrder::pickLookup(const HeaderField &field, const QString &typed)
{
    const HeaderLookup *lookup = FindHeaderLookup(field.tag);
    if (!lookup)
        return;
    const QString key = [&] {
        const FocusReturn back;
        return pickHeader ? pickHeader(field.tag, typed) : QString();
    }();
    const QVariantMap row = key.isEmpty() ? QVariantMap() : LookupByKey(bookOf(), *lookup, key);
    m_bill->applyLookup(*lookup, row);
    // Keeping the typed text makes the box equal the bill, so lookupTyped does not open the picker
    // again for it.
    if (row.isEmpty())
        m_bill->setHeader(field.column, typed); // no choice: the text stays as typed
    refreshHeader();
}

// The old guard value is restored rather than cleared, so a call from inside refresh leaves
// refresh's guard on. A combo gets -1 for null, the found text's position for choiceText fields
// (-1 when not found), else the value minus 1. A line edit is written only when its text differs,
// and a date-time value shows as yyyy-MM-dd hh:mm:ss.
void TfrmRootOrder::refreshHeader()
{
    const bool was = m_refreshing;
    m_refreshing = true;
    const bool edit = editing();
    for (const HeaderField &f : std::as_const(m_fields)) {
        QWidget *box = m_boxes.value(f.column);
        const QVariant v = m_bill->header(f.column);
        if (auto *date = qobject_cast<DateBox *>(box)) {
            if (v.toDateTime().isValid())
                date->setDate(v.toDateTime().date());
            else
                date->clear();
        } else if (auto *combo = qobject_cast<QComboBox *>(box)) {
            combo->setCurrentIndex(v.isNull()         ? -1
                                       : f.choiceText ? combo->findText(v.toString().trimmed())
                                                      : v.toInt() - 1);
        } else if (auto *check = qobject_cast<QCheckBox *>(box)) {
            check->setChecked(v.toInt() == 1);
        } else if (auto *line = qobject_cast<QLineEdit *>(box)) {
            const QString text = v.typeId() == QMetaType::QDateTime
                ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                : v.toString();
            if (line->text() != text)
                line->setText(text);
        }
        // Shown boxes stay read-only in every state; the others are editable only while editing.
        if (f.kind == HeaderField::Shown)
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->setReadOnly(!edit);
        else
            box->setEnabled(edit);
        if (QWidget *button = findChild<QToolButton *>(f.column + QStringLiteral("Button")))
            button->setEnabled(edit);
    }
    // Runs last, so a subclass sees every box already written from the bill.
    headerRefreshed();
    m_refreshing = was;
}

// Each right held is passed by its action name, except bDeleteOrder, which the document knows as
// bDelete.
BillCommands TfrmRootOrder::commands() const
{
    QStringList granted;
    for (auto it = m_rightHeld.begin(); it != m_rightHeld.end(); ++it)
        if (it.value())
            granted << (it.key() == QLatin1String("bDeleteOrder") ? QStringLiteral("bDelete")
                                                                  : it.key());
    return m_bill->commands(granted, false);
}

// Previous is disabled only when navigation found the first bill and that bill is still shown;
// Next likewise for the last. Export is allowed when no right for it was recorded.
void TfrmRootOrder::updateCommands()
{
    const BillCommands c = commands();
    const bool shown = m_bill->isShown();
    // The ends navigation found hold while the bill it found is the one shown.
    const bool atEnd = shown && m_bill->strMTableIDValue == m_navigatedTo;
    const struct
    {
        const char *name;
        bool on;
    } states[] = {
        {"bAdd", c.add},
        {"bEdit", c.modify},
        {"bDeleteLine", c.deleteLine},
        {"bDeleteOrder", c.deleteBill},
        {"bCancel", c.cancel},
        {"bSave", c.save},
        {"bCheck", c.audit},
        {"bUnCheck", c.unAudit},
        {"bRed", c.red},
        {"bCopy", c.copy && !editing() && shown},
        {"bPrint", c.print},
        {"bQuery", c.search && !m_bill->kind().searchPicker.isEmpty()},
        {"bExcel", !editing() && shown && m_rightHeld.value(QStringLiteral("bExcel"), true)},
        {"bFirOrder", c.navigate},
        {"bPreOrder", c.navigate && !(atEnd && m_atFirst)},
        {"bNextOrder", c.navigate && !(atEnd && m_atLast)},
        {"bLastOrder", c.navigate},
    };
    for (const auto &s : states)
        action(QLatin1String(s.name))->setEnabled(s.on);
}

void TfrmRootOrder::refresh()
{
    // The guard stays on through the whole redraw so no widget change it makes is taken as an
    // edit.
    m_refreshing = true;
    refreshHeader();
    m_grid->dataModel()->setReadOnly(!editing());
    for (DataGrid *grid : std::as_const(m_moreGrids))
        grid->dataModel()->setReadOnly(!editing());
    QString state;
    QString colour = QStringLiteral("#1f5fa8");
    // intEdit 1 is a new bill and 2 a modified one; a shown bill is checked for red copy and
    // reversal before audit, so an audited red copy shows as a red copy.
    if (m_bill->intEdit == 1)
        state = QStringLiteral("New bill\n(not saved)");
    else if (m_bill->intEdit == 2)
        state = QStringLiteral("Modifying\n(not saved)");
    else if (!m_bill->isShown())
        state = QStringLiteral("No bill shown");
    else if (m_bill->isRed()) {
        state = QStringLiteral("Red copy\n(audited)");
        colour = QStringLiteral("#c00000");
    } else if (m_bill->hasRed()) {
        state = QStringLiteral("Reversed");
        colour = QStringLiteral("#c00000");
    } else if (m_bill->isAudited()) {
        state = QStringLiteral("Audited");
        colour = QStringLiteral("#007000");
    } else {
        state = QStringLiteral("Saved\n(not audited)");
    }
    m_state->setText(state);
    m_state->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(colour));
    updateCommands();
    m_refreshing = false;
}

// An empty error is success; any other text is shown as an error and gives false.
bool TfrmRootOrder::report(const QString &error)
{
    if (error.isEmpty())
        return true;
    messages.error(error);
    return false;
}

// A refusal sticks until saveBill resets the flag, so one refused cell during a commit stops the
// save even if later cells were taken.
bool TfrmRootOrder::lineTaken(bool taken)
{
    m_lineRefused = m_lineRefused || !taken;
    return taken;
}

// A hint still takes the value; only an error refuses it.
bool TfrmRootOrder::lineEdited(int row, const QString &column, const QVariant &value)
{
    if (!editing())
        return false;
    const LineMessage m = m_bill->editLine(row, column, value);
    if (m.kind == LineMessage::Error)
        messages.error(m.text);
    else if (m.kind == LineMessage::Hint)
        messages.hint(m.text);
    return lineTaken(m.kind != LineMessage::Error);
}

// The bill to open is the one set for this window, else the session's BillToOpen, else none.
// BillToOpen is cleared after use so the next window does not open it again; an opening error is
// shown and setup goes on.
void TfrmRootOrder::IniForm()
{
    Session *session = FormContext::current().session;
    const QString number = !m_initialBill.isEmpty() ? m_initialBill
        : session                                   ? session->BillToOpen
                                                    : QString();
    report(m_bill->OpenBill(number));
    initDbGrid(m_grid, m_bill->kind().lineDataNo);
    for (int i = 0; i < m_moreGrids.size(); ++i)
        initDbGrid(m_moreGrids[i], m_bill->kind().moreLines[i].dataNo);
    BuildPrintMenu();
    if (session)
        session->BillToOpen.clear();
    refresh();
}

// An action with no data counts as held; one with data only when that data is 1.
void TfrmRootOrder::ApplyRights()
{
    FormRoot::ApplyRights();
    for (const QString &name : rightBearingActions()) {
        const QVariant held = action(name)->data();
        m_rightHeld.insert(name, !held.isValid() || held.toInt() == 1);
    }
    updateCommands();
}

// Each command checks its action, so a call from elsewhere respects the enabled state. A new bill
// gets one empty line and the focus goes to the first lookup box.
void TfrmRootOrder::addBill()
{
    if (!action(QStringLiteral("bAdd"))->isEnabled())
        return;
    if (report(m_bill->NewBill()))
        m_bill->appendLine();
    refresh();
    for (const HeaderField &f : std::as_const(m_fields))
        if (f.kind == HeaderField::Lookup) {
            m_boxes.value(f.column)->setFocus();
            break;
        }
}

void TfrmRootOrder::editBill()
{
    if (!action(QStringLiteral("bEdit"))->isEnabled())
        return;
    report(m_bill->EditBill());
    refresh();
}

void TfrmRootOrder::cancelEdit()
{
    if (!editing())
        return;
    m_bill->ToBrowse();
    refresh();
}

void TfrmRootOrder::saveBill()
{
    if (!editing())
        return;
    // What is being typed counts: a code in a look-up box, a cell of the lines. A typed
    // entry that was refused stops the save, so nothing the operator sees is left out.
    for (const HeaderField &f : std::as_const(m_fields)) {
        auto *box = qobject_cast<QLineEdit *>(m_boxes.value(f.column));
        if (f.kind == HeaderField::Lookup && box && box->hasFocus() && box->isModified())
            lookupTyped(f, false);
    }
    // Reset before the commit, so only a refusal of the cell being committed stops the save.
    m_lineRefused = false;
    m_grid->commitEdit();
    if (m_lineRefused)
        return;
    report(m_bill->SaveBill());
    refresh();
}

void TfrmRootOrder::deleteBill()
{
    if (editing() || !m_bill->isShown() || !action(QStringLiteral("bDeleteOrder"))->isEnabled())
        return;
    if (!messages.ask(QStringLiteral("The bill deleted cannot be restored, Are you sure to delete "
                                     "the bill of document?")))
        return;
    report(m_bill->DeleteBill());
    refresh();
}

void TfrmRootOrder::auditBill()
{
    if (!action(QStringLiteral("bCheck"))->isEnabled())
        return;
    report(m_bill->AuditBill());
    refresh();
}

void TfrmRootOrder::unAuditBill()
{
    if (!action(QStringLiteral("bUnCheck"))->isEnabled())
        return;
    report(m_bill->UnAuditBill());
    refresh();
}

void TfrmRootOrder::redBill()
{
    if (!action(QStringLiteral("bRed"))->isEnabled())
        return;
    if (!messages.ask(QStringLiteral(
            "Invailding the bill and create a new bill,are you sure to invaild it?")))
        return;
    report(m_bill->RedBill());
    refresh();
}

void TfrmRootOrder::copyBill()
{
    if (!action(QStringLiteral("bCopy"))->isEnabled())
        return;
    report(m_bill->CopyBill());
    refresh();
}

// The cell being typed is committed into its row first. The current row is kept, or moved to the
// new last row: with five rows, deleting row 4 leaves row 3 current.
void TfrmRootOrder::deleteLine()
{
    const int row = m_grid->currentIndex().row();
    if (!editing() || row < 0 || row >= m_bill->dtsDetail.rowCount())
        return;
    m_grid->commitEdit();
    m_bill->deleteLine(row);
    if (m_bill->dtsDetail.rowCount() > 0)
        m_grid->setCurrentIndex(m_grid->dataModel()->index(
            std::min(row, m_bill->dtsDetail.rowCount() - 1), m_grid->currentIndex().column()));
}

void TfrmRootOrder::exportLines()
{
    if (editing() || !m_bill->isShown() || !action(QStringLiteral("bExcel"))->isEnabled())
        return;
    const QString suggested = m_bill->strMTableIDValue + QStringLiteral(".xls");
    QString file = chooseExportFile
        ? chooseExportFile(suggested)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested,
                                       QStringLiteral("Excel (*.xls);;Excel 2007 (*.xlsx);;"
                                                      "Text (*.csv)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xls");
    ExportGridToExcel(m_grid, file);
}

// Previous or Next that leaves the same bill shown means there is none further, which sets the
// matching end flag; with no bill shown before, neither flag is set. m_navigatedTo ties the flags
// to the bill they were found for.
void TfrmRootOrder::navigate(int which)
{
    if (editing())
        return;
    const QString before = m_bill->strMTableIDValue;
    switch (which) {
    case 0:
        report(m_bill->First());
        m_atFirst = true;
        m_atLast = false;
        break;
    case 1:
        report(m_bill->Previous());
        // Nothing before the bill shown: it is the first.
        m_atFirst = !before.isEmpty() && m_bill->strMTableIDValue == before;
        m_atLast = false;
        break;
    case 2:
        report(m_bill->Next());
        m_atLast = !before.isEmpty() && m_bill->strMTableIDValue == before;
        m_atFirst = false;
        break;
    default:
        report(m_bill->Last());
        m_atLast = true;
        m_atFirst = false;
        break;
    }
    m_navigatedTo = m_bill->strMTableIDValue;
    refresh();
}

// The kind's own list with its fixed condition and no parameters; a cancelled list opens nothing.
void TfrmRootOrder::searchBill()
{
    if (editing() || m_bill->kind().searchPicker.isEmpty())
        return;
    const QString number = [&] {
        const FocusReturn back;
        return pickSource(m_bill->kind().searchPicker, {m_bill->kind().searchWhere, {}, {}});
    }();
    if (!number.isEmpty())
        showBill(number);
}

void TfrmRootOrder::showBill(const QString &number)
{
    if (editing())
        return;
    report(m_bill->OpenBill(number));
    refresh();
}

// Printing needs a saved bill on screen; otherwise the operator is told and nothing prints.
bool TfrmRootOrder::CanPrint()
{
    if (m_bill->isShown() && !editing())
        return true;
    messages.hint(QStringLiteral("No data can be printed!"));
    return false;
}

reports::ReportData TfrmRootOrder::PrintData()
{
    reports::ReportData data;
    data.master = &m_bill->dtsMain;
    data.detail = &m_bill->dtsDetail;
    return data;
}

// Any edit state other than 0, new or modified, counts as unsaved.
bool TfrmRootOrder::hasUnsavedEdits() const
{
    return m_bill->intEdit != 0;
}

QString TfrmRootOrder::unsavedEditsQuestion() const
{
    return QStringLiteral("The data haven't been saved .,are you sure to exit?");
}

} // namespace vorta
