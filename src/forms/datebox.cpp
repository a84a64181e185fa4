/*
 * A line edit for dates: its text is read through IsDate and ParseDate and written back with
 * DateFormat, and a trailing action opens a calendar popup under the box. When an edit finishes, a
 * readable date is rewritten in the DateFormat form. Unreadable text is left alone, and date()
 * returns an invalid QDate for it.
 */
#include "forms/datebox.h"

#include "platform/helpers.h"

#include <QAction>
#include <QCalendarWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace vorta {

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent)
{
    // The placeholder is the display format itself, upper-cased.
    setPlaceholderText(QString::fromLatin1(DateFormat).toUpper());
    QAction *calendar = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                  QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("Calendar"));
    connect(calendar, &QAction::triggered, this, &DateBox::pickFromCalendar);
    // A date read from what was typed is written back in the one form the system shows.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (date().isValid())
            setDate(date());
    });
}

QDate DateBox::date() const
{
    // The check and the parse both see the trimmed text, so spaces around a date do not make it
    // unreadable.
    return IsDate(text().trimmed()) ? ParseDate(text().trimmed()) : QDate();
}

void DateBox::setDate(const QDate &date)
{
    setText(date.toString(QString::fromLatin1(DateFormat)));
}

void DateBox::pickFromCalendar()
{
    // A Qt::Popup closes on a click outside it, and WA_DeleteOnClose then frees it, so each use of
    // the action builds a fresh popup.
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *calendar = new QCalendarWidget(popup);
    if (date().isValid())
        calendar->setSelectedDate(date());
    (new QVBoxLayout(popup))->addWidget(calendar);
    // The popup is the connection's context, so the lambda goes away with the popup.
    connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate &picked) {
        setDate(picked);
        popup->close();
    });
    // The popup is placed at the box's bottom-left corner, in screen coordinates.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

} // namespace vorta
