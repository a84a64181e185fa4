#pragma once

#include "forms/TfrmRoot.h"

class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace vorta {

// "Navigation Form": a side bar of the business groups and, for each, a page of tiles. Both
// are drawn from the main window's own menus, so a tile is the menu entry's action: the same
// caption, enabled and shown exactly when the entry is, and clicking it runs the entry. The
// first page, "My workbench", holds the whole menu as a tree.
class TfrmGuidForm : public TfrmRootMDI
{
    Q_OBJECT
public:
    // home: the application folder (ConfigServer.ini, the banner picture).
    explicit TfrmGuidForm(const QString &home, QWidget *parent = nullptr);

    // Builds the groups and tiles from a menu bar; the window's first show uses its main
    // window's.
    void buildFrom(QMenuBar *menus);
    void setCollapsed(bool collapsed);
    // Copies a picture over the banner (image/MainTop.jpg) and shows it; false with the reason.
    bool replaceBanner(const QString &picture, QString *error = nullptr);

    QListWidget *groups;
    QStackedWidget *pages;
    QTreeWidget *workbench;
    QLabel *banner;
    QToolButton *collapse;
    QToolButton *colours; // the colour menu
    QList<QToolButton *> tiles() const { return m_tiles; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *tilePage(QMenu *menu, const QIcon &icon);
    void applyColours();
    void buildColourMenu();
    // Asks a colour for a key of ConfigServer.ini and applies it at once.
    void chooseColour(const QString &section, const QString &key);
    void loadBanner();
    void askBanner();

    QString m_home;
    bool m_built = false;
    QList<QToolButton *> m_tiles;
};

} // namespace vorta
