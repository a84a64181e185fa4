/*
 * Fills the desktop's three panels. The pending-bill counts and the sales chart come from two
 * RowLoaders, which fill m_pendingRows and m_chartRows and then signal finished or failed. The
 * back-office figures come from a QThread that opens its own connection and calls the "Operations"
 * procedure. IniForm has to run before any search: it hides the panels the operator may not see,
 * and searchBills and searchChart check isHidden to skip them. Clicking a pending kind opens the
 * bill report, limited to that kind and to the first date range.
 */
#include "shell/ui/TfrmMainDock.h"

#include "core/billkinds.h"
#include "core/dbroutines.h"
#include "core/procedures.h"
#include "core/rights.h"
#include "forms/icons.h"
#include "forms/windowregistry.h"
#include "platform/connection.h"
#include "platform/rowloader.h"
#include "reports/ui/TfrmRootReport.h"

#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>

namespace vorta {

namespace {

// The kinds of V_JXCAllOrder as the bill report names them.
QString billKindCaption(const QString &kind)
{
    // When a kind has no entry, its raw code is shown instead, so an unknown kind still gets a
    // caption.
    const BillKindInfo *info = FindBillKindInfo(kind);
    return info ? info->caption : kind;
}

// Every range box opens a calendar and shows its date as yyyy-MM-dd.
QDateEdit *dateBox(QWidget *parent, const QDate &date)
{
    auto *box = new QDateEdit(date, parent);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return box;
}

// The days of a range as bound values: from the first day's start to the day after the last.
Params dayRange(const QDate &from, const QDate &to)
{
    // The end bound is the start of the next day and is compared with "<", so every moment of the
    // last day counts. For example, 1 to 3 March binds b = 1 March 00:00 and e = 4 March 00:00.
    return {{QStringLiteral("b"), QDateTime(from, QTime(0, 0))},
            {QStringLiteral("e"), QDateTime(to.addDays(1), QTime(0, 0))}};
}

constexpr const char *DatesMessage = "Please select the start and end dates！";

} // namespace

// Both loaders are children of the window, so Qt deletes them along with it.
TfrmMainDock::TfrmMainDock(Connection &book, const Session &session, QWidget *parent)
    : TfrmRootMDI(QStringLiteral("frmMainDock"), parent)
    , m_book(book)
    , m_session(session)
    , m_pendingLoader(new RowLoader(this))
    , m_chartLoader(new RowLoader(this))
{
    setWindowTitle(QStringLiteral("Easy Desktop"));
    // The defaults come from the server's date, not the workstation's. Both ranges start 15 days
    // back and end today.
    const QDate today = GetServerTime(book).date();
    billsFrom = dateBox(this, today.addDays(-15));
    billsTo = dateBox(this, today);
    chartFrom = dateBox(this, today.addDays(-15));
    chartTo = dateBox(this, today);
    pending = new QListWidget(this);
    figures = new QListWidget(this);
    for (QListWidget *list : {pending, figures}) {
        list->setFocusPolicy(Qt::NoFocus);
        list->setAlternatingRowColors(true);
    }
    // Each item carries its raw bill kind in Qt::UserRole, which showPending sets; the click hands
    // that item on.
    connect(pending, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { openBillReport(item); });
    chart = new QChartView(new QChart, this);
    chart->setRenderHint(QPainter::Antialiasing);
    chart->chart()->legend()->hide();
    chart->setMinimumHeight(200);
    chart->setFocusPolicy(Qt::NoFocus);

    // A date range with its "Search", which reloads what the range governs.
    const auto rangeRow = [this](QDateEdit *from, QDateEdit *to, auto search) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("From"), this));
        row->addWidget(from);
        row->addWidget(new QLabel(QStringLiteral("To"), this));
        row->addWidget(to);
        auto *b = new QPushButton(ProgramIcon(QStringLiteral("edit-find")),
                                  QStringLiteral("Search"), this);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, search);
        row->addWidget(b);
        row->addStretch();
        return row;
    };
    QHBoxLayout *billsRange = rangeRow(billsFrom, billsTo, [this] { searchBills(); });
    auto *pendingPanel = new QGroupBox(QStringLiteral("Pending receipt"), this);
    (new QVBoxLayout(pendingPanel))->addWidget(pending);
    figuresPanel = new QGroupBox(QStringLiteral("Operation"), this);
    (new QVBoxLayout(figuresPanel))->addWidget(figures);
    chartPanel = new QGroupBox(QStringLiteral("Sales"), this);
    auto *chartLayout = new QVBoxLayout(chartPanel);
    QHBoxLayout *chartRange = rangeRow(chartFrom, chartTo, [this] { searchChart(); });
    chartLayout->addLayout(chartRange);
    chartLayout->addWidget(chart, 1);

    auto *grid = new QGridLayout(this);
    grid->addLayout(billsRange, 0, 0, 1, 2);
    grid->addWidget(pendingPanel, 1, 0);
    grid->addWidget(figuresPanel, 1, 1);
    grid->addWidget(chartPanel, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);

    // Once finished fires, the rows are in the DataSet given to start. A failure is only reported,
    // so the panel keeps whatever it showed before.
    connect(m_pendingLoader, &RowLoader::finished, this, [this] { showPending(); });
    connect(m_chartLoader, &RowLoader::finished, this, [this] { showChart(); });
    connect(m_pendingLoader, &RowLoader::failed, this,
            [this](const QString &why) { messages.error(why); });
    connect(m_chartLoader, &RowLoader::failed, this,
            [this](const QString &why) { messages.error(why); });
    resize(760, 560);
}

// Visibility is set before the searches run, because both searches test isHidden to decide what
// they read.
void TfrmMainDock::IniForm()
{
    // The figures and the chart are shown only to those who may see the takings.
    figuresPanel->setVisible(HasModuleRight(m_book, m_session, QStringLiteral("SeeShopMoney")));
    chartPanel->setVisible(HasModuleRight(m_book, m_session, QStringLiteral("SeeMonthMoney")));
    searchBills();
    searchChart();
}

TfrmMainDock::~TfrmMainDock()
{
    // The figures read may still be running when the window closes. Deleting a running QThread is
    // not allowed, so the destructor waits for it to end first.
    if (m_figuresWorker) {
        m_figuresWorker->wait();
        delete m_figuresWorker;
    }
}

void TfrmMainDock::setBatchSize(int rows)
{
    // Both loaders always take the same batch size.
    m_pendingLoader->batchSize = rows;
    m_chartLoader->batchSize = rows;
}

bool TfrmMainDock::isLoading() const
{
    // m_figuresWorker is non-null only while a figures read runs; its finished handler sets it
    // back to null.
    return m_pendingLoader->isLoading() || m_chartLoader->isLoading() || m_figuresWorker;
}

void TfrmMainDock::searchBills()
{
    // A range that ends before it starts is refused with a hint. Nothing reloads, and the list
    // keeps its old rows.
    if (billsFrom->date() > billsTo->date()) {
        messages.hint(QString::fromUtf8(DatesMessage));
        return;
    }
    // The list is cleared at once, so old counts do not stand while the new ones load.
    pending->clear();
    // Counts unaudited bills (CheckFlag=0) per kind, largest count first and ties by kind.
    // showPending reads the result once the loader finishes.
    m_pendingLoader->start(m_book.profile(), m_book.databaseName(),
                           QStringLiteral("SELECT OrderType, COUNT(*) AS OrderCount FROM "
                                          "V_JXCAllOrder WHERE CheckFlag=0 AND OrderDate>=:b AND "
                                          "OrderDate<:e GROUP BY OrderType ORDER BY OrderCount "
                                          "DESC, OrderType"),
                           dayRange(billsFrom->date(), billsTo->date()), &m_pendingRows);
    // The figures follow the bills range, not the chart range. They are not read when IniForm has
    // hidden their panel.
    if (!figuresPanel->isHidden())
        loadFigures();
}

void TfrmMainDock::searchChart()
{
    if (chartFrom->date() > chartTo->date()) {
        messages.hint(QString::fromUtf8(DatesMessage));
        return;
    }
    // The panel is hidden when the operator lacks the right, so nothing is read for it.
    if (chartPanel->isHidden())
        return;
    // The bills themselves, summed by day here: a day is written differently by each server.
    // The sales the figures count, and no others.
    m_chartLoader->start(m_book.profile(), m_book.databaseName(),
                         QStringLiteral("SELECT h.OrderDate, COALESCE(h.Amount,0) AS Amount FROM ")
                             + DeliveredSales(),
                         dayRange(chartFrom->date(), chartTo->date()), &m_chartRows);
}

void TfrmMainDock::showPending()
{
    // The list is rebuilt from scratch each time the loader finishes.
    pending->clear();
    for (int r = 0; r < m_pendingRows.rowCount(); ++r) {
        // Column 0 holds the kind code and column 1 its count. For example, a kind captioned X
        // with 12 bills reads "X(12)".
        const QString kind = m_pendingRows.value(r, 0).toString();
        auto *item = new QListWidgetItem(QStringLiteral("%1(%2)")
                                             .arg(billKindCaption(kind))
                                             .arg(m_pendingRows.value(r, 1).toInt()),
                                         pending);
        // The text shows the caption, so the code is kept here for openBillReport.
        item->setData(Qt::UserRole, kind);
        item->setIcon(ProgramIcon(QStringLiteral("document-edit")));
    }
}

void TfrmMainDock::showChart()
{
    // Every day of the range starts at zero, so days without sales plot as 0 instead of being
    // skipped. For example, 1 to 3 March gives three entries.
    m_daily.clear();
    for (int d = 0; d <= chartFrom->date().daysTo(chartTo->date()); ++d)
        m_daily.insert(chartFrom->date().addDays(d), 0.0);
    // Several bills on the same day add up. A row whose day is outside the map is ignored.
    for (int r = 0; r < m_chartRows.rowCount(); ++r) {
        const QDate day = m_chartRows.value(r, 0).toDateTime().date();
        if (m_daily.contains(day))
            m_daily[day] += m_chartRows.value(r, 1).toDouble();
    }
    auto *series = new QLineSeries;
    QPen pen = series->pen();
    pen.setWidth(2);
    series->setPen(pen);
    double top = 0;
    // Each point's x is the local midnight of its day in milliseconds since the epoch, as
    // QDateTimeAxis expects. top keeps the largest day total for the value axis.
    for (auto it = m_daily.cbegin(); it != m_daily.cend(); ++it) {
        series->append(double(QDateTime(it.key(), QTime(0, 0)).toMSecsSinceEpoch()), it.value());
        top = std::max(top, it.value());
    }
    QChart *c = chart->chart();
    // The old series and axes are removed so that each search replaces the plot instead of
    // stacking a new one on top.
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes())
        c->removeAxis(axis);
    c->addSeries(series);
    auto *days = new QDateTimeAxis;
    days->setFormat(QStringLiteral("MM-dd"));
    // Ticks fall on whole days only, each under its own day's point: as many as divide the
    // range evenly, eight at most.
    const int span = int(m_daily.size()) - 1;
    // span is the number of days minus one. With 15 days, span is 14, and t=8 divides it (14 % 7
    // == 0): 8 ticks, two days apart. With 16 days, span is 15, and the first divisor is t=6: 6
    // ticks, three days apart. With 14 days, span 13 has no divisor among t=3..8, so only the
    // first and last day are ticked.
    int ticks = 2;
    for (int t = std::min(8, span + 1); t > 2; --t)
        if (span % (t - 1) == 0) {
            ticks = t;
            break;
        }
    // A single day has span 0, so the axis runs 12 hours either side of it. With three ticks, the
    // middle tick falls on the day.
    if (span > 0) {
        days->setRange(QDateTime(m_daily.firstKey(), QTime(0, 0)),
                       QDateTime(m_daily.lastKey(), QTime(0, 0)));
    } else if (!m_daily.isEmpty()) { // one day: it stands in the middle of the axis
        days->setRange(QDateTime(m_daily.firstKey(), QTime(0, 0)).addSecs(-43200),
                       QDateTime(m_daily.firstKey(), QTime(0, 0)).addSecs(43200));
        ticks = 3;
    }
    days->setTickCount(ticks);
    auto *amounts = new QValueAxis;
    // The top gets 10% of headroom. With no sales at all, the axis still shows a scale of 0 to 4.
    amounts->setRange(0, top > 0 ? top * 1.1 : 4);
    // applyNiceNumbers may change both the range and the tick count, so the step below is computed
    // after it.
    amounts->applyNiceNumbers();
    // Labels as precise as the step between them, so no two read alike.
    const double step = (amounts->max() - amounts->min()) / std::max(1, amounts->tickCount() - 1);
    amounts->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    c->addAxis(days, Qt::AlignBottom);
    c->addAxis(amounts, Qt::AlignLeft);
    // The series is attached to the axes only after the chart holds them.
    series->attachAxis(days);
    series->attachAxis(amounts);
}

void TfrmMainDock::loadFigures()
{
    // A request made while a read runs is dropped. The figures then show the range that was
    // current when that read began.
    if (m_figuresWorker)
        return; // the figures being read will do
    figures->clear();
    // Both the thread and the finished handler hold these shared pointers, so whichever ends last
    // frees them.
    auto result = std::make_shared<Params>();
    auto error = std::make_shared<QString>();
    // The connection details and the range are copied before the thread starts, so the thread
    // never reads the widgets or m_book.
    const ServerProfile profile = m_book.profile();
    const QString dbName = m_book.databaseName();
    const Params range {{QStringLiteral("Begin"), billsFrom->date()},
                        {QStringLiteral("End"), billsTo->date()},
                        {QStringLiteral("Shop"), QString()}};
    m_figuresWorker = QThread::create([=] {
        try {
            // The thread opens a connection of its own instead of using m_book, which the window's
            // thread goes on using.
            Connection own(QStringLiteral("DeskFigures"));
            own.open(profile, dbName, true);
            *result = own.runCommand(
                [&](Connection &c) {
                    return CallProcedure(c, QStringLiteral("Operations"), range);
                },
                TxMode::ReadOnly);
        } catch (const DbError &e) {
            *error = e.message();
        }
    });
    // The handler's context is this window, so it runs on the window's thread; only there are the
    // widgets touched.
    connect(m_figuresWorker, &QThread::finished, this, [this, result, error] {
        // deleteLater is used because this runs inside the thread's own finished signal.
        m_figuresWorker->deleteLater();
        m_figuresWorker = nullptr;
        // A failed read shows its reason as the only item in the figures list.
        if (!error->isEmpty()) {
            figures->addItem(*error);
            return;
        }
        // Each pair is a caption and the key of its value in the procedure's result. For example,
        // HSaleAmount is shown as "Sales background Total Amount 1234.50", always with two
        // decimals.
        static const std::pair<const char *, const char *> rows[] = {
            {"Sales background Total Qty", "HSaleQty"},
            {"Sales background Total Back Qty", "HSaleOutQty"},
            {"Sales background Total Amount", "HSaleAmount"},
            {"Sales background Cash Amount:", "HCashAmount"},
            {"Sales background Bank Amount:", "HBankCardAmount"},
        };
        for (const auto &[caption, key] : rows)
            figures->addItem(QStringLiteral("%1 %2").arg(
                QLatin1String(caption),
                QString::number(result->value(QLatin1String(key)).toDouble(), 'f', 2)));
    });
    // The thread starts only after finished is connected, so its end cannot be missed.
    m_figuresWorker->start();
}

void TfrmMainDock::openBillReport(QListWidgetItem *item)
{
    const QString kind = item->data(Qt::UserRole).toString();
    BuiltCondition condition;
    // The report is filtered to the clicked kind, the state 'Pending', and the same exclusive day
    // range the counts used. The range is read from the first pair of boxes when the item is
    // clicked.
    condition.sql = QStringLiteral("a.OrderType = :kind AND a.CheckState = 'Pending' AND "
                                   "a.OrderDate >= :b AND a.OrderDate < :e");
    condition.params = dayRange(billsFrom->date(), billsTo->date());
    condition.params.insert(QStringLiteral("kind"), kind);
    // explain is the readable form of the condition, here kind, state and dates.
    condition.explain
        = QStringLiteral("[ Bill Kind:%1 ] [ State:Pending ] [ Date:%2 - %3 ]")
              .arg(billKindCaption(kind), billsFrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                   billsTo->date().toString(QStringLiteral("yyyy-MM-dd")));
    // The report window receives the whole condition as its one argument.
    OpenRegisteredWindow(QStringLiteral("frmQryAllOrderMsg"),
                         {{QLatin1String(ArgCondition), ConditionArg(condition)}}, true);
}

} // namespace vorta
