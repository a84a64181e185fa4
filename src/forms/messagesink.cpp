/*
 * Builds the MessageSink that shows real modal boxes. Every box and question it shows holds a
 * FocusReturn, so the focus goes back afterwards.
 */
#include "forms/messagesink.h"

#include "forms/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace vorta {

MessageSink MessageSink::boxes(QWidget *parent)
{
    // A QPointer makes a parent deleted before a message appears become a null parent.
    QPointer<QWidget> owner(parent);
    MessageSink sink;
    sink.show = [owner](const QString &caption, const QString &text) {
        const FocusReturn back;
        // The "Error!" caption, or an empty one, gets the critical icon.
        QMessageBox box(caption == QLatin1String("Error!") || caption.isEmpty()
                            ? QMessageBox::Critical
                            : QMessageBox::Information,
                        caption, text, QMessageBox::Ok, owner.data());
        box.exec();
    };
    sink.ask = [owner](const QString &text) {
        const FocusReturn back;
        // Questions asked through a sink default to No.
        return AskQuestion(text, owner.data(), true);
    };
    return sink;
}

FocusReturn::FocusReturn()
{
    // The chain runs from the focused widget up to its window, nearest first.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        m_chain << w;
}

FocusReturn::~FocusReturn()
{
    for (const QPointer<QWidget> &w : std::as_const(m_chain)) {
        // Widgets that were deleted, hidden, disabled or made unfocusable meanwhile are passed
        // over for the next parent.
        if (!w || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
}

} // namespace vorta
