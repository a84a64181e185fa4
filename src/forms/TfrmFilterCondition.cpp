/*
 * Builds the query-condition dialog. The user picks one of the module's fields, a comparison and a
 * value, and adds rows that together form a filter. The value editor is a stacked widget whose
 * page follows the field's kind: free text, a date range, a fixed list or a registered chooser
 * dialog. Add, Delete and Clear edit the caller's row list in place. OK checks the demanded fields
 * and builds the condition in the connection's dialect. AskFilterCondition wraps the dialog so
 * that a cancel leaves the caller's rows untouched.
 */
#include "forms/TfrmFilterCondition.h"

#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "forms/picker.h"
#include "forms/typetree.h"
#include "platform/dberror.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorta {

namespace {

// A function-local static, so the table exists on first use whatever registers first. It is keyed
// by type value, and a later registration for the same key replaces the earlier one.
QHash<int, ConditionChooser> &choosers()
{
    static QHash<int, ConditionChooser> registered;
    return registered;
}

// The fixed lists of values, caption → value.
QList<std::pair<QString, QString>> listValues(int typeValue)
{
    // Makes pairs whose caption and value are the same string.
    const auto same = [](std::initializer_list<const char *> captions) {
        QList<std::pair<QString, QString>> out;
        for (const char *c : captions)
            out.append({QString::fromUtf8(c), QString::fromUtf8(c)});
        return out;
    };
    // A type value with no case gets an empty list, which entryOf reads as "not a list field".
    switch (typeValue) {
    case 31:
        return same({"Purchase Order", "Purchase Return Order"});
    case 32:
        return same({"Sales Order", "Sales Return Order"});
    case 33: {
        QList<std::pair<QString, QString>> out
            = {{QStringLiteral("Purchase Order"), QStringLiteral("Purchase Order")},
               {QStringLiteral("Purchase Bill"), QStringLiteral("Purchase Bill")},
               {QStringLiteral("Purchase Return Order"), QStringLiteral("进货退货单")},
               {QStringLiteral("Payment Bill"), QStringLiteral("付款单")},
               {QStringLiteral("Sales Order"), QStringLiteral("销售订单")}};
        out << same({"销售单", "现款销售单", "销售退货单", "收款单", "仓库盘点单", "仓库调拨单",
                     "组装/拆卸单", "其他出入库", "费用单", "其他收入单", "银行存取款"});
        return out;
    }
    case 34:
        return {{QStringLiteral("1"), QStringLiteral("Audited")},
                {QStringLiteral("0"), QStringLiteral("Pending")}};
    case 35:
        return {{QStringLiteral("Sales deliver"), QStringLiteral("1")},
                {QStringLiteral("Sales return"), QStringLiteral("2")}};
    case 36:
        return {{QStringLiteral("Pruchase receiving"), QStringLiteral("1")},
                {QStringLiteral("Pruchase return"), QStringLiteral("2")}};
    default:
        return {};
    }
}

enum Entry { TextEntry, DateEntry, ChooserEntry, ListEntry };

// The order of tests settles overlaps. typeValue 2 or dataType 3 always means a date range, then
// comes a fixed list, then a registered chooser, and anything else is text. So a field with
// typeValue 31 is a list even if a chooser is registered for 31.
Entry entryOf(const FilterField &f)
{
    if (f.typeValue == 2 || f.dataType == 3)
        return DateEntry;
    if (!listValues(f.typeValue).isEmpty())
        return ListEntry;
    if (FindConditionChooser(f.typeValue))
        return ChooserEntry;
    return TextEntry;
}

} // namespace

void RegisterConditionChooser(int typeValue, const ConditionChooser &chooser)
{
    choosers().insert(typeValue, chooser);
}

const ConditionChooser *FindConditionChooser(int typeValue)
{
    const auto it = choosers().constFind(typeValue);
    // Points into the hash; a later RegisterConditionChooser may rehash and invalidate it, so
    // callers should use the pointer at once.
    return it == choosers().cend() ? nullptr : &*it;
}

// m_rows refers to the caller's list, so every add, delete and clear changes it directly. The
// grid's four columns show field caption, comparison caption, shown value and joint.
TfrmFilterCondition::TfrmFilterCondition(const QString &moduleNo, QList<FilterRow> &rows,
                                         QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmFilterCondition"), parent)
    , m_module(moduleNo)
    , m_rows(rows)
    , m_field(new QComboBox(this))
    , m_operator(new QComboBox(this))
    , m_joint(new QComboBox(this))
    , m_list(new QComboBox(this))
    , m_entry(new QStackedWidget(this))
    , m_text(new QLineEdit(this))
    , m_chosen(new QLineEdit(this))
    , m_from(new DateBox(this))
    , m_to(new DateBox(this))
    , m_grid(new QTableWidget(0, 4, this))
{
    setWindowTitle(QStringLiteral("The condition of query setting"));
    resize(640, 420);
    m_joint->addItems({QStringLiteral("And"), QStringLiteral("Or")});

    auto *dates = new QWidget(this);
    auto *dateRow = new QHBoxLayout(dates);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(new QLabel(QStringLiteral("Beginning Date"), dates));
    dateRow->addWidget(m_from);
    dateRow->addWidget(new QLabel(QStringLiteral("Ending Date"), dates));
    dateRow->addWidget(m_to);
    auto *chooser = new QWidget(this);
    auto *chooserRow = new QHBoxLayout(chooser);
    chooserRow->setContentsMargins(0, 0, 0, 0);
    m_chosen->setReadOnly(true);
    auto *dots = new QToolButton(chooser);
    dots->setText(QStringLiteral("......."));
    chooserRow->addWidget(m_chosen, 1);
    chooserRow->addWidget(dots);
    // Pages are inserted at the Entry indices in enum order, so setCurrentIndex(entry) shows the
    // matching editor.
    m_entry->insertWidget(TextEntry, m_text);
    m_entry->insertWidget(DateEntry, dates);
    m_entry->insertWidget(ChooserEntry, chooser);
    m_entry->insertWidget(ListEntry, m_list);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Condition name"), m_field);
    form->addRow(QStringLiteral("Comparison code"), m_operator);
    form->addRow(QStringLiteral("Condition data"), m_entry);
    form->addRow(QStringLiteral("Joint mark"), m_joint);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Condition name"), QStringLiteral("Comparison code"),
         QStringLiteral("Condition data"), QStringLiteral("Joint mark")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &caption, void (TfrmFilterCondition::*slot)()) {
        auto *b = new QPushButton(caption, this);
        // With autoDefault off, no button becomes the dialog's default, so Enter in an editor does
        // not click Add or the others.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Add"), &TfrmFilterCondition::addRow);
    button(QStringLiteral("Delete"), &TfrmFilterCondition::deleteRow);
    button(QStringLiteral("Clear"), &TfrmFilterCondition::clearRows);
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(m_field, &QComboBox::currentIndexChanged, this, &TfrmFilterCondition::chooseField);
    connect(dots, &QToolButton::clicked, this, &TfrmFilterCondition::choose);
    // Double-clicking a row deletes it; deleteRow acts on the grid's current row, which the click
    // has just set.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TfrmFilterCondition::deleteRow);
    // The dialog accepts only when confirm() succeeds, so result is filled before it closes.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (confirm())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // runChooser can be replaced. By default it opens the real chooser under this dialog's rights
    // module.
    runChooser = [this](const ConditionChooser &c, QString *value, QString *shown) {
        return RunConditionChooser(this, rightsModule(), c, value, shown);
    };
}

// A chooser with a type table opens the type tree and returns its auto code, showing the type
// name. Otherwise a record picker limited by the chooser's where clause returns the key. It shows
// the code when shownColumn is non-empty and equals the table's code column, and the name
// otherwise. Returns false on cancel or no selection and leaves value and shown untouched.
bool RunConditionChooser(QWidget *parent, const QString &rightsModule, const ConditionChooser &c,
                         QString *value, QString *shown)
{
    if (!c.types.table.isEmpty()) {
        TfrmTypeBase tree(c.types.table, c.caption, c.types, true, parent);
        tree.setRightsModule(rightsModule);
        if (tree.exec() != QDialog::Accepted || tree.strReturnTypeNo.isEmpty())
            return false;
        *value = tree.strReturnAutoCode;
        *shown = tree.strReturnTypeName;
        return true;
    }
    TfrmSelect picker(c.table, c.dataNo, c.caption, false, parent);
    picker.strWhereSelect = c.where;
    picker.setRightsModule(rightsModule);
    if (picker.exec() != QDialog::Accepted || !picker.blnSelect)
        return false;
    *value = picker.returnKeyValue;
    *shown = c.shownColumn == c.table.codeColumn && !c.shownColumn.isEmpty()
        ? picker.returnCodeValue
        : picker.returnNameValue;
    return true;
}

// Without a data module nothing is loaded and the combo keeps what it had. On a load error the
// message is shown and m_fields keeps its previous contents, but the combo is still rebuilt from
// it.
void TfrmFilterCondition::IniForm()
{
    FormContext &context = FormContext::current();
    if (!context.dmfm)
        return;
    try {
        m_fields = LoadFilterFields(context.dmfm->PADOConnetion1(), m_module);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
    // Signals are blocked while refilling so chooseField does not fire for each item. It is called
    // once by hand with no field selected, which clears the editors and shows the text page.
    const QSignalBlocker block(m_field);
    m_field->clear();
    for (const FilterField &f : std::as_const(m_fields))
        m_field->addItem(f.cFieldName);
    m_field->setCurrentIndex(-1);
    chooseField(-1);
    showRows();
}

const FilterField *TfrmFilterCondition::currentField() const
{
    const int i = m_field->currentIndex();
    return i >= 0 && i < m_fields.size() ? &m_fields[i] : nullptr;
}

void TfrmFilterCondition::chooseField(int)
{
    m_operator->clear();
    m_list->clear();
    m_text->clear();
    m_chosen->clear();
    m_chosenValue.clear();
    const FilterField *f = currentField();
    if (!f) {
        m_entry->setCurrentIndex(TextEntry);
        return;
    }
    for (const FilterOperator &o : FilterOperators(f->dataType))
        m_operator->addItem(o.caption, o.word);
    // The preselected operator is capped at the last entry. Preselected 3 with two operators gives
    // index 1; with no operators the index is -1 and nothing is selected.
    m_operator->setCurrentIndex(
        std::min(PreselectedOperator(f->dataType), m_operator->count() - 1));
    const Entry entry = entryOf(*f);
    m_entry->setCurrentIndex(entry);
    if (entry == ListEntry) {
        // A blank first item lets a list field start with no value chosen.
        m_list->addItem(QString(), QString());
        for (const auto &[caption, value] : listValues(f->typeValue))
            m_list->addItem(caption, value);
    } else if (entry == DateEntry) {
        const QDate today = QDate::currentDate();
        // Date ranges default to the fifteen days up to today.
        m_from->setDate(today.addDays(-15));
        m_to->setDate(today);
    }
}

void TfrmFilterCondition::choose()
{
    const FilterField *f = currentField();
    const ConditionChooser *c = f ? FindConditionChooser(f->typeValue) : nullptr;
    if (!c)
        return;
    QString value, shown;
    // The value and shown text change only on success; a cancelled chooser keeps the previous
    // choice.
    if (runChooser(*c, &value, &shown)) {
        m_chosenValue = value;
        m_chosen->setText(shown);
    }
}

void TfrmFilterCondition::addRow()
{
    // With no field selected the row still gets operator, joint and text value but empty field
    // names, and CheckFilterRow decides whether that passes.
    const FilterField *f = currentField();
    FilterRow row;
    if (f) {
        row.fieldsName = f->fieldsName;
        row.cFieldName = f->cFieldName;
        row.dataType = f->dataType;
        row.typeValue = f->typeValue;
    }
    row.op = m_operator->currentData().toString();
    row.andOr = m_joint->currentText();
    const Entry entry = f ? entryOf(*f) : TextEntry;
    switch (entry) {
    case TextEntry:
        // cValue1 holds the value used in the condition and cValue the text shown in the grid; for
        // text both are the same trimmed input.
        row.cValue1 = row.cValue = m_text->text().trimmed();
        break;
    case ChooserEntry:
        row.cValue1 = m_chosenValue;
        row.cValue = m_chosen->text();
        break;
    case ListEntry:
        row.cValue1 = m_list->currentData().toString();
        row.cValue = m_list->currentText();
        break;
    case DateEntry:
        row.cValue1 = m_from->date().toString(QStringLiteral("yyyy-MM-dd"));
        row.cValue2 = m_to->date().toString(QStringLiteral("yyyy-MM-dd"));
        // Dates are stored as yyyy-MM-dd in cValue1 and cValue2, and the grid shows them joined by
        // " To ".
        row.cValue = row.cValue1 + QStringLiteral(" To ") + row.cValue2;
        break;
    }
    // CheckFilterRow returns an empty string for a valid row and the reason otherwise. A date
    // problem goes to hint, other problems go to show, and the row is not added.
    const QString why
        = CheckFilterRow(row, entry == ListEntry, entry == DateEntry, m_from->date(), m_to->date());
    if (!why.isEmpty()) {
        if (entry == DateEntry)
            messages.hint(why);
        else
            messages.show(QString(), why);
        return;
    }
    m_rows << row;
    showRows();
}

void TfrmFilterCondition::deleteRow()
{
    // currentRow is -1 when nothing is selected, so nothing is removed then.
    const int r = m_grid->currentRow();
    if (r >= 0 && r < m_rows.size()) {
        m_rows.removeAt(r);
        showRows();
    }
}

void TfrmFilterCondition::clearRows()
{
    m_rows.clear();
    showRows();
}

bool TfrmFilterCondition::confirm()
{
    // OK is refused while a demanded field has no row. Without a data module, result is an empty
    // BuiltCondition and the dialog still accepts.
    const QString why = CheckDemandedFields(m_fields, m_rows);
    if (!why.isEmpty()) {
        messages.hint(why);
        return false;
    }
    FormContext &context = FormContext::current();
    result = context.dmfm ? BuildFilterCondition(context.dmfm->PADOConnetion1().dialect(), m_rows)
                          : BuiltCondition {};
    return true;
}

void TfrmFilterCondition::showRows()
{
    m_grid->setRowCount(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const FilterRow &r = m_rows[i];
        // Shows the operator's caption for the row's data type; if no operator word matches, the
        // stored word is shown as it is.
        QString op = r.op;
        for (const FilterOperator &o : FilterOperators(r.dataType))
            if (o.word == r.op)
                op = o.caption;
        const QStringList cells {r.cFieldName, op, r.cValue, r.andOr};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

// The dialog works on a copy, so its in-place edits reach rows only on acceptance. A caller can
// pass run to drive the dialog; otherwise it runs modally. The rights module comes from the
// enclosing form, if there is one, so choosers follow that form's rights.
bool AskFilterCondition(QWidget *parent, const QString &moduleNo, QList<FilterRow> &rows,
                        BuiltCondition *condition,
                        const std::function<int(TfrmFilterCondition &)> &run)
{
    QList<FilterRow> working = rows; // a cancelled dialog leaves the window's rows alone
    TfrmFilterCondition dialog(moduleNo, working, parent);
    if (auto *form = FormRoot::enclosing(parent))
        dialog.setRightsModule(form->rightsModule());
    const int answer = run ? run(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return false;
    // rows and *condition are written only after acceptance, and condition is dereferenced without
    // a check.
    rows = working;
    *condition = dialog.result;
    return true;
}

} // namespace vorta
