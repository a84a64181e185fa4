/*
 * Shows the program's built-in upgrade steps read-only and writes an upgrade package into a chosen
 * folder. The table shows each step's version and the first line of its description. Moving the
 * current cell shows that step's full text in the side pane through showStep. make reads the
 * chosen key file and makes sure the target folder exists. It then passes the key bytes to
 * WriteUpgradePackage for a file named by UpgradePackageFile. Progress goes to the status label
 * and the outcome to a message box.
 */
#include "admin/ui/TfrmCreateUpgrade.h"

#include "shell/upgradepackage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vorta {

TfrmCreateUpgrade::TfrmCreateUpgrade(QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmCreateUpgrade"), parent)
    , messages(MessageSink::boxes(this))
    , m_steps(new QTableWidget(this))
    , m_text(new QPlainTextEdit(this))
    , m_key(new QLineEdit(this))
    , m_folder(new QLineEdit(this))
    , m_label(new QLabel(this))
{
    setWindowTitle(QStringLiteral("制作升级文件"));
    // The versions are the program's own steps: they are shown, not edited, since a version
    // row written into a book by hand would make the book newer than every program.
    const QList<UpgradeStep> &steps = BuiltInSteps();
    m_steps->setColumnCount(2);
    m_steps->setHorizontalHeaderLabels(
        {QStringLiteral("CurrVersion"), QStringLiteral("Description")});
    m_steps->setRowCount(int(steps.size()));
    m_steps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_steps->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_steps->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < steps.size(); ++i) {
        m_steps->setItem(i, 0, new QTableWidgetItem(VersionText(steps[i].version())));
        // section(..., 0, 0) keeps the text before the first line break, so a multi-line
        // description shows only its first line in the table.
        m_steps->setItem(
            i, 1, new QTableWidgetItem(steps[i].description.section(QLatin1Char('\n'), 0, 0)));
    }
    m_text->setReadOnly(true);
    // Only the new row of currentCellChanged is used. showStep clears the pane for an out-of-range
    // row such as -1.
    connect(m_steps, &QTableWidget::currentCellChanged, this, [this](int row) { showStep(row); });
    // Selecting the last step here fills the text pane through the connection made just above.
    // Done before connecting, the pane would start empty.
    if (!steps.isEmpty())
        m_steps->setCurrentCell(int(steps.size()) - 1, 0);

    auto *chooseKey = new QPushButton(QStringLiteral("......."), this);
    connect(chooseKey, &QPushButton::clicked, this, [this] {
        const QString file
            = QFileDialog::getOpenFileName(this, QStringLiteral("Key file"), m_key->text());
        if (!file.isEmpty())
            m_key->setText(file);
    });
    auto *chooseFolder = new QPushButton(QStringLiteral("......."), this);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString dir
            = QFileDialog::getExistingDirectory(this, QStringLiteral("Pack"), m_folder->text());
        if (!dir.isEmpty())
            m_folder->setText(dir);
    });
    auto *make = new QPushButton(QStringLiteral("开始制作升级程序"), this);
    auto *close = new QPushButton(QStringLiteral("退出"), this);
    connect(make, &QPushButton::clicked, this, &TfrmCreateUpgrade::make);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_steps, 1);
    lists->addWidget(m_text, 2);
    layout->addLayout(lists, 1);
    auto *form = new QFormLayout;
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(m_key);
    keyRow->addWidget(chooseKey);
    form->addRow(QStringLiteral("Key file"), keyRow);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(chooseFolder);
    form->addRow(QStringLiteral("Pack"), folderRow);
    layout->addLayout(form);
    layout->addWidget(m_label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(make);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(900, 560);
}

void TfrmCreateUpgrade::showStep(int row)
{
    const QList<UpgradeStep> &steps = BuiltInSteps();
    // The same BuiltInSteps list the table was filled from, so a table row indexes it directly.
    m_text->setPlainText(row >= 0 && row < steps.size() ? steps[row].text : QString());
}

bool TfrmCreateUpgrade::make()
{
    QFile key(m_key->text().trimmed());
    // An empty name is refused before open is tried, and an unreadable file gets the same hint.
    if (m_key->text().trimmed().isEmpty() || !key.open(QIODevice::ReadOnly)) {
        messages.hint(QStringLiteral("The key file cannot be read: choose the secret key the "
                                     "packages are signed with."));
        return false;
    }
    const QString folder = m_folder->text().trimmed();
    // mkpath creates missing folders and also succeeds when the folder already exists, so only a
    // folder that cannot be made is refused.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        messages.hint(QStringLiteral("您输入的文件路径不存在！"));
        return false;
    }
    m_label->setText(QStringLiteral("正在导出系统数据到Upgrade文件中..............."));
    const QString file = QDir(folder).filePath(QLatin1String(UpgradePackageFile));
    try {
        // The whole key file is read into memory and handed over as bytes.
        WriteUpgradePackage(file, key.readAll());
    } catch (const UpgradeRefused &e) {
        m_label->setText(QStringLiteral("导出系统数据失败！"));
        messages.error(QStringLiteral("导出系统数据失败，制作失败！原因：") + e.text);
        return false;
    } catch (const std::exception &e) {
        m_label->setText(QStringLiteral("导出系统数据失败！"));
        messages.error(QStringLiteral("导出系统数据失败，制作失败！原因：")
                       + QString::fromUtf8(e.what()));
        return false;
    }
    m_label->setText(QStringLiteral("制作升级程序完成！"));
    // The success message carries the full path of the written package.
    messages.hint(QStringLiteral("制作升级程序完成！") + QLatin1Char('\n') + file);
    return true;
}

} // namespace vorta
