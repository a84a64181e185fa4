#pragma once

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QWidget>
#include <functional>

#include "forms/messagesink.h"
#include "reports/engine.h"

class QAction;
class QKeyEvent;
class QMenu;
class QToolButton;

namespace vorta {

class DataGrid;

// A control with this property set to true keeps its Enter (a password box that logs in)
// instead of moving the focus on.
inline constexpr const char *EnterKeyHandled = "enterKeyHandled";
// Set on a widget whose Up and Down keys do something of their own (a picker's search box).
inline constexpr const char *ArrowKeysHandled = "arrowKeysHandled";

// What every window of the system shares, whatever Qt class it is: the module identity that
// keys rights, logs, the dictionary and print templates; the action set; the operations a
// family overrides, in their fixed order; the show and close sequences with their log lines;
// the keyboard rules. Mixed into the QWidget and QDialog families below.
class FormRoot
{
public:
    FormRoot(QWidget *self, const QString &moduleNo);
    virtual ~FormRoot();
    FormRoot(const FormRoot &) = delete;
    FormRoot &operator=(const FormRoot &) = delete;

    QString strModuleNo;
    QString strModuleCName;
    QString strMDataSQL;
    QString strDDataSQL;
    QString strMTableName;
    QString strDTableName;
    bool OpNoViewRight = false;
    bool UpKey = false;

    // bAdd, bEdit, bDeleteLine, bDeleteOrder, bSave, bCancel, bPrint, bExport, bExcel, bRed,
    // bCheck, bQuit, bQuery, bCopy, bOtherA … bOtherD, bFirOrder, bLastOrder, bPreOrder,
    // bNextOrder, bUnCheck.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    // Whether rights leave the action enabled; true for a name the window lacks.
    bool allows(const QString &actionName) const;
    // The window of the system a widget belongs to, if any.
    static FormRoot *enclosing(const QWidget *widget);
    QStringList actionNames() const;
    // The actions whose enabled state rights decide.
    static const QStringList &rightBearingActions();

    // The operations a family overrides, in their slot order.
    virtual void initDbGrid(DataGrid *grid, const QString &dataNo);
    // The print menu of bPrint: the module's templates (or, without any, the grid as shown),
    // "-", "Design Report...".
    virtual void BuildPrintMenu();
    virtual void SetReportVariables(QVariantMap &variables);
    // Whether there is something to print; says why not. The base has nothing.
    virtual bool CanPrint() { return false; }
    // A print menu entry: a template prints (preview by the book's option), "Designer"
    // opens the template manager.
    virtual void PrintWithTemplate(QAction *entry);
    // What the templates print: the window's data sets.
    virtual reports::ReportData PrintData() { return {}; }
    // The list a window shows and the condition it was searched with: until a template is
    // designed for the module, it prints through one made from the grid's columns.
    virtual DataGrid *PrintGrid() { return nullptr; }
    virtual QString PrintCondition() { return {}; }
    virtual void ApplyRights();
    virtual void IniForm() { }

    void ClearEditControls();
    // The module whose rights this window acts under: its own, or for a dialog opened from
    // another window, that window's.
    QString rightsModule() const;
    void setRightsModule(const QString &moduleNo) { m_rightsModule = moduleNo; }
    MessageSink messages;
    // Windows that carry no open and close log lines.
    static bool isUnlogged(const QString &moduleNo);
    QWidget *widget() const { return m_self; }
    QMenu *printMenu();
    // A button for the window's button row that drops the print menu down.
    QToolButton *makePrintButton(QWidget *parent);

protected:
    // Unsaved edits make Escape ask before closing.
    virtual bool hasUnsavedEdits() const { return false; }
    virtual QString unsavedEditsQuestion() const
    {
        return QStringLiteral("The data has been changed. Are you sure to close without saving?");
    }

private:
    friend class FormEventFilter;
    void formShow();
    bool formClose();
    bool formKeyDown(QWidget *focus, QKeyEvent *event);
    void developerKey(const QString &what);
    void writeLog(const QString &text);

    QWidget *m_self;
    QString m_rightsModule;
    QHash<QString, QAction *> m_actions;
    bool m_shown = false;
    bool m_refused = false;
    QMenu *m_printMenu = nullptr;
};

// A window that is neither a dialog nor an MDI child (the main window family).
class TfrmRoot : public QWidget, public FormRoot
{
    Q_OBJECT
public:
    explicit TfrmRoot(const QString &moduleNo, QWidget *parent = nullptr);
};

// A window that opens inside the main window's MDI area and is destroyed when closed.
class TfrmRootMDI : public QWidget, public FormRoot
{
    Q_OBJECT
public:
    explicit TfrmRootMDI(const QString &moduleNo, QWidget *parent = nullptr);
};

// Modal windows.
class TfrmRootSui : public QDialog, public FormRoot
{
    Q_OBJECT
public:
    explicit TfrmRootSui(const QString &moduleNo, QWidget *parent = nullptr);
};

// The families later windows derive from; each brings its own behaviour with its subsystem.
class TfrmRootBaseInfo : public TfrmRootMDI
{
    Q_OBJECT
public:
    using TfrmRootMDI::TfrmRootMDI;
};

// The frames of the navigation window: three panels, not a window of their own.
class TfrmRootFram : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmRootFram(QWidget *parent = nullptr);
    QWidget *Panel1;
    QWidget *pnlBotoom;
    QWidget *pnlMain;
};

} // namespace vorta
