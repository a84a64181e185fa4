#pragma once

#include <QDate>
#include <QLineEdit>

namespace vorta {

// A date typed as the system writes it ("YYYY-MM-DD"; one-digit months and days too) or
// picked from a calendar. What cannot be read as a date stays as typed, so the window can
// say so when it is used.
class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // Invalid when the text is not a date.
    QDate date() const;
    void setDate(const QDate &date);

private:
    void pickFromCalendar();
};

} // namespace vorta
