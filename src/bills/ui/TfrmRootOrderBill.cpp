/*
 * The bill window for kinds whose lines are goods: it adds a barcode panel above the lines grid, a
 * "Lines" menu on the toolbar, a unit chooser for the Unit column, goods look-up when a goods cell
 * is typed, and Del to remove a line. Each command commits the grid's edit, asks the operator
 * through a replaceable function member (pickGoods, askText, chooseImportFile, confirmImport),
 * hands the answer to the BillDocument, then shows its message or refreshes. The refresh override
 * shows menu entries by which columns the lines carry.
 */
#include "bills/ui/TfrmRootOrderBill.h"

#include "core/dmfm.h"
#include "core/rights.h"
#include "core/session.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "forms/messagesink.h"
#include "forms/picker.h"
#include "masterdata/goods.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorta {

namespace {

// The connection of the current form context's data module, used to read goods, plan imports and
// check rights.
Connection &book()
{
    return FormContext::current().dmfm->PADOConnetion1();
}

// The unit of a line is chosen from the units its goods has.
class UnitDelegate : public QStyledItemDelegate
{
public:
    // Holds the lines by reference and reads them each time an editor opens, so the units offered
    // are those of the row's goods at that moment.
    UnitDelegate(const DataSet &lines, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_lines(lines)
    { }

    // Entries come from BaseUnit, SmallUnit and BigUnit of the edited row, in that order, skipping
    // absent columns, blank units and repeats: base "PCS", small "PCS", big "BOX" gives two
    // entries, PCS and BOX.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        for (const char *column : {"BaseUnit", "SmallUnit", "BigUnit"}) {
            if (!m_lines.hasField(QLatin1String(column)))
                continue;
            const QString unit
                = m_lines.value(index.row(), QLatin1String(column)).toString().trimmed();
            if (!unit.isEmpty() && box->findText(unit) < 0)
                box->addItem(unit);
        }
        return box;
    }
    // A cell value that is not among the entries (findText gives -1) falls back to the first entry
    // instead of an empty box.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        box->setCurrentIndex(std::max(0, box->findText(index.data(Qt::EditRole).toString())));
    }
    // The text is written back only when an entry is selected, so goods without any unit leave the
    // cell as it was.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText());
    }

private:
    const DataSet &m_lines;
};

} // namespace

// The scan panel starts hidden and goes into the window's layout just above the lines grid, but
// only when that layout is a QVBoxLayout.
TfrmRootOrderBill::TfrmRootOrderBill(const BillKind &kind, QWidget *parent)
    : TfrmRootOrder(kind, parent)
    , m_scanPanel(new QWidget(this))
    , m_barCode(new QLineEdit(m_scanPanel))
    , m_quantity(new QLineEdit(m_scanPanel))
{
    auto *row = new QHBoxLayout(m_scanPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Barcode:"), m_scanPanel));
    m_barCode->setObjectName(QStringLiteral("edtBarCode"));
    m_barCode->setProperty(EnterKeyHandled, true);
    row->addWidget(m_barCode, 1);
    row->addWidget(new QLabel(QStringLiteral("Qty:"), m_scanPanel));
    m_quantity->setObjectName(QStringLiteral("edtQty"));
    // The quantity stays at whatever the operator leaves it and is passed as text with every scan.
    m_quantity->setText(QStringLiteral("1"));
    m_quantity->setMaximumWidth(80);
    row->addWidget(m_quantity);
    row->addStretch();
    m_scanPanel->hide();
    if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout()))
        layout->insertWidget(layout->indexOf(grid()), m_scanPanel);
    connect(m_barCode, &QLineEdit::returnPressed, this, &TfrmRootOrderBill::scan);

    // The lines' own commands, under one button of the toolbar.
    auto *menu = new QMenu(this);
    // F7 toggles the panel; the action is also added to the window itself so the shortcut works
    // while the menu is closed, and only while focus is inside this window.
    m_barCodeAction = menu->addAction(QStringLiteral("Bar Code"));
    m_barCodeAction->setCheckable(true);
    m_barCodeAction->setShortcut(QKeySequence(QStringLiteral("F7")));
    m_barCodeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_barCodeAction);
    connect(m_barCodeAction, &QAction::toggled, this, &TfrmRootOrderBill::showBarCodePanel);
    m_searchAction
        = menu->addAction(QStringLiteral("Search Goods"), this, &TfrmRootOrderBill::searchGoods);
    m_discountAction
        = menu->addAction(QStringLiteral("Discount"), this, &TfrmRootOrderBill::wholeDiscount);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Import"), this, &TfrmRootOrderBill::importSheet);
    menu->addAction(QStringLiteral("Import check"), this, &TfrmRootOrderBill::importScanFile);
    auto *linesButton = new QToolButton(toolBar());
    linesButton->setObjectName(QStringLiteral("linesButton"));
    linesButton->setText(QStringLiteral("Lines"));
    linesButton->setMenu(menu);
    linesButton->setPopupMode(QToolButton::InstantPopup);
    // The Lines button sits just before the base toolbar's bCopy action.
    toolBar()->insertWidget(action(QStringLiteral("bCopy")), linesButton);

    // Lets eventFilter see the grid's key presses, for Del.
    grid()->installEventFilter(this);
    // Default goods picker: a selection dialog filtered by the typed text; its chosen keys, or an
    // empty list when cancelled or nothing was selected.
    pickGoods = [this](const QString &typed) {
        TfrmSelect picker(GoodsTable(), QStringLiteral("SQLGoodsSelect"),
                          QStringLiteral("Choose Goods"), true, this);
        picker.setRightsModule(rightsModule());
        picker.setFilter(typed, typed);
        return picker.exec() == QDialog::Accepted && picker.blnSelect ? picker.returnKeys
                                                                      : QStringList();
    };
    // Answers a null string when cancelled but a non-null empty string when accepted blank, so
    // callers can tell the two apart with isNull.
    askText = [this](const QString &title, const QString &label) {
        bool ok = false;
        const QString answer
            = QInputDialog::getText(this, title, label, QLineEdit::Normal, {}, &ok);
        return ok ? (answer.isNull() ? QStringLiteral("") : answer) : QString();
    };
    chooseImportFile = [this](const QString &filter) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Import"), {}, filter);
    };
    confirmImport = [this](const ImportPlan &plan, const QStringList &createCodes) {
        return confirmInDialog(plan, createCodes);
    };
}

// Menu entries follow the lines' columns: Search only with GoodsCode, Discount only with Discount
// and enabled only while editing.
void TfrmRootOrderBill::refresh()
{
    TfrmRootOrder::refresh();
    const DataSet &lines = bill().dtsDetail;
    m_searchAction->setVisible(lines.hasField(QStringLiteral("GoodsCode")));
    m_discountAction->setVisible(lines.hasField(QStringLiteral("Discount")));
    m_discountAction->setEnabled(editing());
    // The unit delegate is set once, on the first refresh whose lines have a Unit column, at that
    // column's index then.
    if (!m_unitDelegateSet && lines.hasField(QStringLiteral("Unit"))) {
        grid()->setItemDelegateForColumn(lines.fieldIndex(QStringLiteral("Unit")),
                                         new UnitDelegate(lines, grid()));
        m_unitDelegateSet = true;
    }
}

// Deferred to the event loop because the grid moves its current cell after an edit by itself and
// would otherwise override this move.
void TfrmRootOrderBill::moveTo(int row, const QString &column)
{
    // After the grid has finished with the cell just typed (it moves on by itself).
    QTimer::singleShot(0, this, [this, row, column] {
        const int c = bill().dtsDetail.fieldIndex(column);
        if (c >= 0 && row < bill().dtsDetail.rowCount())
            grid()->setCurrentIndex(grid()->dataModel()->index(row, c));
    });
}

// Only GoodsCode or GoodsName cells typed while editing are handled here; every other edit goes to
// the base.
bool TfrmRootOrderBill::lineEdited(int row, const QString &column, const QVariant &value)
{
    const bool goodsColumn = column.compare(QStringLiteral("GoodsCode"), Qt::CaseInsensitive) == 0
        || column.compare(QStringLiteral("GoodsName"), Qt::CaseInsensitive) == 0;
    if (!goodsColumn || !editing())
        return TfrmRootOrder::lineEdited(row, column, value);
    const QString typed = value.toString().trimmed();
    // The document first tries the text as a goods on its own; only when that fails, or nothing
    // was typed, does the picker open.
    if (!typed.isEmpty() && bill().enterGoodsText(row, typed)) {
        moveTo(row, QStringLiteral("Quantity"));
        return true;
    }
    const QStringList keys = [&] {
        const FocusReturn back;
        return pickGoods ? pickGoods(typed) : QStringList();
    }();
    // Nothing typed and nothing picked is a plain refusal; typed text with no goods also tells
    // lineTaken, which stops a save in progress.
    if (keys.isEmpty()) {
        if (!typed.isEmpty())
            lineTaken(false); // typed, and no goods for it: a save in progress waits
        return false;
    }
    // Focus goes to Quantity on the last line filled by the picked goods.
    moveTo(chooseGoods(row, keys), QStringLiteral("Quantity"));
    return true;
}

int TfrmRootOrderBill::chooseGoods(int row, const QStringList &keys)
{
    DataSet &lines = bill().dtsDetail;
    // All picked goods are read in one call; a key missing from the answer fills its line from an
    // empty map.
    const QHash<QString, QVariantMap> goods = ReadGoodsList(book(), keys);
    int r = row;
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            // Each further goods takes the next line when it is empty, else a new one at the
            // end: lines already entered are never written over.
            const bool nextIsEmpty = r + 1 < lines.rowCount()
                && lines.value(r + 1, QStringLiteral("GoodsNo")).toString().trimmed().isEmpty();
            r = nextIsEmpty ? r + 1 : bill().appendLine();
        }
        bill().fillLineFromGoods(r, goods.value(keys[i]));
    }
    const int last = r;
    if (last == lines.rowCount() - 1)
        bill().appendLine();
    return last;
}

// Called by the action's toggle and directly; setting the check re-enters once with the same
// value, and the isChecked test then stops the loop.
void TfrmRootOrderBill::showBarCodePanel(bool on)
{
    m_scanPanel->setVisible(on);
    if (m_barCodeAction->isChecked() != on)
        m_barCodeAction->setChecked(on);
    if (on)
        m_barCode->setFocus();
}

// Commits the cell being typed first so the scan works on the lines as shown; the document answers
// an empty text on success and the row it changed.
void TfrmRootOrderBill::scan()
{
    grid()->commitEdit();
    int row = -1;
    const QString why = bill().scanBarCode(m_barCode->text(), m_quantity->text(), &row);
    if (!why.isEmpty()) {
        messages.show(QStringLiteral("Hint"), why);
        m_barCode->selectAll();
        m_barCode->setFocus();
        return;
    }
    const int c = bill().dtsDetail.fieldIndex(QStringLiteral("Quantity"));
    // Without a Quantity column the cursor goes to the first column of the scanned line.
    grid()->setCurrentIndex(grid()->dataModel()->index(row, std::max(0, c)));
    m_barCode->clear();
    m_barCode->setFocus();
}

// Looks for an exact, whole-value match, all codes before any name, and stops at the first line
// found; a blank or cancelled answer does nothing.
void TfrmRootOrderBill::searchGoods()
{
    const QString answer =
        [&] {
            const FocusReturn back;
            return askText(QStringLiteral("Search Goods"),
                           QStringLiteral("Please input goods code or name"));
        }()
            .trimmed();
    if (answer.isEmpty())
        return;
    const DataSet &lines = bill().dtsDetail;
    for (const char *column : {"GoodsCode", "GoodsName"}) {
        for (int r = 0; r < lines.rowCount(); ++r) {
            if (lines.value(r, QLatin1String(column)).toString() == answer) {
                const int c = lines.fieldIndex(QLatin1String(column));
                grid()->setCurrentIndex(grid()->dataModel()->index(r, c));
                grid()->setFocus();
                return;
            }
        }
    }
}

// Only while editing; a cancelled question (null answer) does nothing, while a blank accepted
// answer still goes to the document, which answers a hint or nothing.
void TfrmRootOrderBill::wholeDiscount()
{
    if (!editing())
        return;
    grid()->commitEdit();
    const QString answer = [&] {
        const FocusReturn back;
        return askText(QStringLiteral("整单打折"), QStringLiteral("请输入折扣(%)"));
    }();
    if (answer.isNull())
        return;
    const QString hint = bill().applyWholeDiscount(answer);
    if (!hint.isEmpty())
        messages.hint(hint);
}

// Import runs only while editing: the file is opened, read as a table and planned against the
// goods; a failure at any step shows its error and leaves the bill untouched.
void TfrmRootOrderBill::importSheet()
{
    if (!editing()) {
        messages.hint(QString::fromUtf8(NotEditingImportMessage));
        return;
    }
    grid()->commitEdit();
    const QString file
        = chooseImportFile(QStringLiteral("Spreadsheet (*.xls *.xlsx *.ods *.csv);;All files (*)"));
    if (file.isEmpty())
        return;
    QString error;
    const std::unique_ptr<SheetSource> source = OpenSheetSource(file, &error);
    if (!source) {
        messages.error(error);
        return;
    }
    const ImportPlan plan = PlanSheetImport(book(), ReadSheetTable(*source));
    if (!plan.error.isEmpty()) {
        messages.error(plan.error);
        return;
    }
    // Unknown codes become goods only with the right to add goods, and when the operator
    // says so for each.
    QStringList create;
    // Without a session no right is held, so no unknown code is asked about and none is created.
    const Session *session = FormContext::current().session;
    const bool mayAdd = session
        && HasRight(book(), session->UserNo, QStringLiteral("frmGoodsInfo"),
                    QStringLiteral("bAdd"));
    for (const QString &code : plan.unknownCodes)
        if (mayAdd
            && messages.ask(code
                            + QStringLiteral("doesn't exist,if it need to add automatically?")))
            create << code;
    // The operator sees the whole plan before any line of the bill changes.
    if (!confirmImport(plan, create))
        return;
    // The window is refreshed whatever the answer, since the document may have replaced lines
    // before reporting.
    const LineMessage m = bill().importLines(plan, create);
    refresh();
    if (m.kind == LineMessage::Error)
        messages.error(m.text);
    else if (m.kind == LineMessage::Hint)
        messages.hint(m.text);
}

// Scan files import the same way as sheets, but never create goods.
void TfrmRootOrderBill::importScanFile()
{
    if (!editing()) {
        messages.hint(QString::fromUtf8(NotEditingCheckImportMessage));
        return;
    }
    grid()->commitEdit();
    const QString file = chooseImportFile(QStringLiteral("Check file(*.Txt)"));
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        messages.error(QString::fromUtf8(ImportFailedMessage) + in.errorString());
        return;
    }
    // Scanners' files are UTF-8 or the workstation's GBK.
    const QByteArray bytes = in.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = fromGbk(bytes);
    const ImportPlan plan = PlanScanImport(book(), text);
    if (!plan.error.isEmpty()) {
        messages.error(QString::fromUtf8(ImportFailedMessage) + plan.error);
        return;
    }
    if (!confirmImport(plan, {}))
        return;
    const QString why = bill().importScans(plan);
    refresh();
    if (!why.isEmpty())
        messages.error(why);
}

// The count shown is of lines that will exist: known goods plus codes about to be created.
// Example: 4 lines, 2 known, 1 to be created, 1 not: "3 lines"; the table still lists all 4, the
// last as "left out".
bool TfrmRootOrderBill::confirmInDialog(const ImportPlan &plan, const QStringList &createCodes)
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Import"));
    auto *layout = new QVBoxLayout(&dialog);
    int kept = 0;
    for (const ImportedLine &l : plan.lines)
        kept += !l.goodsNo.isEmpty() || createCodes.contains(l.code);
    layout->addWidget(new QLabel(
        QStringLiteral("%1 lines will replace the lines of the bill.").arg(kept), &dialog));
    auto *table = new QTableWidget(int(plan.lines.size()), 5, &dialog);
    table->setHorizontalHeaderLabels({QStringLiteral("Row"), QStringLiteral("Code"),
                                      QStringLiteral("Name"), QStringLiteral("Values"),
                                      QStringLiteral("Goods")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < plan.lines.size(); ++r) {
        const ImportedLine &l = plan.lines[r];
        QStringList values;
        for (const auto &[column, value] : l.values)
            values << column + QLatin1Char('=') + value.toString();
        const QString goods = !l.goodsNo.isEmpty() ? QStringLiteral("known")
            : createCodes.contains(l.code)         ? QStringLiteral("added")
                                                   : QStringLiteral("left out");
        const QStringList cells {QString::number(l.sourceRow), l.code, l.name,
                                 values.join(QStringLiteral(", ")), goods};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 400);
    return dialog.exec() == QDialog::Accepted;
}

// Del removes the current line only while the bill is being edited and no cell is being typed;
// every other event goes to the base filter.
bool TfrmRootOrderBill::eventFilter(QObject *watched, QEvent *event)
{
    // Del on a line (not in a cell being typed) removes it.
    if (watched == grid() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete && !grid()->isEditingCell()
        && editing()) {
        deleteLine();
        return true;
    }
    return TfrmRootOrder::eventFilter(watched, event);
}

} // namespace vorta
