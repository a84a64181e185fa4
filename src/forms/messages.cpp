/*
 * Modal message boxes and a yes/no question for windows, plus a lookup of open windows by object
 * name. Each box blocks in exec() until the operator closes it.
 */
#include "forms/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace vorta {

static void showBox(const QString &caption, const QString &text, QWidget *parent,
                    QMessageBox::Icon icon = QMessageBox::Information)
{
    // The box has only an OK button, so the result of exec() carries nothing and is dropped.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowError(const QString &text, QWidget *parent)
{
    showBox(QStringLiteral("Error!"), text, parent);
}

void ShowHint(const QString &text, QWidget *parent)
{
    showBox(QStringLiteral("Hint!"), text, parent);
}

void ShowNotice(const QString &text, QWidget *parent)
{
    showBox(QStringLiteral("Notice!"), text, parent);
}

void ShowRoutineNotice(const Notice &notice, QWidget *parent)
{
    // A notice without a caption is shown with the critical icon, and any other notice with the
    // information icon.
    showBox(notice.caption, notice.text, parent,
            notice.caption.isEmpty() ? QMessageBox::Critical : QMessageBox::Information);
}

bool AskQuestion(const QString &text, QWidget *parent, bool defaultNo)
{
    // With defaultNo, No is the button that Enter presses.
    return QMessageBox::question(parent, QStringLiteral("Hint"), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 defaultNo ? QMessageBox::No : QMessageBox::Yes)
        == QMessageBox::Yes;
}

bool IsFormOpen(const QString &name)
{
    const auto widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        // Only top-level windows, parentless widgets and MDI subwindows are compared, so a child
        // widget with the same name does not count.
        if (w->isWindow() || w->parentWidget() == nullptr || w->inherits("QMdiSubWindow")) {
            if (w->objectName() == name && w->isVisible())
                return true;
        }
    }
    return false;
}

} // namespace vorta
