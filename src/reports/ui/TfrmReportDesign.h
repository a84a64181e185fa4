#pragma once

#include "forms/messagesink.h"
#include "reports/engine.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vorta {

class Connection;
class ReportDesigner;
struct Session;

// Asks a template's name (caption "Input" for a new one).
class TfrmRepNameInPut : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRepNameInPut(const QString &caption, const QString &name = {},
                              QWidget *parent = nullptr);
    QString name() const;
    QLineEdit *edit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};

// Asks the new name of a template.
class TfrmUpdateRptName : public TfrmRepNameInPut
{
    Q_OBJECT
public:
    explicit TfrmUpdateRptName(const QString &name, QWidget *parent = nullptr)
        : TfrmRepNameInPut(QStringLiteral("Rename"), name, parent)
    { }
};

// Offers the module's templates as models for a new one ("选择模板").
class TfrmReptModel : public QDialog
{
    Q_OBJECT
public:
    TfrmReptModel(Connection &book, const QString &moduleNo, QWidget *parent = nullptr);
    int chosenReportNo() const;
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table;
};

// The template manager of a window's module (caption "Design"): add from a blank template
// or a model, design, rename, delete, import and export ".frf" files byte for byte, and put
// the shipped templates back. Everything but export needs the "ReportDesign" right or an
// administrator.
class TfrmReportDesign : public QDialog
{
    Q_OBJECT
public:
    TfrmReportDesign(Connection &book, const Session &session, const QString &moduleNo,
                     const reports::ReportData &data, QWidget *parent = nullptr);

    // The operator's answers; tests replace them.
    MessageSink messages;
    std::function<QString(const QString &caption, const QString &initial)> askName; // null: Cancel
    std::function<int(void)> chooseModel; // a ReportNo, 0 for none, -1 to stop
    std::function<QString(bool save, const QString &suggested)> chooseFile;
    std::function<void(ReportDesigner &)> runDesigner;

    void reload();
    void selectRow(int row);
    QTableWidget *table() const { return m_table; }
    bool canDesign() const { return m_canDesign; }

    void add();
    void modify();
    void rename();
    void remove();
    void exportTemplate();
    void importTemplate();
    void restoreDefaults();

private:
    int currentReportNo() const;
    bool currentIsDefault() const;
    bool allowed();
    void design(int reportNo, const QString &name, const QByteArray &bytes);

    Connection &m_book;
    QString m_moduleNo;
    reports::ReportData m_data;
    bool m_canDesign;
    QTableWidget *m_table;
};

} // namespace vorta
