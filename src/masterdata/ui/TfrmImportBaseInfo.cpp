/*
 * A five-page wizard that imports base data into one of the import targets, from a spreadsheet or
 * text table, an Access file or another database. The first page picks the kind of source, the
 * next three gather its path or connection, and next() opens it off the GUI thread before
 * useSource() lists its tables on the field page. Choosing a table reads it into m_table, and
 * chooseTarget() rebuilds the column mapping from automatic guesses. startImport() then runs the
 * import on its own connection. Every background step goes through runOffThread(), which owns
 * m_worker, locks navigation through setBusy() and clears m_stop; the Stop button, reject() and
 * the destructor set m_stop to end an import early.
 */
#include "masterdata/ui/TfrmImportBaseInfo.h"

#include "masterdata/importsources.h"
#include "platform/connection.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>

namespace vorta {

namespace {

// Builds one wizard page: a heading, the body stretched to fill the height, and the buttons
// right-aligned in a row below it.
QWidget *page(QWidget *parent, const QString &title, QLayout *body,
              const QList<QPushButton *> &buttons)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    auto *heading = new QLabel(title, w);
    QFont bold = heading->font();
    bold.setBold(true);
    // The heading is 1.3 times the dialog's font size, so at 9 points it is about 11.7 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    v->addWidget(heading);
    v->addLayout(body, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    v->addLayout(row);
    return w;
}

// A path box with its "..." chooser.
QHBoxLayout *pathRow(QWidget *parent, QLineEdit *path, const QString &filter)
{
    auto *browse = new QPushButton(QStringLiteral("..."), parent);
    browse->setFixedWidth(32);
    // The file dialog opens at whatever the box already holds. Cancelling returns an empty name,
    // which leaves the box unchanged.
    QObject::connect(browse, &QPushButton::clicked, parent, [parent, path, filter] {
        const QString chosen
            = QFileDialog::getOpenFileName(parent, QString(), path->text(), filter);
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(path, 1);
    row->addWidget(browse);
    return row;
}

} // namespace

TfrmImportBaseInfo::TfrmImportBaseInfo(Connection &book, const Session &session, QWidget *parent)
    : TfrmRootDialog(QLatin1String(ImportModuleNo), parent)
    , m_book(book)
    , m_session(session)
{
    setWindowTitle(QStringLiteral("Import  Base Data"));
    pages = new QStackedWidget(this);
    // Every button made here is added to m_navigation, so setBusy() disables it while background
    // work runs. The Stop button is made without this helper so it can stay usable during an
    // import.
    const auto button = [this](const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        m_navigation << b;
        return b;
    };
    // These helpers make a fresh button on each call, because each page's row needs its own
    // widget.
    const auto cancel = [&] {
        return button(QStringLiteral("Cancel"), [this] { reject(); });
    };
    const auto previous = [&] {
        return button(QStringLiteral("Previous"), [this] { pages->setCurrentIndex(ChooseSource); });
    };
    const auto nextButton = [&] {
        return button(QStringLiteral("Next"), [this] { next(); });
    };

    // 1. The kind of source.
    auto *kinds = new QGroupBox(QStringLiteral("Data Source Type"), this);
    // next() and useSource() pick pages by index, so the order of the addWidget calls below is the
    // order those page indices must follow.
    excel = new QRadioButton(QStringLiteral("Excel "), kinds);
    access = new QRadioButton(QStringLiteral("Access "), kinds);
    database = new QRadioButton(QStringLiteral("SQL Server"), kinds);
    excel->setToolTip(QStringLiteral("A workbook or text table: .xls, .xlsx, .ods, .csv"));
    database->setToolTip(QStringLiteral("A table of another database: PostgreSQL, SQLite or an "
                                        "ODBC data source"));
    excel->setChecked(true);
    auto *kindsLayout = new QVBoxLayout(kinds);
    for (QRadioButton *r : {excel, access, database})
        kindsLayout->addWidget(r);
    auto *first = new QVBoxLayout;
    first->addWidget(kinds);
    first->addStretch();
    pages->addWidget(
        page(this, QStringLiteral("Choose data sourse"), first, {nextButton(), cancel()}));

    // 2. A spreadsheet.
    excelPath = new QLineEdit(this);
    auto *excelForm = new QFormLayout;
    excelForm->addRow(QStringLiteral("Path："),
                      pathRow(this, excelPath,
                              QStringLiteral("EXCEL File(*.xls *.xlsx *.ods *.csv);;All File(*)")));
    // A text table's encoding: found (UTF-8, else GBK) unless the operator names it; any
    // encoding iconv knows may be typed.
    excelEncoding = new QComboBox(this);
    excelEncoding->setObjectName(QStringLiteral("excelEncoding"));
    excelEncoding->setEditable(true);
    // The first entry carries empty data, meaning the encoding is detected. Named entries carry
    // their own name as data.
    excelEncoding->addItem(QStringLiteral("UTF-8 or GBK"), QString());
    for (const char *name : {"UTF-8", "GBK", "GB18030", "Latin1", "CP1252", "Big5", "UTF-16"})
        excelEncoding->addItem(QLatin1String(name), QLatin1String(name));
    excelForm->addRow(QStringLiteral("Text encoding (.csv)："), excelEncoding);
    pages->addWidget(page(this, QStringLiteral("Import from Excel"), excelForm,
                          {previous(), nextButton(), cancel()}));

    // 3. An Access file. mdbtools reads it without Jet's password, so none is asked.
    accessPath = new QLineEdit(this);
    auto *accessForm = new QFormLayout;
    accessForm->addRow(
        QStringLiteral("Path："),
        pathRow(this, accessPath, QStringLiteral("Access File(*.mdb *.accdb);;All File(*)")));
    pages->addWidget(page(this, QStringLiteral("Import from Access"), accessForm,
                          {previous(), nextButton(), cancel()}));

    // 4. Another database. The password is used for this import only and never stored.
    driver = new QComboBox(this);
    for (const QString &d : DatabaseSourceDrivers())
        driver->addItem(d == QLatin1String("QPSQL")         ? QStringLiteral("PostgreSQL")
                            : d == QLatin1String("QSQLITE") ? QStringLiteral("SQLite file")
                                                            : QStringLiteral("ODBC data source"),
                        d);
    serverName = new QLineEdit(this);
    serverName->setPlaceholderText(QStringLiteral("host or host:port"));
    userName = new QLineEdit(this);
    password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    databaseName = new QLineEdit(this);
    auto *dbForm = new QFormLayout;
    dbForm->addRow(QStringLiteral("Driver"), driver);
    dbForm->addRow(QStringLiteral("Server Name"), serverName);
    dbForm->addRow(QStringLiteral("Admistrator"), userName);
    dbForm->addRow(QStringLiteral("Password"), password);
    dbForm->addRow(QStringLiteral("Database Name"), databaseName);
    // The Password and Administrator boxes are disabled only for SQLite. The Server Name box is
    // enabled only for PostgreSQL.
    const auto driverChanged = [this] {
        // An SQLite file needs only its path; an ODBC data source names its server itself.
        const QString d = driver->currentData().toString();
        serverName->setEnabled(d == QLatin1String("QPSQL"));
        userName->setEnabled(d != QLatin1String("QSQLITE"));
        password->setEnabled(d != QLatin1String("QSQLITE"));
    };
    connect(driver, &QComboBox::currentIndexChanged, this, driverChanged);
    // Called once by hand so the first driver's enabled state is set before any change signal
    // fires.
    driverChanged();
    pages->addWidget(page(this, QStringLiteral("Import from SQL Server"), dbForm,
                          {previous(), nextButton(), cancel()}));

    // 5. Tables, target, mapping, result.
    tables = new QListWidget(this);
    targets = new QComboBox(this);
    for (const ImportTarget &t : ImportTargets())
        targets->addItem(t.caption);
    mode = new QComboBox(this);
    // The mode is stored as the item data, and startImport() casts it back to ImportMode.
    mode->addItem(QStringLiteral("Row by row"), int(ImportMode::RowByRow));
    mode->addItem(QStringLiteral("All or nothing"), int(ImportMode::AllOrNothing));
    mode->addItem(QStringLiteral("Dry run (write nothing)"), int(ImportMode::DryRun));
    mode->setToolTip(QStringLiteral(
        "Row by row: a failed row is reported and the others are imported.\nAll or nothing: "
        "one failed row and nothing is imported.\nDry run: shows what would be imported."));
    mapping = new QTableWidget(0, 2, this);
    mapping->setHorizontalHeaderLabels(
        {QStringLiteral("Exterior Field"), QStringLiteral("Objective Field")});
    mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mapping->verticalHeader()->hide();
    importButton = button(QStringLiteral("Import"), [this] { startImport(); });
    stopButton = new QPushButton(QStringLiteral("Stop"), this);
    stopButton->setEnabled(false);
    // The flag is read by the worker's progress callback, which returns false once it is set, and
    // that ends the import.
    connect(stopButton, &QPushButton::clicked, this, [this] { m_stop = 1; });
    exportButton = button(QStringLiteral("Export"), [this] { exportReport(); });
    progress = new QProgressBar(this);
    progress->hide();
    result = new QPlainTextEdit(this);
    result->setReadOnly(true);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Exterior Table"), this));
    left->addWidget(tables);
    auto *right = new QVBoxLayout;
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(QStringLiteral("Objective Table"), this));
    targetRow->addWidget(targets, 1);
    targetRow->addWidget(mode);
    right->addLayout(targetRow);
    right->addWidget(mapping, 2);
    right->addWidget(progress);
    right->addWidget(new QLabel(QStringLiteral("Result"), this));
    right->addWidget(result, 1);
    auto *fields = new QHBoxLayout;
    fields->addLayout(left, 1);
    fields->addLayout(right, 2);
    pages->addWidget(page(this, QStringLiteral("Choose the Field"), fields,
                          {importButton, stopButton, exportButton, previous(), cancel()}));
    // Connected only after all pages exist, because the handlers use the mapping table and the
    // target list.
    connect(tables, &QListWidget::currentRowChanged, this, [this](int row) { chooseTable(row); });
    connect(targets, &QComboBox::currentIndexChanged, this, [this](int i) { chooseTarget(i); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    resize(860, 560);
}

TfrmImportBaseInfo::~TfrmImportBaseInfo()
{
    // Stops a running import and waits for its thread before members it may use are destroyed.
    m_stop = 1;
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

// Closing during background work first asks the operator. If they agree, the close is deferred to
// the thread's finished handler through m_closeWhenDone.
void TfrmImportBaseInfo::reject()
{
    if (m_busy) {
        if (!messages.ask(QStringLiteral("The import is running. Stop it and close? Imported row "
                                         "by row, the rows written so far stay.")))
            return;
        if (m_busy) { // the question waited; the work may have ended meanwhile
            m_stop = 1;
            // The finished handler in runOffThread() sees this flag and closes the dialog instead
            // of running its done step.
            m_closeWhenDone = true;
            return;
        }
    }
    TfrmRootDialog::reject();
}

// Runs work on a new thread, then runs done on the GUI thread once it finishes. The stoppable flag
// decides whether Stop is offered.
void TfrmImportBaseInfo::runOffThread(std::function<void()> work, std::function<void()> done,
                                      bool stoppable)
{
    setBusy(true);
    stopButton->setEnabled(stoppable);
    // Cleared on each run, so a Stop pressed during an earlier run does not end this one.
    m_stop = 0;
    m_worker = QThread::create(std::move(work));
    // finished is emitted from the worker thread. Because the handler's context is this dialog, it
    // runs queued on the GUI thread, where widgets may be touched.
    connect(m_worker, &QThread::finished, this, [this, done = std::move(done)] {
        m_worker->deleteLater();
        m_worker = nullptr;
        setBusy(false);
        if (m_closeWhenDone) {
            m_closeWhenDone = false;
            TfrmRootDialog::reject();
            return;
        }
        done();
    });
    m_worker->start();
}

// Locks or unlocks the navigation buttons, the table list, the target list and the mapping, so no
// second background step can start from them.
void TfrmImportBaseInfo::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton *b : std::as_const(m_navigation))
        b->setEnabled(!busy);
    if (!busy)
        stopButton->setEnabled(false);
    tables->setEnabled(!busy);
    targets->setEnabled(!busy);
    mapping->setEnabled(!busy);
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
}

// On the source page, this moves to the page of the chosen kind. On a source page, it checks the
// input and opens the source in the background.
void TfrmImportBaseInfo::next()
{
    if (pages->currentIndex() == ChooseSource) {
        pages->setCurrentIndex(excel->isChecked()        ? ExcelPage
                                   : access->isChecked() ? AccessPage
                                                         : DatabasePage);
        return;
    }
    if (pages->currentIndex() == ExcelPage || pages->currentIndex() == AccessPage) {
        const bool isExcel = pages->currentIndex() == ExcelPage;
        const QString path = (isExcel ? excelPath : accessPath)->text().trimmed();
        if (path.isEmpty()) {
            messages.hint(isExcel ? QStringLiteral("Please choose the Excel file!！")
                                  : QStringLiteral("Please choose the Access file!"));
            return;
        }
        if (!QFileInfo(path).isFile()) {
            messages.hint(QStringLiteral("File '") + path
                          + QStringLiteral("'not exist.Please check it!"));
            return;
        }
        const QString typed = excelEncoding->currentText().trimmed();
        // If the text matches the selected entry, that entry's data is used, so "UTF-8 or GBK"
        // gives an empty string for detection. Any other typed text, such as "EUC-KR", is passed
        // on as the encoding name.
        const QString encoding = excelEncoding->currentIndex() >= 0
                && excelEncoding->itemText(excelEncoding->currentIndex()) == typed
            ? excelEncoding->currentData().toString()
            : typed;
        openSource([path, isExcel, encoding](QString *error) {
            return isExcel ? OpenSheetSource(path, error, encoding) : OpenAccessSource(path, error);
        });
        return;
    }
    SourceDatabase source {driver->currentData().toString(), serverName->text().trimmed(),
                           userName->text().trimmed(), password->text(),
                           databaseName->text().trimmed()};
    // Only PostgreSQL needs a server and a user. SQLite and ODBC sources need only the database
    // name.
    const bool server = source.driver == QLatin1String("QPSQL");
    if (server && source.server.isEmpty()) {
        messages.hint(QStringLiteral("Please input the server name!"));
        return;
    }
    if (server && source.user.isEmpty()) {
        messages.hint(QStringLiteral("Please input the administrator name!"));
        return;
    }
    if (source.database.isEmpty()) {
        messages.hint(QStringLiteral("Please input the database name!"));
        return;
    }
    password->clear(); // held by the source for its reads, and nowhere else
    openSource([source](QString *error) { return OpenDatabaseSource(source, error); });
}

// The result and the error live in shared pointers, because the work lambda and the done lambda
// run on different threads after this call returns.
void TfrmImportBaseInfo::openSource(
    const std::function<std::unique_ptr<SheetSource>(QString *)> &open)
{
    auto opened = std::make_shared<std::unique_ptr<SheetSource>>();
    auto error = std::make_shared<QString>();
    runOffThread([open, opened, error] { *opened = open(error.get()); },
                 [this, opened, error] {
                     // A null source means the open failed, and the message written by the opener
                     // is shown.
                     if (!*opened) {
                         messages.error(*error);
                         return;
                     }
                     useSource(std::move(*opened));
                 });
}

// m_source takes ownership of the opened source and becomes shareable, which chooseTable() relies
// on.
void TfrmImportBaseInfo::useSource(std::unique_ptr<SheetSource> source)
{
    m_source = std::move(source);
    pages->setCurrentIndex(FieldPage);
    result->clear();
    {
        // Blocked so resetting the target does not rebuild a mapping for the previous table.
        const QSignalBlocker block(targets);
        targets->setCurrentIndex(0);
    }
    // Blocked while the list is refilled, so the read starts once, through the explicit
    // chooseTable(0) below, rather than from each change signal.
    const QSignalBlocker block(tables);
    tables->clear();
    tables->addItems(m_source->sheetNames());
    if (tables->count() > 0) {
        tables->setCurrentRow(0);
        chooseTable(0);
    }
}

void TfrmImportBaseInfo::chooseTable(int index)
{
    if (!m_source || index < 0)
        return;
    auto read = std::make_shared<SheetTable>();
    // The worker holds its own reference, so the source stays alive for the read even if another
    // source replaces m_source meanwhile.
    std::shared_ptr<SheetSource> source = m_source;
    runOffThread([source, read, index] { *read = ReadSheetTable(*source, index); },
                 [this, read] {
                     m_table = std::move(*read);
                     // The mapping is rebuilt from the new table's columns for the target that is
                     // already chosen.
                     chooseTarget(targets->currentIndex());
                     if (m_table.columns.isEmpty())
                         messages.hint(m_source->lastError().isEmpty()
                                           ? QString::fromLatin1(NoColumnsMessage)
                                           : m_source->lastError());
                 });
}

void TfrmImportBaseInfo::chooseTarget(int index)
{
    if (index < 0 || index >= ImportTargets().size())
        return;
    const ImportTarget &t = ImportTargets()[index];
    // The target's fields are read from the book, and the table's columns are matched to them
    // automatically, giving one mapping row per column.
    const QList<ImportField> fields = ImportFields(m_book, t);
    const QList<ImportMapping> automatic = AutoMapColumns(m_table.columns, fields, t);
    // Setting the count to zero first deletes the previous rows' items and combo boxes.
    mapping->setRowCount(0);
    mapping->setRowCount(int(automatic.size()));
    for (int r = 0; r < automatic.size(); ++r) {
        auto *source = new QTableWidgetItem(automatic[r].source);
        source->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mapping->setItem(r, 0, source);
        auto *choice = new QComboBox(mapping);
        // The empty first entry means the column is not imported.
        choice->addItem(QString(), QString());
        for (const ImportField &f : fields)
            choice->addItem(f.caption, f.field);
        // findData gives -1 when the automatic target is not among the fields, so max(0, …) falls
        // back to the empty, unmapped entry.
        choice->setCurrentIndex(std::max(0, choice->findData(automatic[r].target)));
        mapping->setCellWidget(r, 1, choice);
    }
}

// Reads each mapping row back as the exterior column, the chosen field (empty when unmapped) and
// the row's number.
QList<ImportMapping> TfrmImportBaseInfo::currentMapping() const
{
    QList<ImportMapping> out;
    for (int r = 0; r < mapping->rowCount(); ++r) {
        const auto *choice = qobject_cast<QComboBox *>(mapping->cellWidget(r, 1));
        out << ImportMapping {mapping->item(r, 0)->text(),
                              choice ? choice->currentData().toString() : QString(), r};
    }
    return out;
}

void TfrmImportBaseInfo::startImport()
{
    const int index = targets->currentIndex();
    if (m_busy || index < 0)
        return;
    const QList<ImportMapping> map = currentMapping();
    // The import starts only if at least one column is mapped to a field.
    if (std::none_of(map.begin(), map.end(),
                     [](const ImportMapping &m) { return !m.target.isEmpty(); }))
        return; // nothing mapped, nothing to do
    result->clear();
    // The upper bound is at least 1. A 0..0 range would turn the bar into a busy indicator for an
    // empty table.
    progress->setRange(0, std::max(1, int(m_table.rows.size())));
    progress->setValue(0);
    progress->show();
    const ImportTarget &t = ImportTargets()[index];
    const ImportMode chosen = ImportMode(mode->currentData().toInt());
    auto report = std::make_shared<ImportReport>();
    // Everything the worker needs is copied here, so it does not read dialog members other than
    // the progress bar and m_stop.
    const ServerProfile profile = m_book.profile();
    const QString dbName = m_book.databaseName();
    const Session session = m_session;
    const SheetTable rows = m_table; // shared, not copied: the rows stay as they are
    const int batch = batchRows;
    runOffThread(
        [=, this] {
            try {
                // The worker opens its own connection, because a Qt database connection may only
                // be used from the thread that created it.
                Connection own(QStringLiteral("BaseImport"));
                own.open(profile, dbName);
                *report = ImportBaseRows(
                    own, session, t, rows, map, chosen,
                    [this](int done, int) {
                        // This runs on the worker thread. The call is queued to the progress bar's
                        // GUI thread, and the return value tells the import whether to continue.
                        QMetaObject::invokeMethod(progress,
                                                  [this, done] { progress->setValue(done); });
                        return m_stop == 0;
                    },
                    batch);
            } catch (const DbError &e) {
                // A database failure, such as the connection not opening, becomes a single failed
                // line in the report instead of escaping the thread.
                report->lines << e.message();
                report->failed = 1;
            }
        },
        [this, report] {
            result->setPlainText(report->lines.join(QLatin1Char('\n')));
            result->moveCursor(QTextCursor::End);
            // A refusal in the report is also shown as an error message, besides being listed in
            // the report.
            if (!report->refusal.isEmpty())
                messages.error(report->refusal);
        },
        true);
}

// Saves the result text as shown. Nothing is written when there is no report or the save dialog is
// cancelled.
void TfrmImportBaseInfo::exportReport()
{
    if (result->toPlainText().isEmpty())
        return;
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export"), QStringLiteral("import-report.txt"),
        QStringLiteral("Text File(*.txt);;All File(*)"));
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        messages.error(QStringLiteral("Cannot write %1: %2").arg(name, file.errorString()));
        return;
    }
    // In text mode, the line endings are translated to the platform's own on write.
    QTextStream(&file) << result->toPlainText() << '\n';
}

} // namespace vorta
