/*
 * Dialogs for managing a module's print templates: a name prompt, a picker of existing templates
 * to start from, and the manager window whose buttons add, design, rename, delete, export, import
 * and restore them. Every database step goes through the reportstore functions. After a change,
 * the manager calls reload, which refills the table and keeps the selected ReportNo. Prompts,
 * pickers and the designer run behind the public std::function members set in the constructor, so
 * the button methods call those hooks rather than opening dialogs themselves. Each table cell
 * carries its row's ReportNo and shipped flag as item data, which is how the selection is read
 * back.
 */
#include "reports/ui/TfrmReportDesign.h"

#include "core/rights.h"
#include "platform/connection.h"
#include "platform/dberror.h"
#include "reports/reportstore.h"
#include "reports/ui/reportdesigner.h"
#include "shell/template.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vorta {

using namespace reports;

// The edit starts with the given name, so a rename opens on the current one.
TfrmRepNameInPut::TfrmRepNameInPut(const QString &caption, const QString &name, QWidget *parent)
    : QDialog(parent)
    , m_edit(new QLineEdit(name, this))
{
    setWindowTitle(caption);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Name"), this));
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(360, 120);
}

QString TfrmRepNameInPut::name() const
{
    return m_edit->text();
}

// Every cell, not only the first, carries the ReportNo under Qt::UserRole and the shipped flag
// under UserRole+1. The yes/no texts are passed in because the two tables caption the flag
// differently.
static void fillTemplates(QTableWidget *table, Connection &book, const QString &moduleNo,
                          const QString &yes, const QString &no)
{
    const QList<TemplateRow> rows = ListTemplates(book, moduleNo);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells {QString::number(rows[r].reportNo), rows[r].reportName,
                                 rows[r].isDefault ? yes : no};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Read-only cells leave double-click free for the dialogs' own actions instead of
            // starting an edit.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setData(Qt::UserRole, rows[r].reportNo);
            item->setData(Qt::UserRole + 1, rows[r].isDefault);
            table->setItem(r, c, item);
        }
    }
}

// Three columns: number, name and shipped flag. The name column takes the spare width, and whole
// single rows are selected, so currentRow names one template.
static QTableWidget *templateTable(QWidget *parent, const QString &defaultTitle)
{
    auto *table = new QTableWidget(0, 3, parent);
    table->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Name"), defaultTitle});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    return table;
}

TfrmReptModel::TfrmReptModel(Connection &book, const QString &moduleNo, QWidget *parent)
    : QDialog(parent)
    , m_table(templateTable(this, QStringLiteral("系统默认")))
{
    setWindowTitle(QStringLiteral("选择模板"));
    fillTemplates(m_table, book, moduleNo, QStringLiteral("是"), QStringLiteral("否"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Cancel is relabelled "Blank": rejecting the picker yields 0 through chooseModel, which add()
    // takes as "start from a blank template".
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Blank"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking a row accepts the picker with that row current.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(480, 320);
}

int TfrmReptModel::chosenReportNo() const
{
    const int row = m_table->currentRow();
    // Returns 0 when nothing is selected, the same value a Blank answer gives.
    return row < 0 ? 0 : m_table->item(row, 0)->data(Qt::UserRole).toInt();
}

TfrmReportDesign::TfrmReportDesign(Connection &book, const Session &session,
                                   const QString &moduleNo, const ReportData &data, QWidget *parent)
    : QDialog(parent)
    , messages(MessageSink::boxes(this))
    , m_book(book)
    , m_moduleNo(moduleNo)
    , m_data(data)
    , m_canDesign(CanDesignReports(book, session))
    , m_table(templateTable(this, QStringLiteral("System default")))
{
    setWindowTitle(QStringLiteral("Design"));
    askName = [this](const QString &caption, const QString &initial) {
        TfrmRepNameInPut dialog(caption, initial, this);
        // Cancel is a null text; OK on an empty box an empty one.
        return dialog.exec() == QDialog::Accepted ? dialog.name() + QStringLiteral("") : QString();
    };
    // Rejecting returns 0, never -1, so the dialog path always goes on to create a template; only
    // a replaced hook can stop add() with -1.
    chooseModel = [this] {
        TfrmReptModel dialog(m_book, m_moduleNo, this);
        return dialog.exec() == QDialog::Accepted ? dialog.chosenReportNo() : 0;
    };
    // For an export the template's name is suggested; an import always starts without a
    // suggestion.
    chooseFile = [this](bool save, const QString &suggested) {
        const QString filter = QStringLiteral("Print report(*.frf)");
        return save
            ? QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested, filter)
            : QFileDialog::getOpenFileName(this, QStringLiteral("Import"), QString(), filter);
    };
    runDesigner = [](ReportDesigner &designer) {
        designer.exec();
    };

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Module:") + moduleNo, this));
    auto *row = new QHBoxLayout;
    row->addWidget(m_table, 1);
    auto *buttons = new QVBoxLayout;
    // Each button's object name is its caption. A button that needs the right is disabled for
    // operators without it, and the slot methods still check allowed() themselves.
    const auto button = [&](const QString &caption, auto fn, bool needsRight) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setEnabled(!needsRight || m_canDesign);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
    };
    button(QStringLiteral("Add"), &TfrmReportDesign::add, true);
    button(QStringLiteral("Modify"), &TfrmReportDesign::modify, true);
    button(QStringLiteral("Rename"), &TfrmReportDesign::rename, true);
    button(QStringLiteral("Delete"), &TfrmReportDesign::remove, true);
    // Export needs no right: any operator of the window may write a template out.
    button(QStringLiteral("Export"), &TfrmReportDesign::exportTemplate, false);
    button(QStringLiteral("Import"), &TfrmReportDesign::importTemplate, true);
    button(QStringLiteral("Restore Default"), &TfrmReportDesign::restoreDefaults, true);
    buttons->addStretch();
    button(QStringLiteral("Exit"), &QDialog::accept, false);
    row->addLayout(buttons);
    layout->addLayout(row);
    // Double-click designs only for holders of the right; others get nothing, not the refusal
    // hint.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_canDesign)
            modify();
    });
    resize(620, 400);
    // The first fill also selects the first row.
    reload();
}

void TfrmReportDesign::reload()
{
    // The selected ReportNo is read before fillTemplates rebuilds the rows, because the rebuild
    // replaces the old items.
    const int keep = currentReportNo();
    fillTemplates(m_table, m_book, m_moduleNo, QStringLiteral("Yes"), QStringLiteral("No"));
    for (int r = 0; r < m_table->rowCount(); ++r)
        if (m_table->item(r, 0)->data(Qt::UserRole).toInt() == keep)
            m_table->selectRow(r);
    // Falls back to the first row when the kept template is gone, for instance after a delete; an
    // empty table is left with nothing selected.
    if (m_table->currentRow() < 0 && m_table->rowCount() > 0)
        m_table->selectRow(0);
}

void TfrmReportDesign::selectRow(int row)
{
    m_table->selectRow(row);
}

int TfrmReportDesign::currentReportNo() const
{
    const int row = m_table->currentRow();
    // 0 stands for "no template" in every caller here.
    return row < 0 || !m_table->item(row, 0) ? 0
                                             : m_table->item(row, 0)->data(Qt::UserRole).toInt();
}

bool TfrmReportDesign::currentIsDefault() const
{
    const int row = m_table->currentRow();
    // Reads the flag fillTemplates stored under UserRole+1 of the row's first cell.
    return row >= 0 && m_table->item(row, 0)->data(Qt::UserRole + 1).toBool();
}

bool TfrmReportDesign::allowed()
{
    if (m_canDesign)
        return true;
    // Every action except export and exit asks here first; the hint is the only answer an operator
    // without the right gets.
    messages.hint(QString::fromLatin1(NotAuthorizedMessage));
    return false;
}

void TfrmReportDesign::design(int reportNo, const QString &name, const QByteArray &bytes)
{
    ReportTemplate report;
    // The bytes are parsed before the designer opens, so an unreadable template is reported and
    // never handed to it.
    try {
        report = ParseTemplate(bytes);
    } catch (const TemplateError &e) {
        messages.error(QStringLiteral("The template \"%1\" cannot be read: %2")
                           .arg(name, QString::fromUtf8(e.what())));
        return;
    }
    ReportDesigner designer(report, m_data, name, this);
    // The designer calls save with its new bytes. Row number and name are fixed here, so saving
    // never renames the template. The callback returns false when the row is gone or the database
    // refuses, and true after the table is reloaded.
    designer.save = [this, reportNo, name](const QByteArray &designed) {
        try {
            if (!SaveTemplate(m_book, reportNo, name, designed)) {
                messages.error(QStringLiteral("The template is no longer there: another "
                                              "workstation deleted it. Export it to keep "
                                              "your work."));
                return false;
            }
        } catch (const DbError &e) {
            messages.error(e.message());
            return false;
        }
        reload();
        return true;
    };
    // Goes through the hook so the designer's modal run can be replaced.
    runDesigner(designer);
}

void TfrmReportDesign::add()
{
    if (!allowed())
        return;
    // A null answer means Cancel and stops quietly; an empty or blank answer gets a hint instead.
    const QString answer = askName(QStringLiteral("Input"), QString());
    if (answer.isNull())
        return;
    const QString name = answer.trimmed();
    if (name.isEmpty()) {
        messages.hint(QStringLiteral("The name can not be empty!"));
        return;
    }
    // -1 stops, 0 means a blank template, and any larger value is a ReportNo whose stored bytes
    // are copied.
    const int model = chooseModel();
    if (model < 0)
        return;
    // Without a model the new template starts blank, and is a row of its own either way:
    // saving never lands on whatever row happens to be selected.
    const QByteArray bytes
        = model > 0 ? LoadTemplate(m_book, model) : SerializeTemplate(BlankTemplate(name));
    int reportNo = 0;
    try {
        // The new ReportNo is kept so that the designer's save lands on this row and no other.
        reportNo = AddTemplate(m_book, m_moduleNo, name, bytes);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    // Reloading first puts the new row in the table before the designer opens.
    reload();
    design(reportNo, name, bytes);
}

void TfrmReportDesign::modify()
{
    if (!allowed() || currentReportNo() == 0)
        return;
    const int no = currentReportNo();
    // Column 1 holds the name; the bytes come fresh from the book, not from the table.
    design(no, m_table->item(m_table->currentRow(), 1)->text(), LoadTemplate(m_book, no));
}

void TfrmReportDesign::rename()
{
    if (!allowed() || currentReportNo() == 0)
        return;
    // A shipped row is refused from the table's flag before any name is asked; RenameTemplate
    // checks the flag again in the database.
    if (currentIsDefault()) {
        messages.show(QStringLiteral("提示"), QString::fromLatin1(RenameDefaultMessage));
        return;
    }
    const QString name
        = askName(QStringLiteral("Rename"), m_table->item(m_table->currentRow(), 1)->text());
    const QString refused = RenameTemplate(m_book, currentReportNo(), name);
    if (!refused.isEmpty())
        messages.show(QStringLiteral("提示"), refused);
    // Reloads whether or not the rename went through, so a row another workstation removed drops
    // out of the list.
    reload();
}

void TfrmReportDesign::remove()
{
    if (!allowed() || currentReportNo() == 0)
        return;
    if (currentIsDefault()) {
        messages.show(QStringLiteral("提示"), QString::fromLatin1(DeleteDefaultMessage));
        return;
    }
    // Only a confirmed delete reaches the book.
    if (!messages.ask(QStringLiteral("Are you sure to delete this model? ")))
        return;
    const QString refused = DeleteTemplate(m_book, currentReportNo());
    if (!refused.isEmpty())
        messages.show(QStringLiteral("提示"), refused);
    reload();
}

void TfrmReportDesign::exportTemplate()
{
    // Open to every operator, but it needs a selected template.
    if (currentReportNo() == 0)
        return;
    const QString chosen = chooseFile(true, m_table->item(m_table->currentRow(), 1)->text());
    if (chosen.isEmpty())
        return;
    const QString path = TemplateExportPath(chosen);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes = LoadTemplate(m_book, currentReportNo());
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        messages.error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return;
    }
    messages.hint(QStringLiteral("Export succeed!"));
}

void TfrmReportDesign::importTemplate()
{
    if (!allowed())
        return;
    const QString path = chooseFile(false, QString());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        messages.error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return;
    }
    // One byte beyond the limit is read, so a file larger than MaxTemplateBytes reaches
    // ParseTemplate still over the limit and is refused.
    const QByteArray bytes = file.read(MaxTemplateBytes + 1);
    try {
        ParseTemplate(bytes); // a broken or foreign file never reaches the book
    } catch (const TemplateError &e) {
        messages.error(QStringLiteral("%1 is not a print template of this system: %2")
                           .arg(path, QString::fromUtf8(e.what())));
        return;
    }
    try {
        // AddTemplate inserts a new row each time, so importing the same file twice gives two rows
        // with the same name.
        AddTemplate(m_book, m_moduleNo, TemplateNameFromFile(path), bytes);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    reload();
}

void TfrmReportDesign::restoreDefaults()
{
    if (!allowed())
        return;
    if (!messages.ask(QStringLiteral("Put the shipped templates of this window back as they were "
                                     "shipped?")))
        return;
    int n = 0;
    try {
        // Only this window's module is restored, in Restore mode, so changed shipped templates get
        // their shipped bytes back.
        n = RestoreShippedTemplates(m_book, ShippedTemplates(), m_moduleNo);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    reload();
    // n counts every shipped template of this module that was written; 0 means the module ships
    // none.
    messages.hint(n ? QStringLiteral("%1 shipped template(s) restored.").arg(n)
                    : QStringLiteral("This window has no shipped templates."));
}

} // namespace vorta
