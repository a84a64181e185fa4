/*
 * A generic query window built from a QueryDescriptor. It reads the descriptor's SQL from the
 * dictionary, shows a quick-search panel of boxes made from the module's filter fields, and loads
 * rows through a RowLoader into a read-only grid, with an optional chart below. Searches, time
 * periods, advanced filters and refreshes all end in start(), which joins the dictionary SQL, the
 * session's fixed condition and the chosen condition and hands them to the loader; whenLoaded then
 * fills the running balance, the status line and the chart. IniForm must run after construction:
 * it loads the SQL, fields and panel and runs the first search. Drilling opens another registered
 * window and passes a narrowed condition or box texts in WindowArgs, which that window's IniForm
 * reads back.
 */
#include "reports/ui/TfrmRootReport.h"

#include "core/costview.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/session.h"
#include "forms/TfrmFilterCondition.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "forms/icons.h"
#include "platform/dberror.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace vorta {

// Packs a condition into a QVariantMap so it can travel in WindowArgs; ConditionFromArg unpacks
// it, and missing keys come back empty.
QVariant ConditionArg(const BuiltCondition &condition)
{
    return QVariantMap {{QStringLiteral("sql"), condition.sql},
                        {QStringLiteral("params"), condition.params},
                        {QStringLiteral("explain"), condition.explain}};
}

BuiltCondition ConditionFromArg(const QVariant &arg)
{
    const QVariantMap m = arg.toMap();
    BuiltCondition c;
    c.sql = m.value(QStringLiteral("sql")).toString();
    c.params = m.value(QStringLiteral("params")).toMap();
    c.explain = m.value(QStringLiteral("explain")).toString();
    return c;
}

// One quick-search box. meta holds the field and tag that build the filter, and buildPanel sets
// exactly one of edit and date. key and path keep a chooser's value apart from the text shown in
// edit.
struct TfrmRootReport::Box
{
    QuickBox meta;
    QLineEdit *edit = nullptr; // text and chooser boxes
    DateBox *date = nullptr; // the two ends of a date range
    const ConditionChooser *chooser = nullptr;
    QString key, path; // what a chooser chose
};

namespace {

QToolButton *toolButton(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setObjectName(name);
    // Names missing from this table, such as "hideCondition" and "drill", get an empty icon name.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("mode"), QStringLiteral("edit-find")},
        {QStringLiteral("time"), QStringLiteral("view-calendar-list")},
        {QStringLiteral("refresh"), QStringLiteral("view-refresh")},
        {QStringLiteral("export"), QStringLiteral("document-export")},
        {QStringLiteral("exit"), QStringLiteral("application-exit")},
    };
    b->setIcon(ProgramIcon(icons.value(name)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// Prefix of the condition line and of PrintCondition; the condition's explanation follows it.
const QString conditionCaption = QStringLiteral("Condition of query:");

} // namespace

TfrmRootReport::TfrmRootReport(const QueryDescriptor &query, const WindowArgs &args,
                               QWidget *parent)
    : TfrmRootMDI(query.moduleNo, parent)
    , m_query(query)
    , m_args(args)
    , m_grid(new DataGrid(this))
    , m_panel(new QWidget(this))
    , m_panelLayout(new QGridLayout(m_panel))
    , m_conditionLine(new QLabel(this))
    , m_status(new QLabel(this))
    , m_modeButton(toolButton(this, QStringLiteral("Advanced Search"), QStringLiteral("mode")))
{
    setWindowTitle(query.caption);
    chooseExportFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), suggested,
                                            QStringLiteral("Excel (*.xls);;Excel 2007 (*.xlsx)"));
    };
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);

    // The menu offers both search modes, while a click on the button itself runs the mode its
    // caption names.
    auto *modes = new QMenu(m_modeButton);
    modes->addAction(QStringLiteral("Advanced Search"), this, &TfrmRootReport::advancedSearch);
    modes->addAction(QStringLiteral("Quik Search"), this, &TfrmRootReport::showQuickPanel);
    m_modeButton->setMenu(modes);
    m_modeButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_modeButton, &QToolButton::clicked, this, [this] {
        // The caption drives the choice: advancedSearch sets it to "Quik Search" and
        // showQuickPanel back to "Advanced Search", so these strings must stay in step with those
        // two methods.
        if (m_modeButton->text() == QLatin1String("Advanced Search"))
            advancedSearch();
        else
            showQuickPanel();
    });
    // A parameterised query takes its values from its boxes only.
    m_modeButton->setVisible(!query.ownSearch);
    bar->addWidget(m_modeButton);

    auto *time = toolButton(this, QStringLiteral("Time"), QStringLiteral("time"));
    auto *periods = new QMenu(time);
    // Each period's caption is computed from the local date at construction; the range actually
    // used on a click is recomputed from the server's date in applyPeriod.
    for (Period p : AllPeriods())
        periods->addAction(RangeOf(p, QDate::currentDate()).caption, this,
                           [this, p] { applyPeriod(p); });
    time->setMenu(periods);
    time->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(time);

    auto *refreshButton = toolButton(this, QStringLiteral("Refresh"), QStringLiteral("refresh"));
    connect(refreshButton, &QToolButton::clicked, this, &TfrmRootReport::refresh);
    bar->addWidget(refreshButton);
    auto *hide
        = toolButton(this, QStringLiteral("Hide Condition"), QStringLiteral("hideCondition"));
    connect(hide, &QToolButton::clicked, this, [this, hide] {
        toggleCondition();
        // Read after toggleCondition, so the caption shows the state just reached: the grid's
        // visibility in a chart window, otherwise the condition line's.
        const bool shown = m_chartView ? m_grid->isVisible() : m_conditionLine->isVisible();
        hide->setText(shown ? QStringLiteral("Hide Condition") : QStringLiteral("Show Condition"));
    });
    bar->addWidget(hide);
    bar->addWidget(makePrintButton(this));
    auto *exportButton = toolButton(this, QStringLiteral("Export"), QStringLiteral("export"));
    connect(exportButton, &QToolButton::clicked, this, &TfrmRootReport::exportRows);
    bar->addWidget(exportButton);
    // A nonzero view type adds a drill button, captioned "List" for 1 and "Bill" otherwise, and
    // double-click drilling on the grid.
    const int viewType = query.viewFormType();
    if (viewType != 0) {
        auto *drillButton
            = toolButton(this, viewType == 1 ? QStringLiteral("List") : QStringLiteral("Bill"),
                         QStringLiteral("drill"));
        connect(drillButton, &QToolButton::clicked, this,
                [this] { drill(m_grid->currentIndex().row()); });
        bar->addWidget(drillButton);
    }
    auto *exitButton = toolButton(this, QStringLiteral("exit"), QStringLiteral("exit"));
    connect(exitButton, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(exitButton);
    bar->addStretch();

    m_panel->setObjectName(QStringLiteral("quickPanel"));
    layout->addWidget(m_panel);
    m_conditionLine->setObjectName(QStringLiteral("conditionLine"));
    m_conditionLine->setWordWrap(true);
    layout->addWidget(m_conditionLine);
    // With an empty chartLabel no chart view is created; drawChart, saveChart and toggleCondition
    // test m_chartView for that case.
    if (query.chartLabel.isEmpty()) {
        layout->addWidget(m_grid, 1);
    } else {
        // A chart window: the chart under the rows it draws.
        auto *split = new QSplitter(Qt::Vertical, this);
        split->addWidget(m_grid);
        auto *chartPanel = new QWidget(split);
        auto *chartLayout = new QVBoxLayout(chartPanel);
        auto *chartBar = new QHBoxLayout;
        m_chartKind = new QComboBox(chartPanel);
        m_chartKind->setObjectName(QStringLiteral("chartKind"));
        m_chartKind->addItems({QStringLiteral("Bar"), QStringLiteral("Pie ")});
        connect(m_chartKind, &QComboBox::currentIndexChanged, this, &TfrmRootReport::drawChart);
        auto *save = new QPushButton(QStringLiteral("Save Picture"), chartPanel);
        save->setObjectName(QStringLiteral("savePicture"));
        connect(save, &QPushButton::clicked, this, [this] {
            // A chooseChartFile hook, when set, replaces the save dialog.
            const QString file = chooseChartFile
                ? chooseChartFile()
                : QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture"),
                                               windowTitle() + QStringLiteral(".bmp"),
                                               QStringLiteral("Bitmaps (*.bmp);;PNG (*.png)"));
            // An empty name means the dialog was cancelled; only a failed write is reported.
            if (!file.isEmpty() && !saveChart(file))
                messages.error(QStringLiteral("The picture could not be written to %1.").arg(file));
        });
        chartBar->addWidget(m_chartKind);
        chartBar->addWidget(save);
        chartBar->addStretch();
        chartLayout->addLayout(chartBar);
        m_chartView = new QChartView(chartPanel);
        m_chartView->setRenderHint(QPainter::Antialiasing);
        m_chartView->setMinimumHeight(220);
        chartLayout->addWidget(m_chartView, 1);
        split->addWidget(chartPanel);
        layout->addWidget(split, 1);
    }
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);

    // The grid shows m_rows read-only, and the loader fills the same dataset.
    m_grid->setDataSet(&m_rows);
    m_grid->dataModel()->setReadOnly(true);
    // The grid speaks through the window, whoever answers for the window.
    m_grid->messages.show = [this](const QString &caption, const QString &text) {
        messages.show(caption, text);
    };
    m_grid->messages.ask = [this](const QString &text) {
        return messages.ask(text);
    };
    if (viewType != 0)
        connect(m_grid, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { drill(index.row()); });

    // Cost masking is applied as soon as the fields are known, using the three names in maskedCost
    // and the operator's cost right.
    connect(&m_loader, &RowLoader::fieldsReady, this, [this] {
        if (!m_query.maskedCost.isEmpty())
            ApplyCostPriceView(m_rows, m_canSeeCost, m_query.maskedCost.value(0),
                               m_query.maskedCost.value(1), m_query.maskedCost.value(2));
    });
    connect(&m_loader, &RowLoader::progress, this, [this](int rows) {
        m_status->setText(QStringLiteral("Reading: %1 rows so far…").arg(rows));
    });
    connect(&m_loader, &RowLoader::finished, this, &TfrmRootReport::whenLoaded);
    // A failed load clears the "Reading…" status before the error is shown.
    connect(&m_loader, &RowLoader::failed, this, [this](const QString &message) {
        m_status->clear();
        messages.error(message);
    });
    runChooser = [this](const ConditionChooser &c, QString *value, QString *shown) {
        return RunConditionChooser(this, rightsModule(), c, value, shown);
    };
}

// Does nothing without a data module. Without the dictionary SQL it shows why and runs no search,
// and start() then stays inert.
void TfrmRootReport::IniForm()
{
    FormContext &context = FormContext::current();
    if (!context.dmfm)
        return;
    Connection &book = context.dmfm->PADOConnetion1();
    QString error;
    m_sql = GetDataSql(book, m_query.dataNo, &error);
    if (m_sql.isEmpty()) {
        // Without its SQL the window stays empty: the dictionary said why.
        messages.error(error);
        return;
    }
    strMDataSQL = m_query.dataNo;
    BuildPrintMenu();
    initDbGrid(m_grid, m_query.dataNo);
    // The first entry of sumFields is left out; the rest are totalled in the grid footer.
    if (!m_query.sumFields.isEmpty())
        m_grid->setFooterSums(m_query.sumFields.mid(1));
    // The first two columns stay put while scrolling, but only when there are more than two
    // columns.
    if (m_grid->model() && m_grid->model()->columnCount() > 2)
        m_grid->setFrozenColumns(2);
    // Without a session, m_canSeeCost keeps the value it had.
    if (context.session)
        m_canSeeCost = CanSeeCostPrice(book, *context.session);
    try {
        // A failure here is reported, but the window carries on with no filter fields, so the
        // panel stays hidden.
        m_fields = LoadFilterFields(book, m_query.moduleNo);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
    buildPanel();

    // Date boxes start on the server's current month: tag 31, the beginning box, gets its first
    // day and 32 its last. This happens before the args are applied, so a caller's dates replace
    // it.
    const QDate today = GetServerTime(book).date();
    const PeriodRange month = RangeOf(Period::ThisMonth, today);
    for (const auto &box : std::as_const(m_boxes))
        if (box->date)
            box->date->setDate(box->meta.tag == 31 ? month.begin : month.end);
    const QVariantMap boxes = m_args.value(QLatin1String(ArgBoxes)).toMap();
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        // Keys look like "field#tag": "BillDate#31" sets the beginning box of BillDate, and
        // "CustNo#0" the non-date box of CustNo.
        const qsizetype hash = it.key().lastIndexOf(QLatin1Char('#'));
        setBox(it.key().left(hash), it.key().mid(hash + 1).toInt(), it.value().toString());
    }
    // A passed condition wins, then a parameterised query's own boxes, then the descriptor's
    // default condition for the server's date.
    if (m_args.contains(QLatin1String(ArgCondition)))
        runCondition(ConditionFromArg(m_args.value(QLatin1String(ArgCondition))));
    else if (m_query.ownSearch)
        quickSearch();
    else
        start(DefaultQueryCondition(book.dialect(), m_query, today));
}

void TfrmRootReport::buildPanel()
{
    int at = 0;
    // Lays out three label-and-box pairs per grid row: the fifth box (at = 4) lands in row 1,
    // columns 2 and 3.
    const auto place = [&](const QString &caption, QWidget *w) {
        auto *label = new QLabel(caption, m_panel);
        label->setBuddy(w);
        m_panelLayout->addWidget(label, at / 3, (at % 3) * 2);
        m_panelLayout->addWidget(w, at / 3, (at % 3) * 2 + 1);
        ++at;
    };
    for (const FilterField &f : std::as_const(m_fields)) {
        if (f.typeValue >= 31 && f.typeValue <= 36)
            continue; // the lists are the advanced search's
        // A date field becomes two DateBoxes, tag 31 for the beginning and 32 for the end, named
        // "field#31" and "field#32" like the keys setBox reads.
        if (f.typeValue == 2) {
            for (int tag : {31, 32}) {
                auto box = std::make_shared<Box>();
                box->meta = {f.fieldsName, f.cFieldName, tag, 0, {}, {}, {}, {}};
                box->date = new DateBox(m_panel);
                box->date->setObjectName(QStringLiteral("%1#%2").arg(f.fieldsName).arg(tag));
                place(tag == 31 ? QStringLiteral("Beginning Date") : QStringLiteral("Ending Date"),
                      box->date);
                m_boxes << box;
            }
            continue;
        }
        auto box = std::make_shared<Box>();
        box->chooser = FindConditionChooser(f.typeValue);
        // The tag defaults to 23. A chooser gives 4 when it picks from a table and 21 otherwise;
        // without a chooser, data type 2 gives 11, 4 gives 4, and 5 or 6 give 21.
        int tag = 23;
        if (box->chooser)
            tag = box->chooser->types.table.isEmpty() ? 21 : 4;
        else if (f.dataType == 2)
            tag = 11;
        else if (f.dataType == 4)
            tag = 4;
        else if (f.dataType == 5 || f.dataType == 6)
            tag = 21;
        box->meta = {f.fieldsName, f.cFieldName, tag, 0, {}, {}, {}, {}};
        box->edit = new QLineEdit(m_panel);
        box->edit->setObjectName(QStringLiteral("%1#%2").arg(f.fieldsName).arg(tag));
        QWidget *w = box->edit;
        // The lambdas capture the plain pointer, while the Box itself is owned by the shared
        // pointer stored in m_boxes.
        Box *raw = box.get();
        if (box->chooser) {
            // What a chooser fills is a record or a category, never typed text.
            box->edit->setReadOnly(true);
            auto *holder = new QWidget(m_panel);
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(box->edit, 1);
            auto *dots = new QToolButton(holder);
            dots->setText(QStringLiteral("......."));
            row->addWidget(dots);
            connect(dots, &QToolButton::clicked, this, [this, raw] { chooseFor(*raw); });
            connect(box->edit, &QLineEdit::returnPressed, this, [this, raw] { chooseFor(*raw); });
            w = holder;
        } else {
            // Enter in a typed box runs the quick search at once.
            connect(box->edit, &QLineEdit::returnPressed, this, &TfrmRootReport::quickSearch);
        }
        place(f.cFieldName, w);
        m_boxes << box;
    }
    auto *search = new QPushButton(QStringLiteral("Search"), m_panel);
    search->setObjectName(QStringLiteral("search"));
    connect(search, &QPushButton::clicked, this, &TfrmRootReport::quickSearch);
    // Search sits in row 0, column 6, to the right of the three label-and-box pairs.
    m_panelLayout->addWidget(search, 0, 6);
    // A window with no usable filter fields shows no panel.
    m_panel->setVisible(at > 0);
}

void TfrmRootReport::chooseFor(Box &box)
{
    QString value, shown;
    // A box without a chooser, or a cancelled choice, clears the box.
    if (!box.chooser || !runChooser(*box.chooser, &value, &shown)) {
        // Nothing chosen: the box no longer narrows the search.
        box.key.clear();
        box.path.clear();
        if (box.edit)
            box.edit->clear();
        return;
    }
    (box.chooser->types.table.isEmpty() ? box.key : box.path) = value;
    // The edit shows the chooser's display text, while key or path carries the value the filter
    // uses.
    box.edit->setText(shown);
}

QList<QuickBox> TfrmRootReport::quickBoxes() const
{
    QList<QuickBox> out;
    for (const auto &box : m_boxes) {
        QuickBox q = box->meta;
        if (box->date) {
            q.text = box->date->text();
            q.date = box->date->date();
        } else {
            q.text = box->edit->text();
            q.key = box->key;
            // A typed tag-4 box uses its trimmed text as the path; a chooser box uses the path it
            // chose.
            q.path = box->meta.tag == 4 && !box->chooser ? q.text.trimmed() : box->path;
        }
        out << q;
    }
    return out;
}

// Tag 0 matches any box of the field except date boxes, which need their own tag; field names
// compare without case. Returns false when nothing matched, for instance a field the panel lacks.
bool TfrmRootReport::setBox(const QString &field, int tag, const QString &text)
{
    for (const auto &box : std::as_const(m_boxes)) {
        if (box->meta.fieldsName.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        if (tag != 0 && box->meta.tag != tag)
            continue;
        if (box->date) {
            if (tag == 0)
                continue;
            box->date->setText(text);
        } else {
            box->edit->setText(text);
        }
        return true;
    }
    return false;
}

// Only non-blank date boxes are passed on when drilling, keyed "field#tag" as setBox reads them.
QHash<QString, QString> TfrmRootReport::boxTexts() const
{
    QHash<QString, QString> out;
    for (const QuickBox &q : quickBoxes())
        if (!q.text.trimmed().isEmpty() && (q.tag == 31 || q.tag == 32))
            out.insert(QStringLiteral("%1#%2").arg(q.fieldsName).arg(q.tag), q.text);
    return out;
}

void TfrmRootReport::clearBoxes()
{
    for (const auto &box : std::as_const(m_boxes)) {
        box->key.clear();
        box->path.clear();
        if (box->date)
            box->date->clear();
        else
            box->edit->clear();
    }
}

// Every search ends here; it does nothing until IniForm has found the SQL.
void TfrmRootReport::start(const BuiltCondition &condition)
{
    FormContext &context = FormContext::current();
    if (!context.dmfm || m_sql.isEmpty())
        return;
    Connection &book = context.dmfm->PADOConnetion1();
    // The condition is kept for refresh, drilling and printing, even when a parameterised query
    // leaves it out of the SQL.
    m_condition = condition;
    m_conditionLine->setText(conditionCaption + condition.explain);
    const Condition fixed = FormContext::current().session
        ? QueryFixedCondition(m_query, *FormContext::current().session)
        : Condition();
    QString sql;
    Params params;
    // A parameterised query gets no condition in the statement; QueryParameters fills its
    // parameters from the boxes instead.
    if (m_query.ownSearch) {
        sql = QueryStatement(m_sql, fixed.sql, {});
        params = QueryParameters(sql, quickBoxes());
    } else {
        sql = QueryStatement(m_sql, fixed.sql, condition);
        params = condition.params;
    }
    // The fixed condition's parameters are added last, on top of those of the chosen condition.
    for (auto it = fixed.params.cbegin(); it != fixed.params.cend(); ++it)
        params.insert(it.key(), it.value());
    m_status->setText(QStringLiteral("Reading…"));
    // The footer sums are reset so a previous closing balance is not shown while reading.
    if (!m_query.balance.isEmpty() && !m_query.sumFields.isEmpty())
        m_grid->setFooterSums(m_query.sumFields.mid(1)); // no closing balance until loaded
    // The loader reports back through the signals connected in the constructor, and whenLoaded
    // runs when it finishes.
    m_loader.start(book.profile(), book.databaseName(), sql, params, &m_rows);
}

void TfrmRootReport::whenLoaded(int rows)
{
    if (!m_query.balance.isEmpty()) {
        // The balance column's total is where the balances end, not a sum of running figures.
        if (const std::optional<double> end = ApplyRunningBalance(m_rows, m_query.balance))
            m_grid->setFooterValue(RunningBalanceField(m_query.balance), *end);
    }
    m_status->setText(QStringLiteral("%1 rows").arg(rows));
    // Redraws the chart from the new rows; without a chart this does nothing.
    drawChart();
    Q_EMIT loaded(rows);
}

void TfrmRootReport::runCondition(const BuiltCondition &condition)
{
    // A parameterised query ignores the given condition and searches with its boxes.
    if (m_query.ownSearch) {
        quickSearch();
        return;
    }
    start(condition);
}

void TfrmRootReport::quickSearch()
{
    FormContext &context = FormContext::current();
    if (!context.dmfm)
        return;
    const QList<QuickBox> boxes = quickBoxes();
    if (m_query.ownSearch) {
        // Dates are checked only for a parameterised query; a refusal stops the search with a
        // hint.
        const QString refused = CheckQueryDates(boxes);
        if (!refused.isEmpty()) {
            messages.hint(refused);
            return;
        }
    }
    const BuiltCondition built
        = BuildFilterCondition(context.dmfm->PADOConnetion1().dialect(), QuickPanelRows(boxes));
    // A parameterised query shows the explanation only: its values travel as parameters.
    start(m_query.ownSearch ? BuiltCondition {{}, {}, built.explain} : built);
}

void TfrmRootReport::advancedSearch()
{
    // Entering advanced mode empties the boxes and hides the panel, whether or not a condition is
    // then chosen.
    clearBoxes();
    m_panel->hide();
    m_modeButton->setText(QStringLiteral("Quik Search"));
    BuiltCondition condition;
    // Cancel leaves the previous rows and condition in place.
    if (!AskFilterCondition(this, m_query.moduleNo, m_filterRows, &condition, runFilter))
        return;
    // An empty condition changes nothing.
    if (condition.isEmpty())
        return;
    start(condition);
}

void TfrmRootReport::showQuickPanel()
{
    m_panel->setVisible(!m_boxes.isEmpty());
    m_modeButton->setText(QStringLiteral("Advanced Search"));
    // Shows the explanation of the last condition run again.
    m_conditionLine->setText(conditionCaption + m_condition.explain);
}

void TfrmRootReport::applyPeriod(Period period)
{
    FormContext &context = FormContext::current();
    if (!context.dmfm)
        return;
    Connection &book = context.dmfm->PADOConnetion1();
    const PeriodRange range = RangeOf(period, GetServerTime(book).date());
    // With the panel shown and date boxes present, the period fills those boxes and runs the quick
    // search. Otherwise PeriodCondition builds a date condition from the filter fields, and an
    // empty one leaves the rows alone.
    if (m_panel->isVisible()) {
        bool any = false;
        for (const auto &box : std::as_const(m_boxes))
            if (box->date) {
                box->date->setDate(box->meta.tag == 31 ? range.begin : range.end);
                any = true;
            }
        if (any) {
            quickSearch();
            return;
        }
    }
    const BuiltCondition c = PeriodCondition(m_fields, range);
    if (!c.isEmpty())
        start(c);
}

void TfrmRootReport::refresh()
{
    // Repeats the last condition; a parameterised query reads its boxes again inside start.
    start(m_condition);
}

void TfrmRootReport::toggleCondition()
{
    // In a chart window the rows give way to the chart instead.
    QWidget *w = m_chartView ? static_cast<QWidget *>(m_grid) : m_conditionLine;
    w->setVisible(!w->isVisible());
}

void TfrmRootReport::drawChart()
{
    if (!m_chartView)
        return;
    auto *chart = new QChart;
    chart->setTitle(windowTitle());
    // Index 1 is the "Pie " entry.
    const bool pie = m_chartKind->currentIndex() == 1;
    // A pie of many thin slices says nothing: the smallest share one "Other" slice.
    const QList<ChartPoint> points
        = ChartPoints(m_rows, m_query.chartLabel, m_query.chartValue, pie ? 10 : 0);
    if (pie) {
        auto *series = new QPieSeries(chart);
        for (const ChartPoint &p : points)
            series->append(p.label, p.value)->setLabelVisible(true);
        chart->addSeries(series);
    } else {
        auto *set = new QBarSet(m_query.chartValue);
        QStringList labels;
        for (const ChartPoint &p : points) {
            *set << p.value;
            labels << p.label;
        }
        auto *series = new QBarSeries(chart);
        series->append(set);
        chart->addSeries(series);
        auto *x = new QBarCategoryAxis(chart);
        x->append(labels);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        auto *y = new QValueAxis(chart);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
        chart->legend()->hide();
    }
    // setChart releases the old chart without deleting it, so it is deleted here, once the view no
    // longer shows it.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

bool TfrmRootReport::saveChart(const QString &fileName)
{
    // Returns false without a chart or when the image cannot be written; the format follows the
    // file name's extension.
    return m_chartView && m_chartView->grab().save(fileName);
}

void TfrmRootReport::exportRows()
{
    ExportGridToChosenFile(m_grid, windowTitle(), chooseExportFile);
}

void TfrmRootReport::drill(int row)
{
    // Rows out of range, such as -1 when nothing is current, open nothing.
    if (row < 0 || row >= m_rows.rowCount())
        return;
    const QueryDrill &d = m_query.drill;
    WindowArgs args;
    switch (d.kind) {
    case QueryDrill::Kind::None:
        return;
    case QueryDrill::Kind::List: {
        // A List drill needs its column in the rows. DrillCondition narrows the current condition
        // by the row's value and explains it with the column's display label.
        if (!m_rows.hasField(d.column))
            return;
        const BuiltCondition narrowed
            = DrillCondition(m_condition, d, m_rows.value(row, d.column),
                             m_rows.field(m_rows.fieldIndex(d.column)).displayLabel());
        QVariantMap boxes;
        const QHash<QString, QString> texts = boxTexts();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            boxes.insert(it.key(), it.value());
        args.insert(QLatin1String(ArgCondition), ConditionArg(narrowed));
        args.insert(QLatin1String(ArgBoxes), boxes);
        OpenRegisteredWindow(d.target, args, true);
        return;
    }
    case QueryDrill::Kind::Boxes: {
        QVariantMap boxes;
        const QHash<QString, QString> texts = boxTexts();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            boxes.insert(it.key(), it.value());
        // Each listed column is passed as "column#0", which setBox matches against the non-date
        // box of that field.
        for (const QString &column : d.boxes)
            if (m_rows.hasField(column))
                boxes.insert(column + QStringLiteral("#0"), m_rows.value(row, column).toString());
        args.insert(QLatin1String(ArgBoxes), boxes);
        OpenRegisteredWindow(d.target, args, true);
        return;
    }
    default: {
        // An empty module means the row leads to no bill.
        const QString module = DrillBillModule(d, m_rows, row);
        if (module.isEmpty())
            return;
        // ByColumn reads the bill number from OrderNo; the other bill kinds read it from the
        // drill's own column.
        const QString column
            = d.kind == QueryDrill::Kind::ByColumn ? QStringLiteral("OrderNo") : d.column;
        args.insert(QLatin1String(ArgBillNo), m_rows.value(row, column).toString());
        OpenRegisteredWindow(module, args, true);
    }
    }
}

bool TfrmRootReport::CanPrint()
{
    // An empty result is refused with a hint instead of printing a blank report.
    if (m_rows.rowCount() > 0)
        return true;
    messages.hint(QStringLiteral("No data can be printed!"));
    return false;
}

QString TfrmRootReport::PrintCondition()
{
    return conditionCaption + m_condition.explain;
}

reports::ReportData TfrmRootReport::PrintData()
{
    reports::ReportData data;
    // Only the master rows are handed to the report; no detail set is filled.
    data.master = &m_rows;
    return data;
}

void TfrmRootReport::SetReportVariables(QVariantMap &variables)
{
    // The base variables go in first, then this window's condition explanation.
    TfrmRootMDI::SetReportVariables(variables);
    variables.insert(QStringLiteral("查询条件"), m_condition.explain);
}

void RegisterQueryWindows()
{
    for (const QueryDescriptor &q : QueryDescriptors()) {
        // A module that already has a registered window keeps it.
        if (FindWindowFactory(q.moduleNo))
            continue; // a window of its own registered first
        // The descriptor is captured by value, so every window built later starts from its own
        // copy.
        RegisterWindow(q.moduleNo, [q](QWidget *parent, const WindowArgs &args) {
            return new TfrmRootReport(q, args, parent);
        });
    }
}

} // namespace vorta
