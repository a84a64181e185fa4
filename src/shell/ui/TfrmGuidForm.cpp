/*
 * A navigation window that mirrors the main window's menu bar. It has a side list of business
 * groups, a stacked page of tiles for each group, a workbench tree of the visible menus, and a
 * banner picture. Tiles and tree leaves use the menu's own QActions, so they run the same commands
 * and follow the actions' captions, enabling and visibility. Everything is built on the first show
 * inside a QMainWindow, because only then is there a menu bar to read. Colours, the collapsed
 * state and the banner come from ConfigServer.ini and image/MainTop.jpg in the home folder; each
 * colour choice rewrites the ini file and restyles the whole form from it.
 */
#include "shell/ui/TfrmGuidForm.h"

#include "forms/icons.h"
#include "platform/inifile.h"

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vorta {

namespace {

// A menu caption as shown, without its accelerator: "Basic Data(&A)" → "Basic Data".
QString plain(QString caption)
{
    // Matches a trailing bracket holding an optional "&" and one character, with the spaces around
    // it; any other "&" is removed after. For example, "&File" gives "File", and "Save As(S) "
    // gives "Save As".
    static const QRegularExpression accelerator(QStringLiteral("\\s*\\(&?.\\)\\s*$"));
    caption.remove(accelerator);
    caption.remove(QLatin1Char('&'));
    return caption.trimmed();
}

// The icon of a business group, by its menu's caption.
QIcon groupIcon(const QString &group)
{
    // Captions not in the table get the "view-list-tree" icon.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Basic Data"), QStringLiteral("view-list-details")},
        {QStringLiteral("POS"), QStringLiteral("view-barcode")},
        {QStringLiteral("Purchase"), QStringLiteral("document-import")},
        {QStringLiteral("Sales"), QStringLiteral("document-send")},
        {QStringLiteral("Stock"), QStringLiteral("view-catalog")},
        {QStringLiteral("Produce"), QStringLiteral("run-build")},
        {QStringLiteral("Financial"), QStringLiteral("view-bank")},
        {QStringLiteral("CRM"), QStringLiteral("im-user")},
        {QStringLiteral("Analysis"), QStringLiteral("view-statistics")},
        {QStringLiteral("Mobile Internet"), QStringLiteral("smartphone")},
        {QStringLiteral("Other Tools"), QStringLiteral("tools")},
        {QStringLiteral("System Management"), QStringLiteral("configure")},
        {QStringLiteral("Window"), QStringLiteral("window")},
        {QStringLiteral("Help"), QStringLiteral("help-contents")},
    };
    return ProgramIcon(names.value(group, QStringLiteral("view-list-tree")));
}

// Colours are kept as colour names ("#e0e8f0", "white") or as the numbers the older program
// wrote (blue, green and red in one integer); an empty or unreadable one is no colour.
QColor storedColour(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    bool number = false;
    const qlonglong v = t.toLongLong(&number);
    if (number)
        return v < 0 ? QColor()
                     : QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    const QString name = t.startsWith(QLatin1String("cl")) ? t.mid(2) : t;
    return QColor::isValidColorName(name) ? QColor(name) : QColor();
}

// The leaf entries of a menu, depth first; submenus whose entries are all hidden add nothing.
void leaves(QMenu *menu, const QString &section, QList<std::pair<QString, QAction *>> &out)
{
    // Nested submenus add to the section, joined by " > ". The top menu is entered with an empty
    // section, so its direct entries have none. An entry two levels down under "Reports" then
    // carries "Reports".
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu *sub = a->menu())
            leaves(sub,
                   section.isEmpty() ? plain(sub->title())
                                     : section + QStringLiteral(" > ") + plain(sub->title()),
                   out);
        else
            out.append({section, a});
    }
}

// Separators, hidden actions and actions without a caption are skipped. A submenu becomes a
// branch. A leaf keeps its QAction in UserRole as a QObject pointer, so the double-click handler
// can cast it back.
void fillTree(QTreeWidgetItem *parent, QMenu *menu)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || plain(a->text()).isEmpty())
            continue;
        auto *node = new QTreeWidgetItem(parent, {plain(a->text())});
        if (QMenu *sub = a->menu())
            fillTree(node, sub);
        else
            node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(a)));
    }
}

} // namespace

TfrmGuidForm::TfrmGuidForm(const QString &home, QWidget *parent)
    : TfrmRootMDI(QStringLiteral("frmGuidForm"), parent)
    , m_home(home)
{
    setWindowTitle(QStringLiteral("Navigation Form"));
    groups = new QListWidget(this);
    groups->setIconSize(QSize(22, 22));
    groups->setFocusPolicy(Qt::NoFocus);
    pages = new QStackedWidget(this);
    workbench = new QTreeWidget(this);
    workbench->header()->hide();
    // Branches hold no data, so the cast gives null and nothing happens. A leaf runs its action
    // only while the action is enabled.
    connect(workbench, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem *item) {
        if (auto *a = qobject_cast<QAction *>(item->data(0, Qt::UserRole).value<QObject *>()))
            if (a->isEnabled())
                a->trigger();
    });
    banner = new QLabel(this);
    banner->setAlignment(Qt::AlignCenter);
    // Right-clicking the banner shows its own actions, which here is only the replacement entry.
    banner->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *replace = new QAction(QStringLiteral("Billboard image replacement"), banner);
    connect(replace, &QAction::triggered, this, [this] { askBanner(); });
    banner->addAction(replace);
    collapse = new QToolButton(this);
    collapse->setAutoRaise(true);
    collapse->setArrowType(Qt::LeftArrow);
    // IconMode means the bar is collapsed now, so passing "not IconMode" expands a collapsed bar
    // and collapses an expanded one.
    connect(collapse, &QToolButton::clicked, this,
            [this] { setCollapsed(groups->viewMode() != QListView::IconMode); });
    // Rows and pages are added in pairs in buildFrom, so row i always shows page i, with the
    // workbench as row 0.
    connect(groups, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);

    colours = new QToolButton(this);
    colours->setAutoRaise(true);
    colours->setIcon(ProgramIcon(QStringLiteral("configure")));
    colours->setToolTip(QStringLiteral("Colors"));
    colours->setPopupMode(QToolButton::InstantPopup);
    buildColourMenu();
    auto *sideButtons = new QHBoxLayout;
    sideButtons->addWidget(colours);
    sideButtons->addStretch();
    sideButtons->addWidget(collapse);
    auto *side = new QVBoxLayout;
    side->addLayout(sideButtons);
    side->addWidget(groups, 1);
    auto *work = new QVBoxLayout;
    work->addWidget(banner);
    work->addWidget(pages, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addLayout(work, 1);
    loadBanner();
    applyColours();
    resize(820, 520);
}

void TfrmGuidForm::showEvent(QShowEvent *event)
{
    TfrmRootMDI::showEvent(event);
    // m_built stays false while the form is not inside a QMainWindow, so a later show tries again.
    if (m_built)
        return;
    if (auto *main = qobject_cast<QMainWindow *>(window()))
        buildFrom(main->menuBar());
}

void TfrmGuidForm::buildFrom(QMenuBar *menus)
{
    // Building can also be repeated directly: the old pages are removed one at a time. The
    // workbench tree is kept because it is reused as page 0; tile pages are deleted later.
    m_built = true;
    groups->clear();
    while (pages->count() > 0) {
        QWidget *page = pages->widget(0);
        pages->removeWidget(page);
        if (page != workbench)
            page->deleteLater();
    }
    m_tiles.clear();
    workbench->clear();

    auto *root = new QTreeWidgetItem(workbench, {QStringLiteral("Memu Tree")});
    auto *home = new QListWidgetItem(ProgramIcon(QStringLiteral("go-home")),
                                     QStringLiteral("My workbench"));
    home->setData(Qt::UserRole, home->text());
    home->setToolTip(home->text());
    groups->addItem(home);
    pages->addWidget(workbench);
    // Each top-level action that has a menu becomes a group with its own tile page.
    for (QAction *top : menus->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        const QString caption = plain(top->text());
        if (caption == QLatin1String("Window") || caption == QLatin1String("Help"))
            continue; // the window's own arrangement and help are not business
        const QIcon icon = groupIcon(caption);
        auto *item = new QListWidgetItem(icon, caption);
        item->setData(Qt::UserRole, caption);
        item->setToolTip(caption);
        groups->addItem(item);
        pages->addWidget(tilePage(menu, icon));
        // A group whose menu is hidden is hidden with it.
        const auto follow = [item, top] {
            item->setHidden(!top->isVisible());
        };
        follow();
        // The list is the connection's context, so the connection goes away with the list.
        connect(top, &QAction::changed, groups, follow);
        // The tree only gets the menus that are visible at build time; it does not follow later
        // changes as the list item does.
        if (top->isVisible()) {
            auto *node = new QTreeWidgetItem(root, {caption});
            fillTree(node, menu);
        }
    }
    root->setExpanded(true);
    groups->setCurrentRow(0);
    // Only "True", in any case, collapses the bar; a missing or other value leaves it expanded.
    const QString collapsed
        = ReadIniString(m_home + QStringLiteral("/ConfigServer.ini"), QStringLiteral("ZCDHColor"),
                        QStringLiteral("ZCDHForm"));
    setCollapsed(collapsed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
}

// Tiles fill six columns. A change of section moves past any partly filled row, and a named
// section gets a heading across all columns. For example, eight direct entries fill row 0 and two
// cells of row 1. A section "Reports" then puts its heading on row 2 and its tiles from row 3.
QWidget *TfrmGuidForm::tilePage(QMenu *menu, const QIcon &icon)
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    constexpr int columns = 6;
    QList<std::pair<QString, QAction *>> entries;
    leaves(menu, {}, entries);
    int row = 0, column = 0;
    QString section;
    for (const auto &[where, action] : entries) {
        // An entry without a caption takes no cell and does not start a section.
        if (plain(action->text()).isEmpty())
            continue;
        if (where != section) {
            if (column > 0)
                ++row;
            column = 0;
            section = where;
            if (!where.isEmpty()) {
                auto *heading = new QLabel(where, content);
                heading->setObjectName(QStringLiteral("tileSection"));
                grid->addWidget(heading, row++, 0, 1, columns);
            }
        }
        auto *tile = new QToolButton(content);
        tile->setObjectName(QStringLiteral("tile"));
        tile->setDefaultAction(action);
        // Queries show as reports; the group's other entries carry its icon.
        const QIcon own = action->objectName().startsWith(QLatin1String("frmQry"))
            ? ProgramIcon(QStringLiteral("office-chart-line"))
            : icon;
        tile->setIcon(own);
        tile->setIconSize(QSize(32, 32));
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setFixedSize(160, 80);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setCursor(Qt::PointingHandCursor);
        // The default action brings its caption and enabled state; its visibility is followed
        // here, and the group's icon stays (the action has none of its own).
        const auto follow = [tile, action, own] {
            tile->setVisible(action->isVisible());
            tile->setIcon(own);
        };
        follow();
        // The tile is the connection's context, so it ends when the tile is deleted with its page.
        connect(action, &QAction::changed, tile, follow);
        grid->addWidget(tile, row, column);
        m_tiles << tile;
        if (++column == columns) {
            column = 0;
            ++row;
        }
    }
    // The content sits inside the scroll area's viewport; that nesting is what the "QScrollArea >
    // QWidget > QWidget" rule in applyColours reaches.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

void TfrmGuidForm::setCollapsed(bool collapsed)
{
    // Flow, movement and wrapping are set after the mode on every call, because
    // setViewMode(IconMode) switches them to left-to-right, free and wrapping.
    groups->setViewMode(collapsed ? QListView::IconMode : QListView::ListMode);
    groups->setFlow(QListView::TopToBottom);
    groups->setMovement(QListView::Static);
    groups->setWrapping(false);
    groups->setFixedWidth(collapsed ? 48 : 170);
    collapse->setArrowType(collapsed ? Qt::RightArrow : Qt::LeftArrow);
    // Collapsed, the bar shows the groups' icons only, with their captions as tips.
    for (int i = 0; i < groups->count(); ++i)
        groups->item(i)->setText(collapsed ? QString()
                                           : groups->item(i)->data(Qt::UserRole).toString());
}

void TfrmGuidForm::askBanner()
{
    // A cancelled dialog gives an empty name, and then nothing happens.
    const QString picture = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("Picture(*.jpg *.jpeg *.png *.bmp)"));
    QString error;
    if (!picture.isEmpty() && !replaceBanner(picture, &error))
        messages.error(error);
}

bool TfrmGuidForm::replaceBanner(const QString &picture, QString *error)
{
    // The picture is read in any format the program can read and saved again as JPEG under the
    // name loadBanner looks for first.
    const QImage image(picture);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("%1 is not a picture the program reads.").arg(picture);
        return false;
    }
    // The image folder is created when missing, so the save does not fail for lack of it.
    QDir(m_home).mkpath(QStringLiteral("image"));
    const QString target = m_home + QStringLiteral("/image/MainTop.jpg");
    if (!image.save(target, "JPG")) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(target);
        return false;
    }
    loadBanner();
    return true;
}

void TfrmGuidForm::loadBanner()
{
    // The folder was written "Image" and "image" over the years; either is taken.
    for (const char *folder : {"image", "Image"}) {
        const QPixmap picture(m_home + QLatin1Char('/') + QLatin1String(folder)
                              + QStringLiteral("/MainTop.jpg"));
        if (!picture.isNull()) {
            // The picture is scaled to at most 96 pixels high; a smaller picture keeps its height.
            banner->setPixmap(
                picture.scaledToHeight(std::min(picture.height(), 96), Qt::SmoothTransformation));
            banner->show();
            return;
        }
    }
    // When neither folder has the picture, the banner shows the form's title as text instead.
    banner->setPixmap({});
    banner->setText(QStringLiteral("<b>Navigation Form</b>"));
}

void TfrmGuidForm::buildColourMenu()
{
    auto *menu = new QMenu(colours);
    // Each entry opens the colour dialog for one key of ConfigServer.ini; section and key are
    // string literals, which last for the whole program.
    const auto entry
        = [this](QMenu *in, const char *caption, const char *section, const char *key) {
              in->addAction(QString::fromUtf8(caption), this, [this, section, key] {
                  chooseColour(QLatin1String(section), QLatin1String(key));
              });
          };
    entry(menu, "Small button background color", "TileColor", "BtOne");
    entry(menu, "Small button to start the gradient color", "TileColor", "BtTwo");
    entry(menu, "Small buttons gradient end color", "TileColor", "BtThree");
    entry(menu, "Font Color button", "TileColor", "BtFont");
    entry(menu, "Background color map", "TileColor", "DHForm1");
    entry(menu, "Map gradient start color", "TileColor", "DHForm2");
    entry(menu, "End color gradient map", "TileColor", "DHForm3");
    entry(menu, "Navigation form background color", "TileColor", "MainForm");
    menu->addSeparator();
    // Each pair becomes a submenu whose two entries set its start and end keys in [ZCDHColor].
    for (const auto &[caption, start, end] :
         {std::tuple {"Title color settings", "TitleColor1", "TitleColor2"},
          std::tuple {"Button background color", "ButtonColor1", "ButtonColor2"},
          std::tuple {"HitButton color settings", "HitButtonColor1", "HitButtonColor2"},
          std::tuple {"HotButton color settings", "HotButtonColor1", "HotButtonColor2"}}) {
        QMenu *sub = menu->addMenu(QLatin1String(caption));
        entry(sub, "Gradient start color", "ZCDHColor", start);
        entry(sub, "Gradient end color", "ZCDHColor", end);
    }
    menu->addSeparator();
    const QString file = m_home + QStringLiteral("/ConfigServer.ini");
    // The answer is written to the key buildFrom reads and is also applied at once.
    menu->addAction(
        QStringLiteral("Minimize the left navigation bar by default"), this, [this, file] {
            const bool yes = messages.ask(QStringLiteral(
                "Are you sure you minimize default menu on the left navigation bar?"));
            WriteIniString(file, QStringLiteral("ZCDHColor"), QStringLiteral("ZCDHForm"),
                           yes ? QStringLiteral("True") : QStringLiteral("False"));
            setCollapsed(yes);
        });
    // The answer is stored as "True" or "False" in [MainForm] MainShowFlag; the form itself
    // changes nothing.
    menu->addAction(
        QStringLiteral("The default form is automatically combined?"), this, [this, file] {
            const bool yes = messages.ask(QStringLiteral(
                "Are you sure you open the software in combination form interface default？"));
            WriteIniString(file, QStringLiteral("MainForm"), QStringLiteral("MainShowFlag"),
                           yes ? QStringLiteral("True") : QStringLiteral("False"));
        });
    menu->addAction(QStringLiteral("Billboard image replacement"), this, [this] { askBanner(); });
    colours->setMenu(menu);
}

void TfrmGuidForm::chooseColour(const QString &section, const QString &key)
{
    const QString file = m_home + QStringLiteral("/ConfigServer.ini");
    const QColor now = storedColour(ReadIniString(file, section, key));
    // The dialog starts at the stored colour, or at white when there is none. A cancelled dialog
    // returns an invalid colour.
    const QColor chosen = QColorDialog::getColor(now.isValid() ? now : QColor(Qt::white), this);
    if (!chosen.isValid())
        return; // cancelled: nothing changes
    // The colour is stored as its "#rrggbb" name, which storedColour reads back as a name.
    WriteIniString(file, section, key, chosen.name());
    applyColours();
}

// Builds the whole stylesheet from the ini file on each call, so the result depends only on the
// file. A key that is removed or unreadable simply drops its rule. The selectors use the object
// names that tilePage gives its tiles and headings.
void TfrmGuidForm::applyColours()
{
    const QString file = m_home + QStringLiteral("/ConfigServer.ini");
    const auto colour = [&file](const char *section, const char *key) {
        return storedColour(ReadIniString(file, QLatin1String(section), QLatin1String(key)));
    };
    QStringList css;
    // The tile area: its gradient when both ends are set, else the work area's colour.
    const QColor area1 = colour("TileColor", "DHForm2"), area2 = colour("TileColor", "DHForm3");
    // The gradient needs both ends; with only one end set, the flat MainForm colour is used
    // instead.
    if (area1.isValid() && area2.isValid())
        css << QStringLiteral("QScrollArea > QWidget > QWidget { background: qlineargradient(x1:0, "
                              "y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                   .arg(area1.name(), area2.name());
    else if (const QColor c = colour("TileColor", "MainForm"); c.isValid())
        css << QStringLiteral("QScrollArea > QWidget > QWidget { background: %1; }").arg(c.name());
    if (const QColor c = colour("TileColor", "MainForm"); c.isValid())
        css << QStringLiteral("QTreeWidget { background: %1; }").arg(c.name());
    QString tile;
    const QColor font = colour("TileColor", "BtFont");
    const QColor one = colour("TileColor", "BtOne"), two = colour("TileColor", "BtTwo"),
                 three = colour("TileColor", "BtThree");
    // With BtTwo and BtThree both set, tiles get a vertical gradient and BtOne is not used. With
    // only BtOne, they get a flat background.
    if (two.isValid() && three.isValid())
        tile += QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                               "stop:1 %2);")
                    .arg(two.name(), three.name());
    else if (one.isValid())
        tile += QStringLiteral("background: %1;").arg(one.name());
    // Tiles always get a text colour, black when BtFont is not set.
    tile
        += QStringLiteral("color: %1;").arg(font.isValid() ? font.name() : QStringLiteral("black"));
    css << QStringLiteral(
               "QToolButton#tile { %1 border: 1px solid palette(mid); border-radius: 4px; }")
               .arg(tile);
    if (const QColor focus = colour("TileColor", "DHForm1"); focus.isValid())
        css << QStringLiteral("QToolButton#tile:hover { border: 2px solid %1; }").arg(focus.name());
    const QColor title1 = colour("ZCDHColor", "TitleColor1"),
                 title2 = colour("ZCDHColor", "TitleColor2");
    // Section headings get a left-to-right gradient only when both title colours are set.
    if (title1.isValid() && title2.isValid())
        css << QStringLiteral("QLabel#tileSection { background: qlineargradient(x1:0, y1:0, x2:1, "
                              "y2:0, stop:0 %1, stop:1 %2); }")
                   .arg(title1.name(), title2.name());
    if (const QColor button = colour("ZCDHColor", "ButtonColor1"); button.isValid())
        css << QStringLiteral("QListWidget { background: %1; }").arg(button.name());
    if (const QColor hot = colour("ZCDHColor", "HotButtonColor1"); hot.isValid())
        css << QStringLiteral("QListWidget::item:hover { background: %1; }").arg(hot.name());
    if (const QColor hit = colour("ZCDHColor", "HitButtonColor1"); hit.isValid())
        css << QStringLiteral("QListWidget::item:selected { background: %1; }").arg(hit.name());
    // The bold heading rule is always added, whatever colours are set.
    css << QStringLiteral("QLabel#tileSection { font-weight: bold; padding: 2px; }");
    setStyleSheet(css.join(QLatin1Char('\n')));
}

} // namespace vorta
