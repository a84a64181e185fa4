/*
 * Shows a DataSet in a QTableView through a DataSetModel, with columns laid out from a dictionary
 * entry once both the data set and the entry are known; applyColumns waits until it has both, so
 * setDataSet and setDictionary may come in either order. A GridFooter child sits in a bottom
 * viewport margin and paints figures under the columns. The figures are computed one event-loop
 * turn after any model change. An optional second QTableView shares the model and selection model
 * and lies over the leading columns to freeze them. Enter moves between cells, copy and export
 * depend on the enclosing window's export right, and "Save interface" writes column order and
 * widths back to the dictionary.
 */
#include "forms/datagrid.h"

#include "forms/TfrmRoot.h"

#include "core/dmfm.h"
#include "core/session.h"
#include "core/userlog.h"
#include "forms/TfrmRootDialog.h"
#include "forms/TfrmSetColumns.h"
#include "forms/formcontext.h"
#include "platform/sheetexport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>

namespace vorta {

// The footer row under the grid, drawn in line with the columns.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid *grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("gridFooter"));
        setAutoFillBackground(true);
    }

protected:
    // Walks the titles in display order, so the figures follow moved and hidden columns.
    // sectionViewportPosition already includes the sideways scroll.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().windowText().color());
        QHeaderView *header = m_grid->horizontalHeader();
        // The footer starts at the frame's left edge, but section positions count from the
        // viewport, which lies to the right of the row-number header.
        const int offset
            = !m_grid->verticalHeader()->isHidden() ? m_grid->verticalHeader()->width() : 0;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (header->isSectionHidden(logical))
                continue;
            const QString text = m_grid->footerText(logical);
            if (text.isEmpty())
                continue;
            const int x = offset + header->sectionViewportPosition(logical);
            const QRect cell(x + 4, 0, header->sectionSize(logical) - 8, height());
            // "Total" is aligned left like a caption; every other footer text is a figure and is
            // aligned right.
            const bool number = text != QLatin1String("Total");
            p.drawText(cell, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), text);
        }
    }

private:
    DataGrid *m_grid;
};

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , messages(MessageSink::boxes(this))
    , m_footer(new GridFooter(this))
{
    // The footer stays hidden until setFooterSums or setFooterValue shows it and layoutFooter
    // reserves room for it.
    m_footer->hide();
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setAlternatingRowColors(true);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Fixed row heights keep a grid of 100,000 rows as quick as one of ten.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One text line plus 8 pixels of padding.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The row numbers' column is as wide as its "No." title at least, even with few rows.
    verticalHeader()->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("No.")) + 12);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    // A resized column moves both the footer figures and the frozen overlay, so both are
    // refreshed.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        m_footer->update();
        updateFrozen();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, m_footer,
            qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    // The corner over the row numbers is the "No." title.
    if (auto *corner = findChild<QAbstractButton *>())
        corner->installEventFilter(this);
}

DataGrid::~DataGrid() = default;

// Paints the "No." title over the corner button by letting the button paint its own face first and
// then drawing on top.
bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && qobject_cast<QAbstractButton *>(watched)) {
        auto *corner = static_cast<QWidget *>(watched);
        // Without removing the filter, resending the paint event would come back into this filter
        // and repeat forever.
        corner->removeEventFilter(this);
        QApplication::sendEvent(corner, event); // the button's own face first
        corner->installEventFilter(this);
        QPainter p(corner);
        p.setPen(Qt::black);
        p.drawText(corner->rect(), Qt::AlignCenter, QStringLiteral("No."));
        // True stops the original paint event, which was already delivered by the resend.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// Every data set gets a fresh model. The old model is deleted only after the view has been
// switched, so the view never points at a freed model, and its signal connections go with it.
void DataGrid::setDataSet(DataSet *dataSet)
{
    m_dataSet = dataSet;
    auto *old = m_model;
    m_model = new DataSetModel(dataSet, this);
    setModel(m_model);
    delete old;
    if (m_frozen) {
        m_frozen->setModel(m_model);
        // Sharing the main selection model keeps the frozen columns' selection in step with the
        // main grid.
        m_frozen->setSelectionModel(selectionModel());
    }
    const auto changed = [this] {
        scheduleSums();
    };
    // A reset can change the fields, so the dictionary layout is applied again before the sums.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        scheduleSums();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, changed);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    applyColumns();
    scheduleSums();
}

// An empty column list counts as failure. The error text from OpenDataFields is shown, and the
// current columns stay as they are.
bool DataGrid::applyDictionary(Connection &conn, const QString &dataNo)
{
    QString error;
    const QList<DictColumn> columns = OpenDataFields(conn, dataNo, &error);
    if (columns.isEmpty()) {
        messages.error(error);
        return false;
    }
    setDictionary(dataNo, columns);
    return true;
}

void DataGrid::setDictionary(const QString &dataNo, const QList<DictColumn> &columns)
{
    m_dataNo = dataNo;
    m_dictionary = columns;
    applyColumns();
}

// Hides every field, then shows the dictionary's columns in list order. Example: with fields
// Code(0) and Name(1) and a dictionary that lists Name then Code, Name moves to visual 0 and Code
// to visual 1. Dictionary names missing from the data set are skipped, and each listed column
// takes its slot even when ClientVisibleFlag hides it.
void DataGrid::applyColumns()
{
    if (!m_dataSet || !m_model || m_dictionary.isEmpty())
        return;
    QHeaderView *header = horizontalHeader();
    m_serialOfColumn.clear();
    // Columns the dictionary does not list are not shown; listed ones follow SerialNo.
    for (int c = 0; c < m_dataSet->fieldCount(); ++c)
        setColumnHidden(c, true);
    int visual = 0;
    for (const DictColumn &d : std::as_const(m_dictionary)) {
        const int logical = m_dataSet->fieldIndex(d.SqFieldName);
        if (logical < 0)
            continue;
        m_serialOfColumn.insert(logical, d.SerialNo);
        m_dataSet->setFieldLabel(logical, d.caption());
        m_model->setColumnReadOnly(logical, d.ReadFlag);
        header->moveSection(header->visualIndex(logical), visual++);
        setColumnWidth(logical, d.shownWidth());
        setColumnHidden(logical, !d.ClientVisibleFlag);
    }
    updateFrozen();
}

void DataGrid::titleClicked(int logical)
{
    sortByColumn(logical, QApplication::keyboardModifiers() & Qt::ControlModifier);
}

// With add set, a column already in the sort flips direction and a new column is appended
// ascending. A plain click makes the column the only key.
void DataGrid::sortByColumn(int logical, bool add)
{
    // Sorting by a hidden cost would give its order away.
    if (!m_dataSet || m_dataSet->field(logical).masked)
        return;
    QList<SortKey> keys = m_dataSet->sort();
    int at = -1;
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i].field == logical)
            at = i;
    }
    if (add) {
        if (at >= 0)
            keys[at].descending = !keys[at].descending;
        else
            keys << SortKey {logical, false};
    } else {
        // Descending only when this column is already the single ascending key. Example: one click
        // sorts ascending, a second click sorts descending, and a third click sorts ascending
        // again.
        const bool descending = at >= 0 && keys.size() == 1 && !keys[at].descending;
        keys = {SortKey {logical, descending}};
    }
    // The wait cursor covers the whole sort, which can be long on large data sets.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_dataSet->setSort(keys);
    QApplication::restoreOverrideCursor();
}

// Setting the sums also drops the fixed figures from setFooterValue.
void DataGrid::setFooterSums(const QStringList &fieldNames)
{
    m_sumFields = fieldNames;
    m_footerValues.clear();
    m_footer->setVisible(true);
    layoutFooter();
    scheduleSums();
}

// The first visible column shows "Total" unless that column is summed itself. Only summed columns
// return a figure.
QString DataGrid::footerText(int logical) const
{
    if (!m_dataSet)
        return {};
    QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int first = header->logicalIndex(visual);
        if (!header->isSectionHidden(first)) {
            if (first == logical && !m_sums.contains(logical))
                return QStringLiteral("Total");
            break;
        }
    }
    if (!m_sums.contains(logical))
        return {};
    // A sum of many rows carries the residue of binary fractions: it is shown as the column
    // shows its figures, to the quantities' smallest step at most.
    const double sum = QString::number(m_sums.value(logical), 'f', 6).toDouble() + 0.0;
    if (logical < m_dataSet->fieldCount())
        return displayText(sum, m_dataSet->field(logical));
    return displayText(sum, FieldType::Float);
}

// The name is added to the sum fields (compared case-insensitively) so that computeSums runs, and
// computeSums then puts this value in place of the column's sum.
void DataGrid::setFooterValue(const QString &fieldName, double value)
{
    m_footerValues.insert(fieldName, value);
    if (!m_sumFields.contains(fieldName, Qt::CaseInsensitive))
        m_sumFields << fieldName;
    m_footer->setVisible(true);
    layoutFooter();
    scheduleSums();
}

// Coalesces changes: many row edits in one event-loop turn lead to one computation, because
// m_sumsPending blocks further timers until the first one fires.
void DataGrid::scheduleSums()
{
    if (m_sumFields.isEmpty() || m_sumsPending)
        return;
    m_sumsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_sumsPending = false;
        computeSums();
    });
}

// Names that match no field are skipped, and null cells add nothing. Example: cells 10, null and
// 5.5 give 15.5. Fixed footer values then overwrite their columns' sums.
void DataGrid::computeSums()
{
    m_sums.clear();
    if (!m_dataSet)
        return;
    QList<int> fields;
    for (const QString &name : std::as_const(m_sumFields)) {
        const int f = m_dataSet->fieldIndex(name);
        if (f >= 0) {
            fields << f;
            m_sums.insert(f, 0.0);
        }
    }
    for (int r = 0; r < m_dataSet->rowCount(); ++r) {
        const QVector<QVariant> &row = m_dataSet->rowValues(r);
        for (int f : std::as_const(fields)) {
            if (!isNullValue(row[f]))
                m_sums[f] += row[f].toDouble();
        }
    }
    for (auto it = m_footerValues.cbegin(); it != m_footerValues.cend(); ++it)
        if (const int f = m_dataSet->fieldIndex(it.key()); f >= 0)
            m_sums.insert(f, it.value());
    m_footer->update();
}

void DataGrid::layoutFooter()
{
    // The footer is one text line plus 10 pixels high, or nothing when it is hidden.
    const int h = !m_footer->isHidden() ? fontMetrics().height() + 10 : 0;
    // setViewportMargins sets all four margins, so the header margins are given again along with
    // the bottom margin for the footer.
    setViewportMargins(!verticalHeader()->isHidden() ? verticalHeader()->width() : 0,
                       !horizontalHeader()->isHidden() ? horizontalHeader()->height() : 0, 0, h);
    const QRect vp = viewport()->geometry();
    m_footer->setGeometry(frameWidth(), vp.bottom() + 1, width() - 2 * frameWidth(), h);
}

void DataGrid::updateGeometries()
{
    // The base call lays out the headers and viewport again, so the footer's margin and position
    // are restored after it.
    QTableView::updateGeometries();
    if (!m_footer->isHidden())
        layoutFooter();
    updateFrozen();
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (!m_footer->isHidden())
        layoutFooter();
    updateFrozen();
}

// The overlay is created once and then only hidden or shown, so a count of 0 keeps it for later.
void DataGrid::setFrozenColumns(int count)
{
    m_frozenCount = count;
    if (count > 0 && !m_frozen) {
        // A second view over the same rows lies on top of the leading columns and does not
        // scroll sideways.
        m_frozen = new QTableView(this);
        // The overlay takes no focus and no edits, so keys and editing stay with the main grid
        // underneath.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        if (m_model) {
            m_frozen->setModel(m_model);
            m_frozen->setSelectionModel(selectionModel());
        }
        // The two vertical scroll bars follow each other. This stops at equal values, because
        // setValue does not emit when the value is unchanged.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
    }
    if (m_frozen)
        m_frozen->setVisible(count > 0);
    updateFrozen();
}

// Shows in the overlay the first m_frozenCount columns that are visible in the main grid's display
// order, at the same widths. Example: with order A(hidden), B, C, D and a count of 2, B and C are
// shown and the overlay is as wide as B and C together.
void DataGrid::updateFrozen()
{
    if (!m_frozen || m_frozenCount <= 0 || !m_model)
        return;
    QHeaderView *header = horizontalHeader();
    int width = 0, shown = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const bool frozen = !header->isSectionHidden(logical) && shown < m_frozenCount;
        m_frozen->setColumnHidden(logical, !frozen);
        if (frozen) {
            m_frozen->horizontalHeader()->moveSection(
                m_frozen->horizontalHeader()->visualIndex(logical), shown);
            m_frozen->setColumnWidth(logical, columnWidth(logical));
            width += columnWidth(logical);
            ++shown;
        }
    }
    const int x = frameWidth() + (!verticalHeader()->isHidden() ? verticalHeader()->width() : 0);
    // The overlay covers the title row too, so the frozen titles do not scroll sideways either.
    m_frozen->setGeometry(x, frameWidth(), width,
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DataGrid::setEntryMode(std::function<bool()> appendRow)
{
    m_entryMode = true;
    m_appendRow = std::move(appendRow);
}

// A focused widget inside the grid, other than the viewport, is taken to be the open cell editor.
// Its value is written to the model before the editor closes.
void DataGrid::commitEdit()
{
    if (state() != EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    if (editor && isAncestorOf(editor) && editor != viewport()) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Moves to the next visible cell in display order and wraps to the next row after the last column.
// In an entry grid it also skips cells that cannot be edited. Example: with three visible columns,
// row 0 visual 2 goes to row 1 visual 0.
void DataGrid::moveToNextCell()
{
    if (!m_model)
        return;
    const bool entry = m_entryMode && !m_model->isReadOnly();
    // An empty grid has no cell to move to, unless an entry grid adds a first row.
    if (m_model->rowCount() == 0) {
        if (entry && m_appendRow && m_appendRow() && m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0, 0));
        else
            return;
    }
    QHeaderView *header = horizontalHeader();
    QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    // With no current cell the walk starts before the first column, so the first cell that
    // qualifies is chosen.
    int visual = current.isValid() ? header->visualIndex(current.column()) : -1;
    // 2×count+1 steps are enough to finish this row, wrap once and cover the whole next row.
    for (int step = 0; step <= 2 * header->count(); ++step) {
        ++visual;
        if (visual >= header->count()) {
            visual = 0;
            if (row + 1 >= m_model->rowCount()) {
                // The last cell: stay, or in an entry grid start the next line.
                if (!entry || !m_appendRow || !m_appendRow() || row + 1 >= m_model->rowCount())
                    return;
            }
            ++row;
        }
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        if (entry && !(m_model->flags(m_model->index(row, logical)) & Qt::ItemIsEditable))
            continue;
        setCurrentIndex(m_model->index(row, logical));
        return;
    }
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter outside an editor moves on instead of opening the cell.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && state() != EditingState) {
        moveToNextCell();
        return;
    }
    // Copy is used up even when export is not allowed, so the base view does not copy either.
    if (event->matches(QKeySequence::Copy)) {
        if (exportAllowed())
            QApplication::clipboard()->setText(selectionAsText());
        return;
    }
    QTableView::keyPressEvent(event);
}

// Delegates send SubmitModelCache on Enter, and the base view would then submit the model. NoHint
// only closes the editor, and the grid makes its own move.
void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(
        editor,
        hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint : hint);
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        moveToNextCell(); // Enter ends the entry and moves on, as everywhere in the grid
}

// Copies the bounding rectangle of the selection, with columns in display order and tabs between
// cells. Unselected cells inside it stay empty so the columns line up. Example: selecting (row 0,
// A) and (row 2, B) gives the lines "a0\t", "\t" and "\tb2". With no selection, only the current
// cell is copied.
QString DataGrid::selectionAsText() const
{
    const QModelIndexList indexes
        = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty())
        return currentIndex().isValid() ? currentIndex().data().toString() : QString();
    int top = INT_MAX, bottom = -1;
    QList<int> columns;
    for (const QModelIndex &i : indexes) {
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
        if (!columns.contains(i.column()))
            columns << i.column();
    }
    std::sort(columns.begin(), columns.end(), [this](int a, int b) {
        return horizontalHeader()->visualIndex(a) < horizontalHeader()->visualIndex(b);
    });
    QStringList lines;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        for (int c : std::as_const(columns))
            cells << (selectionModel()->isSelected(m_model->index(r, c))
                          ? m_model->index(r, c).data().toString()
                          : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Only columns that applyColumns mapped to a SerialNo are reported. A hidden section has a width
// of 0, so its dictionary ClientWidth is kept instead.
QList<GridColumnState> DataGrid::columnStates() const
{
    QList<GridColumnState> out;
    QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!m_serialOfColumn.contains(logical) || !m_dataSet)
            continue; // a column the dictionary does not know
        int width = columnWidth(logical);
        if (header->isSectionHidden(logical)) {
            for (const DictColumn &d : m_dictionary) {
                if (d.SerialNo == m_serialOfColumn.value(logical))
                    width = d.ClientWidth;
            }
        }
        out << GridColumnState {m_dataSet->field(logical).name, width};
    }
    return out;
}

bool DataGrid::saveInterface(Connection &conn, bool isAdministrator)
{
    if (!isAdministrator) {
        messages.hint(QString::fromLatin1(AdminOnlyMessage));
        return false;
    }
    // A grid without a dictionary entry has nothing to save and stays silent.
    if (m_dataNo.isEmpty())
        return false;
    const QString error = SaveGridColumns(conn, m_dataNo, columnStates());
    if (!error.isEmpty()) {
        messages.error(error);
        return false;
    }
    // The stored numbering changed: read it back so the next save starts from it.
    m_dictionary = OpenDataFields(conn, m_dataNo);
    m_serialOfColumn.clear();
    for (const DictColumn &d : std::as_const(m_dictionary)) {
        const int logical = m_dataSet ? m_dataSet->fieldIndex(d.SqFieldName) : -1;
        if (logical >= 0)
            m_serialOfColumn.insert(logical, d.SerialNo);
    }
    // The log entry is written only when a session is logged in.
    const Session *session = FormContext::current().session;
    if (session && session->isLoggedIn())
        WriteUserLog(conn, session->UserName, QStringLiteral("Save interface ") + m_dataNo);
    return true;
}

// Copies only the visible columns, in display order, with their captions as the labels set by
// applyColumns. Row r and column c of the target take the grid's row r and the c-th shown column.
void DataGrid::projectInto(DataSet &target) const
{
    QList<int> columns;
    QList<Field> fields;
    QHeaderView *header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || !m_dataSet || logical >= m_dataSet->fieldCount())
            continue;
        columns << logical;
        Field f = m_dataSet->field(logical);
        fields << f;
    }
    target.setFields(fields);
    // Controls stay disabled during the bulk fill, and there is a single post at the end.
    target.disableControls();
    for (int r = 0; r < (m_dataSet ? m_dataSet->rowCount() : 0); ++r) {
        const QVector<QVariant> &row = m_dataSet->rowValues(r);
        target.append();
        for (int c = 0; c < columns.size(); ++c)
            target.setValue(r, c, row[columns[c]]);
    }
    target.post();
    target.enableControls();
}

bool DataGrid::exportTo(const QString &fileName, QString *error)
{
    // The rows are copied on this thread, written on another; the window keeps painting.
    auto copy = std::make_shared<DataSet>();
    projectInto(*copy);
    // Releases the copy from the GUI thread's affinity so that the worker thread can use it.
    copy->moveToThread(nullptr);
    TfrmProgressForm progress(this);
    progress.intProgressMax = 100;
    progress.intTimerIntervel = 200;
    progress.show();
    QFutureWatcher<QString> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([copy, fileName] {
        QString why;
        return ExportDataSetToFile(fileName, true, *copy, &why) ? QString() : why;
    }));
    // When the work has already finished, no loop is entered. The loop shuts out user input, so
    // the window repaints but cannot be used while the file is written.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    progress.close();
    // An empty result means the export succeeded; otherwise it holds the reason for the failure.
    const QString why = watcher.result();
    if (error)
        *error = why;
    return why.isEmpty();
}

bool DataGrid::exportAllowed() const
{
    const FormRoot *form = FormRoot::enclosing(this);
    // A grid outside any system window is always allowed.
    return !form || form->allows(QStringLiteral("bExcel"));
}

void DataGrid::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Copying rows out is exporting them: both ask the window's export right.
    const bool allowed = exportAllowed();
    menu.addAction(QStringLiteral("Copy"), this,
                   [this] { QApplication::clipboard()->setText(selectionAsText()); })
        ->setEnabled(allowed);
    menu.addAction(QStringLiteral("Export..."), this,
                   [this] {
                       const QString file = QFileDialog::getSaveFileName(
                           this, QStringLiteral("Export"), QString(),
                           QStringLiteral("Excel 97 (*.xls);;Excel (*.xlsx);;CSV (*.csv)"));
                       // The right is checked again after the file dialog, just before writing.
                       if (!file.isEmpty() && exportAllowed())
                           ExportGridToExcel(this, file);
                   })
        ->setEnabled(allowed);

    FormContext &context = FormContext::current();
    // The layout commands appear only for a grid with a dictionary entry, and only when a data
    // module and a session are known.
    if (!m_dataNo.isEmpty() && context.dmfm && context.session) {
        Connection &conn = context.dmfm->PADOConnetion1();
        // Administrator status is checked when a command is clicked, not when the menu opens. The
        // menu runs modally, so the captured connection reference stays valid.
        const auto isAdmin = [&conn, &context] {
            return context.session->isLoggedIn() && IsSystemUser(conn, context.session->UserCode);
        };
        menu.addSeparator();
        menu.addAction(QStringLiteral("Save interface"), this,
                       [this, &conn, isAdmin] { saveInterface(conn, isAdmin()); });
        menu.addAction(QStringLiteral("Set Columns"), this, [this, &conn, isAdmin] {
            TfrmSetColumns::open(conn, isAdmin(), m_dataNo, this, messages);
        });
    }
    menu.exec(event->globalPos());
}

// A missing or empty data set gives a hint, and a failed export shows its error. Both return
// false.
bool ExportGridToExcel(DataGrid *grid, const QString &fileName)
{
    if (!grid->dataSet() || grid->dataSet()->isEmpty()) {
        grid->messages.hint(QStringLiteral("No data can be export"));
        return false;
    }
    QString error;
    if (!grid->exportTo(fileName, &error)) {
        grid->messages.error(error);
        return false;
    }
    return true;
}

void ExportGridToChosenFile(DataGrid *grid, const QString &suggested,
                            const std::function<QString(const QString &suggested)> &chooseFile)
{
    if (!grid->dataSet() || grid->dataSet()->isEmpty()) {
        grid->messages.hint(QStringLiteral("No data can be export"));
        return;
    }
    // A window that names no chooser of its own asks with the standard dialog.
    QString file = chooseFile
        ? chooseFile(suggested)
        : QFileDialog::getSaveFileName(grid, QStringLiteral("Export"), suggested,
                                       QStringLiteral("Excel (*.xls);;Excel 2007 (*.xlsx)"));
    if (file.isEmpty())
        return;
    // Other endings get ".xls" added. Example: "stock" becomes "stock.xls" and "stock.csv" becomes
    // "stock.csv.xls".
    if (!file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)
        && !file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xls");
    ExportGridToExcel(grid, file);
}

} // namespace vorta
