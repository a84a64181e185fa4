/*
 * Builds a tabbed edit dialog from a list of field definitions and moves one master-table row
 * between the database and its widgets. The constructor makes one widget per field through
 * makeField, which files it in m_widgets under its lower-case column. values() reads those widgets
 * into a column-to-value map and setValues() writes one back. setMode has to run before the dialog
 * is used: it loads or starts the row, keeps the loaded values as the baseline for dirty() and
 * turns editing on or off. save() runs the replaceable check and saver hooks, then either closes
 * the dialog or starts the next row for "Go on adding".
 */
#include "forms/recordedit.h"

#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "forms/typetree.h"
#include "platform/numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorta {

using forms::book;

TfrmRecordEdit::TfrmRecordEdit(const MasterTable &table, const QList<EditField> &fields,
                               const QString &caption, QWidget *parent)
    : TfrmRootSet(table.moduleNo, parent)
    , m_table(table)
    , m_fields(fields)
    , m_pages(new QTabWidget(this))
    , m_goOn(new QCheckBox(QStringLiteral("Go on adding"), this))
    , m_save(new QPushButton(QStringLiteral("Save [F5]"), this))
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    // Each field lands on the tab its page names, and the tab is made on first use, so tabs appear
    // in the order of the first field that names them.
    for (const EditField &def : m_fields) {
        QWidget *host = page(def.page);
        auto *form = static_cast<QFormLayout *>(host->layout());
        QWidget *w = makeField(def, host);
        w->setObjectName(def.column);
        if (!def.hint.isEmpty())
            w->setToolTip(def.hint);
        // A Flag carries its caption on the check box itself, so its row gets no label.
        if (def.kind == EditField::Flag)
            form->addRow(QString(), w);
        else
            form->addRow(def.label, w);
    }
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_goOn);
    bar->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel [Esc]"), this);
    // With autoDefault off, pressing Enter in a field presses neither button.
    m_save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    bar->addWidget(m_save);
    bar->addWidget(cancel);
    layout->addLayout(bar);
    connect(m_save, &QPushButton::clicked, this, &TfrmRecordEdit::save);
    connect(cancel, &QPushButton::clicked, this, &TfrmRecordEdit::reject);
    // F5 checks the button's state, so in view mode, where Save is disabled, the key cannot save
    // either.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_save->isEnabled())
            save();
    });
    // The default check looks the name up by the exact spelling of nameColumn, because values()
    // keys the map by each field's column; a field spelt differently reads as empty and is
    // refused.
    check = [this](const QVariantMap &v) {
        return v.value(m_table.nameColumn).toString().trimmed().isEmpty()
            ? QStringLiteral("The name can not be empty!")
            : QString();
    };
    // Without a session or a database context, the default saver reports a failure and touches no
    // table.
    saver = [this](const QVariantMap &v, const QString &key) {
        const Session *session = FormContext::current().session;
        if (!session || !FormContext::current().dmfm)
            return SaveResult {false, {}, {}, QStringLiteral("Nobody is logged in.")};
        return SaveMasterRow(book(), *session, m_table, v, key);
    };
    resize(560, 420);
}

QWidget *TfrmRecordEdit::page(const QString &nameIn)
{
    // Tabs are matched by their shown text, so every field with an empty page shares the "Basic
    // Info" tab.
    const QString name = nameIn.isEmpty() ? QStringLiteral("Basic Info") : nameIn;
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->tabText(i) == name)
            return m_pages->widget(i);
    auto *w = new QWidget(m_pages);
    // The form layout is parented to the page so the constructor can take it back through
    // host->layout().
    new QFormLayout(w);
    m_pages->addTab(w, name);
    return w;
}

QWidget *TfrmRecordEdit::makeField(const EditField &def, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (def.kind) {
    case EditField::Text:
        w = new QLineEdit(parent);
        break;
    case EditField::Number: {
        auto *e = new QLineEdit(parent);
        auto *v = new QDoubleValidator(e);
        // The C locale makes the validator accept '.' as the decimal point whatever the system
        // locale is.
        v->setLocale(QLocale::c());
        e->setValidator(v);
        w = e;
        break;
    }
    case EditField::Flag:
        w = new QCheckBox(def.label, parent);
        break;
    case EditField::Memo:
        w = new QPlainTextEdit(parent);
        break;
    case EditField::Lookup: {
        auto *combo = new QComboBox(parent);
        // The leading item carries a null value: it lets the field be cleared, and setValues falls
        // back to it.
        combo->addItem(QString(), QVariant());
        // Choices load only when a database context exists; the query's first column becomes the
        // item data (the key) and its second the shown text.
        if (FormContext::current().dmfm) {
            Query q = book().exec(def.lookupSql);
            while (q.next())
                combo->addItem(q.value(1).toString(), q.value(0).toString());
        }
        w = combo;
        break;
    }
    case EditField::Type: {
        // The name shows; the key travels in the edit's property.
        auto *box = new QWidget(parent);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLineEdit(box);
        name->setReadOnly(true);
        // setValues finds the name edit by this object name.
        name->setObjectName(QStringLiteral("typeName"));
        auto *choose = new QToolButton(box);
        choose->setText(QStringLiteral("......."));
        row->addWidget(name, 1);
        row->addWidget(choose);
        // def is captured by value, so the lambda keeps its own copy after the constructor's loop
        // moves on.
        connect(choose, &QToolButton::clicked, this, [this, def] { chooseType(def); });
        w = box;
        break;
    }
    }
    // field(), values() and setValues() all look widgets up by the lower-cased column, so two
    // columns that differ only in case share one entry, and the later widget wins.
    m_widgets.insert(def.column.toLower(), w);
    return w;
}

void TfrmRecordEdit::chooseType(const EditField &def)
{
    // In view mode (3), or when the table has no category list, the chooser does not open.
    if (m_intEdit == 3 || m_table.typeTable.isEmpty())
        return;
    TfrmTypeBase chooser(m_table.moduleNo, def.label, TypeTableOf(m_table), true, this);
    chooser.setRightsModule(rightsModule());
    // The value goes in through values() and setValues() so the other fields keep what was typed;
    // the name is stored first so setValues can show it.
    if (chooser.exec() == QDialog::Accepted && !chooser.strReturnTypeNo.isEmpty()) {
        QVariantMap v = values();
        v.insert(def.column, chooser.strReturnTypeNo);
        m_typeName.insert(def.column, chooser.strReturnTypeName);
        setValues(v);
    }
}

void TfrmRecordEdit::setMode(int intEdit, const QString &key, const QString &typeNo,
                             const QString &typeName)
{
    m_intEdit = intEdit;
    // In add mode the key is dropped, so the later save gets an empty key and adds a row.
    m_key = intEdit == 1 ? QString() : key;
    m_typeName.clear();
    QVariantMap row;
    // The row is read by its key, and only the fields whose column is in the result are filled;
    // when no row matches, the map stays empty and every widget is cleared.
    if (m_intEdit != 1 && FormContext::current().dmfm) {
        Query q = book().exec(
            QStringLiteral("SELECT * FROM %1 WHERE %2=:k").arg(m_table.table, m_table.keyColumn),
            {{QStringLiteral("k"), key}});
        if (q.next()) {
            const QSqlRecord r = q.record();
            for (const EditField &f : m_fields) {
                const int i = r.indexOf(f.column);
                if (i >= 0)
                    row.insert(f.column, q.value(i));
            }
        }
    }
    for (const EditField &f : m_fields) {
        if (f.kind != EditField::Type)
            continue;
        // A new row takes the category handed in, with an empty typeNo meaning no category; an
        // existing row looks its category's name up by the loaded key.
        if (m_intEdit == 1) {
            row.insert(f.column, typeNo.isEmpty() ? QVariant() : QVariant(typeNo));
            m_typeName.insert(f.column, typeName);
        } else if (!m_table.typeTable.isEmpty() && FormContext::current().dmfm) {
            m_typeName.insert(
                f.column,
                book()
                    .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=:k")
                                .arg(m_table.typeName, m_table.typeTable, m_table.typeKey),
                            {{QStringLiteral("k"), row.value(f.column)}})
                    .toString());
        }
    }
    // newRowDefaults runs only here; rows started by "Go on adding" get prepareNext instead.
    if (m_intEdit == 1 && newRowDefaults)
        newRowDefaults(row);
    setValues(row);
    // The baseline is read back from the widgets rather than taken from row, so dirty() compares
    // values in the same form values() gives, for example a lookup key missing from the choices
    // reads back as null.
    m_loaded = values();
    if (loadExtra)
        loadExtra(m_key);
    // View mode (3) disables the save, every field widget and "Go on adding".
    const bool editable = m_intEdit != 3;
    m_save->setEnabled(editable);
    for (QWidget *w : std::as_const(m_widgets))
        w->setEnabled(editable);
    m_goOn->setEnabled(editable);
    m_pages->setCurrentIndex(0);
    // Focus goes to the code field only when the table's code column has a widget.
    if (QWidget *code = field(m_table.codeColumn))
        code->setFocus();
}

QVariantMap TfrmRecordEdit::values() const
{
    QVariantMap v;
    // Fields map one to one onto the returned keys, spelt as in their definitions; empty text
    // becomes null.
    for (const EditField &f : m_fields) {
        QWidget *w = m_widgets.value(f.column.toLower());
        switch (f.kind) {
        case EditField::Text: {
            const QString t = static_cast<QLineEdit *>(w)->text();
            v.insert(f.column, t.isEmpty() ? QVariant() : QVariant(t));
            break;
        }
        case EditField::Number: {
            const QString t = static_cast<QLineEdit *>(w)->text().trimmed();
            // What is not a number within the bound goes on as typed, for the save to refuse
            // by its column.
            const std::optional<double> d = ParseBoundedNumber(t);
            // For example "" gives null, "12.5" gives the double 12.5, and "abc" goes on as the
            // string "abc".
            v.insert(f.column, t.isEmpty() ? QVariant() : d ? QVariant(*d) : QVariant(t));
            break;
        }
        case EditField::Flag:
            // Flags are stored as 1 or 0.
            v.insert(f.column, static_cast<QCheckBox *>(w)->isChecked() ? 1 : 0);
            break;
        case EditField::Memo: {
            const QString t = static_cast<QPlainTextEdit *>(w)->toPlainText();
            v.insert(f.column, t.isEmpty() ? QVariant() : QVariant(t));
            break;
        }
        case EditField::Lookup:
            // The leading empty choice gives a null value.
            v.insert(f.column, static_cast<QComboBox *>(w)->currentData());
            break;
        case EditField::Type:
            // A Type field's value is the key kept in the box's typeKey property, not the shown
            // name.
            v.insert(f.column, w->property("typeKey"));
            break;
        }
    }
    return v;
}

void TfrmRecordEdit::setValues(const QVariantMap &v)
{
    // Keys match case-insensitively, so a row from a query that spells a column in another case
    // still lands; when several keys match, the first in the map's order wins.
    const auto value = [&v](const QString &column) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    for (const EditField &f : m_fields) {
        QWidget *w = m_widgets.value(f.column.toLower());
        const QVariant x = value(f.column);
        switch (f.kind) {
        case EditField::Text:
            static_cast<QLineEdit *>(w)->setText(x.toString());
            break;
        case EditField::Number:
            // At 15 significant digits 0.1 shows as "0.1" and 1234567.5 as "1234567.5"; null shows
            // as empty.
            static_cast<QLineEdit *>(w)->setText(
                x.isNull() ? QString() : QString::number(x.toDouble(), 'g', 15));
            break;
        case EditField::Flag:
            static_cast<QCheckBox *>(w)->setChecked(x.toInt() != 0);
            break;
        case EditField::Memo:
            static_cast<QPlainTextEdit *>(w)->setPlainText(x.toString());
            break;
        case EditField::Lookup: {
            auto *combo = static_cast<QComboBox *>(w);
            // A key not among the choices makes findData return -1, which the clamp turns into the
            // empty first item.
            const int i = x.isNull() ? 0 : combo->findData(x.toString());
            combo->setCurrentIndex(std::max(0, i));
            break;
        }
        case EditField::Type:
            w->setProperty("typeKey", x);
            // The shown name comes from m_typeName and is cleared when the key is null.
            w->findChild<QLineEdit *>(QStringLiteral("typeName"))
                ->setText(x.isNull() ? QString() : m_typeName.value(f.column).toString());
            break;
        }
    }
}

bool TfrmRecordEdit::dirty() const
{
    // View mode is never dirty; in the other modes any difference between the whole maps counts.
    return m_intEdit != 3 && values() != m_loaded;
}

bool TfrmRecordEdit::save()
{
    // View mode refuses without any message.
    if (m_intEdit == 3)
        return false;
    const QVariantMap v = values();
    // An unset check lets every row through to the saver.
    const QString problem = check ? check(v) : QString();
    if (!problem.isEmpty()) {
        messages.hint(problem);
        return false;
    }
    // The key is empty in add mode, and the saver hands back the key of the row it wrote.
    const SaveResult r = saver(v, m_key);
    if (!r.ok) {
        messages.error(r.message);
        // After a refusal the focus returns to the code field so it can be corrected.
        if (QWidget *code = field(m_table.codeColumn))
            code->setFocus();
        return false;
    }
    messages.hint(QString::fromLatin1(SavedMessage));
    // The signal goes out before the dialog closes or resets.
    emit saved(r.key);
    if (!m_goOn->isChecked()) {
        // The baseline is refreshed before accept, so a later dirty() sees nothing unsaved.
        m_loaded = values();
        accept();
        return true;
    }
    // The next row starts as a copy of this one; its code must be new.
    QVariantMap next = NextRowFrom(v, m_table);
    next.remove(m_table.codeColumn);
    if (prepareNext)
        prepareNext(next);
    // The dialog switches to add mode with no key, so the next save inserts a new row.
    m_intEdit = 1;
    m_key.clear();
    setValues(next);
    // The next row becomes the baseline, so leaving it untouched and pressing Esc closes without a
    // question.
    m_loaded = values();
    // An empty key tells loadExtra to clear what it keeps beside the row.
    if (loadExtra)
        loadExtra(QString());
    if (QWidget *code = field(m_table.codeColumn))
        code->setFocus();
    return true;
}

void TfrmRecordEdit::reject()
{
    // The question appears only when something changed; answering no keeps the dialog open.
    if (dirty()
        && !messages.ask(QStringLiteral("The data haven't been saved .,are you sure to exit?")))
        return;
    TfrmRootSet::reject();
}

} // namespace vorta
