/*
 * Edits the automatic backup schedule. The constructor reads the schedule with ReadBackupSchedule
 * into the widgets. save checks the folder, rebuilds a BackupSchedule from the widgets and writes
 * it with SaveBackupSchedule. Frequency buttons carry ids 4 (Every Day) and 8 (Every Week),
 * weekday buttons carry one bit each, and these ids are what the schedule stores.
 */
#include "admin/ui/TfrmAutoBackUp.h"

#include "admin/bookmaintenance.h"
#include "platform/dberror.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace vorta {

TfrmAutoBackUp::TfrmAutoBackUp(Connection &book, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmAutoBackUp"), parent)
    , messages(MessageSink::boxes(this))
    , m_book(book)
    , m_time(new QTimeEdit(this))
    , m_path(new QLineEdit(this))
    , m_type(new QButtonGroup(this))
    , m_day(new QButtonGroup(this))
    , m_stop(new QCheckBox(QStringLiteral("Stop"), this))
    , m_keep(new QSpinBox(this))
{
    setWindowTitle(QStringLiteral("Auto BackUp"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // 0 is shown as "all", so a stored keep of 0 reads as keeping every backup.
    m_keep->setRange(0, 9999);
    m_keep->setSpecialValueText(QStringLiteral("all"));
    auto *browse = new QPushButton(QStringLiteral("......."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("保存备份文件"), m_path->text());
        if (!folder.isEmpty())
            m_path->setText(folder);
    });
    auto *frequency = new QGroupBox(this);
    auto *frequencyRow = new QHBoxLayout(frequency);
    for (const auto &[code, caption] : {std::pair {4, "Every Day"}, std::pair {8, "Every Week"}}) {
        auto *b = new QRadioButton(QLatin1String(caption), frequency);
        m_type->addButton(b, code);
        frequencyRow->addWidget(b);
    }
    auto *days = new QGroupBox(this);
    auto *daysRow = new QHBoxLayout(days);
    const char *names[]
        = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        auto *b = new QRadioButton(QLatin1String(names[i]), days);
        // Each weekday is one bit: Sunday 1, Monday 2, and so on up to Saturday 64.
        m_day->addButton(b, 1 << i);
        daysRow->addWidget(b);
    }
    // Every change of frequency starts the weekday over; only a weekly backup has one.
    connect(m_type, &QButtonGroup::idClicked, this, [this, days](int id) {
        days->setEnabled(id == 8);
        m_day->button(1)->setChecked(true);
    });

    const BackupSchedule s = ReadBackupSchedule(m_book);
    m_time->setTime(s.time);
    m_path->setText(s.folder);
    // Any stored type other than 8 is shown as daily. A dayBits that matches no single button,
    // such as 0 or 3, finds no button and falls back to Sunday, as every daily schedule does.
    m_type->button(s.type == 8 ? 8 : 4)->setChecked(true);
    days->setEnabled(s.type == 8);
    QAbstractButton *day = m_day->button(s.type == 8 ? s.dayBits : 1);
    (day ? day : m_day->button(1))->setChecked(true);
    m_stop->setChecked(!s.active);
    m_keep->setValue(s.keep);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Back Time"), m_time);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("Path"), pathRow);
    form->addRow(frequency);
    form->addRow(days);
    form->addRow(QStringLiteral("Backups kept"), m_keep);
    form->addRow(m_stop);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cacel"), this);
    // The dialog closes only when save succeeded; otherwise it stays open with the hint or error
    // showing.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
}

bool TfrmAutoBackUp::save()
{
    const QString folder = m_path->text().trimmed();
    // An empty or non-existent folder is refused with a hint, focus goes back to the path field,
    // and nothing is written.
    if (folder.isEmpty()) {
        messages.hint(QStringLiteral("请输入备份路径名！"));
        m_path->setFocus();
        return false;
    }
    if (!QDir(folder).exists()) {
        messages.hint(QStringLiteral("您输入的文件路径不存在！"));
        m_path->setFocus();
        return false;
    }
    BackupSchedule s;
    // The folder is stored as an absolute path.
    s.folder = QDir(folder).absolutePath();
    s.time = m_time->time();
    s.type = m_type->checkedId() == 8 ? 8 : 4;
    // checkedId is -1 when no weekday is checked, which qMax turns into Sunday's 1. A daily
    // schedule always stores 1.
    s.dayBits = s.type == 8 ? qMax(1, m_day->checkedId()) : 1;
    s.active = !m_stop->isChecked();
    s.keep = m_keep->value();
    try {
        SaveBackupSchedule(m_book, s);
    } catch (const DbError &e) {
        messages.error(e.message());
        return false;
    }
    return true;
}

} // namespace vorta
