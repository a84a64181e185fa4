#pragma once

#include "core/session.h"
#include "forms/TfrmRootDialog.h"
#include "masterdata/baseimport.h"

#include <QAtomicInteger>

#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QThread;

namespace vorta {

// "Import  Base Data": a wizard that copies rows of a spreadsheet, an Access file or a table of
// another database into a base list of the open book. Reading the source and importing run on
// worker threads (the import on its own connection), so the window answers throughout.
class TfrmImportBaseInfo : public TfrmRootDialog
{
    Q_OBJECT
public:
    // book: the workstation's book (the import opens its own connection to the same one);
    // session: the operator who imports.
    TfrmImportBaseInfo(Connection &book, const Session &session, QWidget *parent = nullptr);
    ~TfrmImportBaseInfo() override;

    enum Page { ChooseSource, ExcelPage, AccessPage, DatabasePage, FieldPage };
    // The source the field page offers (the "Next" of a source page opens it off the window's
    // thread); lists its tables and chooses the first.
    void useSource(std::unique_ptr<SheetSource> source);
    // Chooses a table of the source: its columns fill the mapping grid, mapped by caption.
    void chooseTable(int index);
    void chooseTarget(int index);
    // "Import", in the mode chosen; the report fills the result box when it ends.
    void startImport();
    bool isBusy() const { return m_busy; }
    int batchRows = 500;

    QStackedWidget *pages;
    QRadioButton *excel, *access, *database;
    QLineEdit *excelPath, *accessPath;
    QComboBox *excelEncoding;
    QComboBox *driver;
    QLineEdit *serverName, *userName, *password, *databaseName;
    QListWidget *tables;
    QComboBox *targets, *mode;
    QTableWidget *mapping;
    QPushButton *importButton, *stopButton, *exportButton;
    QProgressBar *progress;
    QPlainTextEdit *result;

protected:
    void reject() override;

private:
    void next();
    void openSource(const std::function<std::unique_ptr<SheetSource>(QString *)> &open);
    // Runs work off the window's thread; then runs done on it. The window stays usable.
    void runOffThread(std::function<void()> work, std::function<void()> done,
                      bool stoppable = false);
    void setBusy(bool busy);
    void exportReport();
    QList<ImportMapping> currentMapping() const;

    Connection &m_book;
    Session m_session;
    QThread *m_worker = nullptr;
    std::shared_ptr<SheetSource> m_source;
    SheetTable m_table;
    bool m_busy = false;
    bool m_closeWhenDone = false;
    QAtomicInteger<int> m_stop = 0;
    QList<QPushButton *> m_navigation;
};

} // namespace vorta
