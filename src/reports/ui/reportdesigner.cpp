/*
 * Edits a report template visually: each band is drawn as a strip stacked down a graphics canvas,
 * each object as a DesignerItem that can be dragged or resized, and a form on the right shows the
 * selected object's properties. Every edit goes through change(), which serializes the template
 * before and after, pushes a snapshot onto the undo stack only when the bytes differ, then
 * rebuilds the whole scene and reloads the form. Undo and redo parse those snapshots back through
 * restore(). Canvas items hold band and object indices into m_report, and those indices are valid
 * only until the next rebuild, so drags are applied through a queued call. Saving goes through the
 * save callback, and closing with unsaved changes asks first.
 */
#include "reports/ui/reportdesigner.h"

#include "forms/printing.h"
#include "platform/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace vorta {

using namespace reports;

namespace {

// Template rectangles are in millimetres and the canvas uses pixels: a 30 mm wide object becomes
// 120 px.
constexpr double Scale = 4.0; // screen pixels per millimetre on the canvas
// bandTop() leaves this gap above every band, and rebuildScene() writes the band's caption inside
// it.
constexpr double BandGap = 6; // mm between bands, where a band's name is written

// Undo step that keeps the whole serialized template before and after an edit; the restore
// callback parses whichever side is needed back into the designer.
class SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(QByteArray before, QByteArray after,
                    std::function<void(const QByteArray &)> restore)
        : m_before(std::move(before))
        , m_after(std::move(after))
        , m_restore(std::move(restore))
    {
        setText(QStringLiteral("Edit"));
    }
    void undo() override { m_restore(m_before); }
    void redo() override
    {
        // QUndoStack::push calls redo() at once, but change() has already applied the edit, so the
        // first call is skipped to avoid a second parse and rebuild.
        if (m_first) { // the change is already made
            m_first = false;
            return;
        }
        m_restore(m_after);
    }

private:
    QByteArray m_before, m_after;
    std::function<void(const QByteArray &)> m_restore;
    bool m_first = true;
};

// Captions are used both for the labels above the strips and for the entries of the "add band"
// combo.
QString bandCaption(BandType type)
{
    switch (type) {
    case BandType::ReportTitle:
        return QStringLiteral("Report title");
    case BandType::PageHeader:
        return QStringLiteral("Page header (column titles)");
    case BandType::MasterData:
        return QStringLiteral("Master data: a row of the list");
    case BandType::DetailData:
        return QStringLiteral("Detail data: a line of the bill");
    case BandType::Summary:
        return QStringLiteral("Summary");
    case BandType::PageFooter:
        return QStringLiteral("Page footer");
    }
    return {};
}

} // namespace

// One object on the canvas. It moves with the mouse; the bottom-right corner resizes it.
class DesignerItem : public QGraphicsRectItem
{
public:
    // The item keeps its own copy of the object, so it paints the template as it stood at the last
    // rebuild. Its rect is in pixels from a local origin, and its position is the band's origin
    // plus the object's top-left scaled.
    DesignerItem(ReportDesigner *designer, int band, int object, const ReportObject &o,
                 const QPointF &origin)
        : QGraphicsRectItem(0, 0, o.rect.width() * Scale, o.rect.height() * Scale)
        , m_designer(designer)
        , m_band(band)
        , m_object(object)
        , m_o(o)
        , m_origin(origin)
    {
        setPos(origin + o.rect.topLeft() * Scale);
        setFlags(ItemIsSelectable | ItemIsMovable | ItemIsFocusable);
        // A pen width of 0 is a cosmetic pen, so the outline stays one pixel wide at any zoom.
        setPen(QPen(QColor(120, 120, 200), 0, Qt::DotLine));
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        p->setPen(pen());
        p->drawRect(r);
        switch (m_o.type) {
        case ObjectType::Text: {
            QFont f(QStringLiteral("WenQuanYi Micro Hei"));
            // Points are converted to millimetres (0.3528 mm per pt) and then to pixels. For
            // example, 10 pt gives 10 × 0.3528 × 4 ≈ 14 px. A size of 0 is drawn as 10 pt, and
            // anything below 6 px is raised to 6.
            f.setPixelSize(
                std::max(6, int((m_o.font.size > 0 ? m_o.font.size : 10) * 0.3528 * Scale)));
            f.setBold(m_o.font.bold);
            p->setFont(f);
            p->setPen(Qt::black);
            p->drawText(r.adjusted(2, 0, -2, 0),
                        int(m_o.align) | (m_o.wordWrap ? Qt::TextWordWrap : 0), m_o.text);
            // Each of the letters l, t, r and b in the frame string draws that side.
            if (!m_o.frame.isEmpty()) {
                p->setPen(QPen(Qt::black, 1));
                if (m_o.frame.contains(QLatin1Char('l')))
                    p->drawLine(r.topLeft(), r.bottomLeft());
                if (m_o.frame.contains(QLatin1Char('t')))
                    p->drawLine(r.topLeft(), r.topRight());
                if (m_o.frame.contains(QLatin1Char('r')))
                    p->drawLine(r.topRight(), r.bottomRight());
                if (m_o.frame.contains(QLatin1Char('b')))
                    p->drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case ObjectType::Line:
            p->setPen(QPen(Qt::black, 1));
            p->drawLine(r.topLeft(), r.bottomRight());
            break;
        case ObjectType::Rect:
            p->setPen(QPen(Qt::black, 1));
            p->setBrush(m_o.fill.isValid() ? QBrush(m_o.fill) : QBrush());
            p->drawRect(r);
            break;
        case ObjectType::Picture:
            p->drawImage(r, QImage::fromData(m_o.picture));
            break;
        case ObjectType::Barcode:
            p->setPen(Qt::NoPen);
            p->setBrush(Qt::black);
            // Stripes are placed every 5 px, and their widths of 1 to 3 px come from the x
            // position, not from the text. The text is written under them.
            for (double x = r.left() + 2; x < r.right() - 2; x += 5)
                p->drawRect(QRectF(x, r.top() + 2, (int(x) % 3) + 1, r.height() * 0.7));
            p->setPen(Qt::black);
            p->drawText(r, Qt::AlignBottom | Qt::AlignHCenter, m_o.text);
            break;
        }
        // Selection is drawn last, on top of the content. The 6×6 handle sits in the corner that
        // mousePressEvent treats as the resize zone.
        if (isSelected()) {
            p->setPen(QPen(Qt::blue, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            p->fillRect(QRectF(r.bottomRight() - QPointF(6, 6), QSizeF(6, 6)), Qt::blue);
        }
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        // The designer is told first so the property form follows the click before any drag
        // starts.
        m_designer->selectObject(m_band, m_object);
        const QPointF corner = rect().bottomRight();
        // A press within a Manhattan distance of 10 px of the bottom-right corner starts a resize.
        // For example, a press at (115, 20) on a 120×24 item gives 5 + 4 = 9, which counts.
        m_resizing = (e->pos() - corner).manhattanLength() < 10;
        QGraphicsRectItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_resizing) {
            // A resize returns without calling the base class, so the item keeps its position.
            // Each side is at least 2 px.
            setRect(QRectF(0, 0, std::max(2.0, e->pos().x()), std::max(2.0, e->pos().y())));
            return;
        }
        QGraphicsRectItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        // The scene position is converted back into millimetres relative to the band's top-left.
        const QPointF topLeft = (pos() - m_origin) / Scale;
        // Half-millimetre steps keep hand-placed objects aligned.
        const auto snap = [](double v) {
            return std::round(v * 2) / 2;
        };
        // The position and the size are all snapped to half millimetres: 12.3 → round(24.6) / 2 =
        // 12.5.
        const QRectF r(snap(topLeft.x()), snap(topLeft.y()), snap(rect().width() / Scale),
                       snap(rect().height() / Scale));
        m_resizing = false;
        // A click that moves nothing reports nothing, so it leaves no undo step.
        if (r != m_o.rect)
            m_designer->itemMoved(m_band, m_object, r);
    }

private:
    ReportDesigner *m_designer;
    // Indices into m_report.bands and that band's objects, valid only until the designer rebuilds
    // the scene.
    int m_band, m_object;
    ReportObject m_o;
    // The top-left of the item's band strip in scene pixels.
    QPointF m_origin;
    bool m_resizing = false;
};

// The dialog works on its own copy of the template. All widgets are parented to it, and the
// constructor ends by drawing the canvas and filling the form.
ReportDesigner::ReportDesigner(const ReportTemplate &report, const ReportData &data,
                               const QString &name, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_data(data)
    , m_name(name)
    , m_scene(new QGraphicsScene(this))
    , m_view(new QGraphicsView(m_scene, this))
    , m_undo(new QUndoStack(this))
    , m_fields(new QListWidget(this))
    , m_text(new QLineEdit(this))
    , m_x(new QDoubleSpinBox(this))
    , m_y(new QDoubleSpinBox(this))
    , m_w(new QDoubleSpinBox(this))
    , m_h(new QDoubleSpinBox(this))
    , m_fontSize(new QDoubleSpinBox(this))
    , m_bandHeight(new QDoubleSpinBox(this))
    , m_bold(new QCheckBox(QStringLiteral("Bold"), this))
    , m_wrap(new QCheckBox(QStringLiteral("Word wrap"), this))
    , m_stretch(new QCheckBox(QStringLiteral("Row grows with the text"), this))
    , m_align(new QComboBox(this))
    , m_symbology(new QComboBox(this))
    , m_newBand(new QComboBox(this))
    , m_frame(new QLineEdit(this))
    , m_format(new QLineEdit(this))
    , m_dateFormat(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Design: %1").arg(name));
    resize(1200, 800);
    auto *toolbar = new QToolBar(this);
    // Adds a toolbar action with an object name and connects it to the given callable.
    const auto tool = [&](const QString &caption, const QString &name, auto fn) {
        QAction *a = toolbar->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    // Objects go into the selected band. Without a selection they go into DetailData if the
    // template has that band, else into DetailData anyway when there are no bands (addObject then
    // creates it), else into the first band.
    const auto currentBand = [this] {
        return m_band >= 0                        ? m_report.bands[m_band].type
            : m_report.band(BandType::DetailData) ? BandType::DetailData
            : m_report.bands.isEmpty()            ? BandType::DetailData
                                                  : m_report.bands.first().type;
    };
    tool(QStringLiteral("Text"), QStringLiteral("addText"),
         [=] { addObject(ObjectType::Text, currentBand(), QStringLiteral("Text")); });
    tool(QStringLiteral("Line"), QStringLiteral("addLine"),
         [=] { addObject(ObjectType::Line, currentBand()); });
    tool(QStringLiteral("Frame"), QStringLiteral("addRect"),
         [=] { addObject(ObjectType::Rect, currentBand()); });
    tool(QStringLiteral("Bar code"), QStringLiteral("addBarcode"),
         [=] { addObject(ObjectType::Barcode, currentBand(), QStringLiteral("123456")); });
    tool(QStringLiteral("Picture..."), QStringLiteral("addPicture"), [this] { addPicture(); });
    tool(QStringLiteral("Delete"), QStringLiteral("delete"), [this] { deleteSelected(); });
    toolbar->addSeparator();
    // These actions follow the stack, so they are enabled only when there is something to undo or
    // redo.
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence::Redo);
    toolbar->addAction(undo);
    toolbar->addAction(redo);
    toolbar->addSeparator();
    toolbar->addWidget(m_newBand);
    tool(QStringLiteral("Add band"), QStringLiteral("addBand"), [this] { addBand(); });
    toolbar->addSeparator();
    tool(QStringLiteral("Preview"), QStringLiteral("preview"), [this] { preview(); });
    QAction *saveAction
        = tool(QStringLiteral("Save"), QStringLiteral("save"), [this] { saveTemplate(); });
    saveAction->setShortcut(QKeySequence::Save);

    // The combo's data holds the Qt flag. The order Left, Centre, Right matches the index mapping
    // in showProperties().
    for (const auto &[caption, align] : {std::pair {QStringLiteral("Left"), Qt::AlignLeft},
                                         {QStringLiteral("Centre"), Qt::AlignHCenter},
                                         {QStringLiteral("Right"), Qt::AlignRight}})
        m_align->addItem(caption, int(align));
    m_symbology->addItems({QStringLiteral("code128"), QStringLiteral("ean13"),
                           QStringLiteral("ean8"), QStringLiteral("upca"), QStringLiteral("code39"),
                           QStringLiteral("qrcode"), QStringLiteral("datamatrix"),
                           QStringLiteral("pdf417")});
    // Steps of 0.5 mm match the canvas snap and the arrow-key step.
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h, m_bandHeight}) {
        s->setRange(-1000, 1000);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" mm"));
    }
    // 0 is allowed here; the canvas draws a size of 0 as 10 pt.
    m_fontSize->setRange(0, 200);
    m_fontSize->setSuffix(QStringLiteral(" pt"));
    m_text->setPlaceholderText(QStringLiteral("Text with [Field] or [expression]"));
    m_frame->setPlaceholderText(QStringLiteral("ltrb"));
    m_format->setPlaceholderText(QStringLiteral("#,##0.00"));
    m_dateFormat->setPlaceholderText(QStringLiteral("yyyy-MM-dd"));

    auto *panel = new QWidget(this);
    auto *form = new QFormLayout(panel);
    form->addRow(QStringLiteral("Text"), m_text);
    form->addRow(QStringLiteral("Left"), m_x);
    form->addRow(QStringLiteral("Top"), m_y);
    form->addRow(QStringLiteral("Width"), m_w);
    form->addRow(QStringLiteral("Height"), m_h);
    form->addRow(QStringLiteral("Font size"), m_fontSize);
    form->addRow(QString(), m_bold);
    form->addRow(QStringLiteral("Alignment"), m_align);
    form->addRow(QString(), m_wrap);
    form->addRow(QString(), m_stretch);
    form->addRow(QStringLiteral("Frame sides"), m_frame);
    form->addRow(QStringLiteral("Number format"), m_format);
    form->addRow(QStringLiteral("Date format"), m_dateFormat);
    form->addRow(QStringLiteral("Bar code"), m_symbology);
    form->addRow(QStringLiteral("Band height"), m_bandHeight);
    form->addRow(new QLabel(QStringLiteral("Fields (double-click adds)"), panel));
    form->addRow(m_fields);

    // showProperties() sets these widgets from code, and programmatic changes such as setChecked
    // still emit toggled. The m_loading guard keeps that from writing back into the template.
    const auto onEdit = [this] {
        if (!m_loading)
            applyProperties();
    };
    connect(m_text, &QLineEdit::editingFinished, this, onEdit);
    for (QLineEdit *e : {m_frame, m_format, m_dateFormat})
        connect(e, &QLineEdit::editingFinished, this, onEdit);
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h, m_fontSize})
        connect(s, &QDoubleSpinBox::editingFinished, this, onEdit);
    for (QCheckBox *c : {m_bold, m_wrap, m_stretch})
        connect(c, &QCheckBox::toggled, this, onEdit);
    connect(m_align, &QComboBox::activated, this, onEdit);
    connect(m_symbology, &QComboBox::activated, this, onEdit);
    // Band height edits the band rather than the object, so it has its own handler. It works
    // whenever a band is selected, even with no object selected.
    connect(m_bandHeight, &QDoubleSpinBox::editingFinished, this, [this] {
        if (!m_loading && m_band >= 0)
            setBandHeight(m_report.bands[m_band].type, m_bandHeight->value());
    });

    // Field names come from whichever of the header, master and detail datasets exist, plus the
    // data's and the template's variables, with duplicates dropped. A double click adds a text
    // object holding "[name]".
    QStringList names;
    for (const DataSet *set : {data.header, data.master, data.detail})
        if (set)
            for (const Field &f : set->fields())
                names << f.name;
    names << data.variables.keys() << m_report.variables.keys();
    names.removeDuplicates();
    m_fields->addItems(names);
    connect(m_fields, &QListWidget::itemDoubleClicked, this, [=](QListWidgetItem *item) {
        addObject(ObjectType::Text, currentBand(),
                  QLatin1Char('[') + item->text() + QLatin1Char(']'));
    });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_view);
    splitter->addWidget(panel);
    splitter->setStretchFactor(0, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(splitter, 1);
    m_view->setBackgroundBrush(QColor(230, 230, 230));
    m_view->setFocusPolicy(Qt::StrongFocus);
    rebuildScene();
    showProperties();
}

// Points into m_report, so the pointer is valid only until the template is next replaced or
// edited. It returns null when either index is out of range.
ReportObject *ReportDesigner::selected()
{
    if (m_band < 0 || m_band >= m_report.bands.size() || m_object < 0
        || m_object >= m_report.bands[m_band].objects.size())
        return nullptr;
    return &m_report.bands[m_band].objects[m_object];
}

// Result is in millimetres. For example, with bands 10 and 20 mm high, band 0 starts at 6, band 1
// at 6 + 10 + 6 = 22, and band 2 at 22 + 20 + 6 = 48.
double ReportDesigner::bandTop(int band) const
{
    double y = 0;
    for (int i = 0; i < band; ++i)
        y += BandGap + m_report.bands[i].height;
    return y + BandGap;
}

void ReportDesigner::rebuildScene()
{
    // Clearing deletes every item, including the DesignerItems, so no item pointer survives a
    // rebuild.
    m_scene->clear();
    const double width = m_report.page.printableWidth() * Scale;
    // The combo offers only band types the template does not have yet.
    m_newBand->clear();
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::MasterData,
                       BandType::DetailData, BandType::Summary, BandType::PageFooter})
        if (!m_report.band(t))
            m_newBand->addItem(bandCaption(t), int(t));
    for (int b = 0; b < m_report.bands.size(); ++b) {
        const Band &band = m_report.bands[b];
        const double top = bandTop(b) * Scale;
        auto *label = m_scene->addText(bandCaption(band.type));
        label->setPos(0, top - BandGap * Scale);
        auto *strip = m_scene->addRect(0, top, width, band.height * Scale, QPen(Qt::gray),
                                       b == m_band ? QColor(255, 255, 235) : QColor(Qt::white));
        strip->setZValue(-1);
        for (int o = 0; o < band.objects.size(); ++o) {
            auto *item = new DesignerItem(this, b, o, band.objects[o], QPointF(0, top));
            m_scene->addItem(item);
            if (b == m_band && o == m_object)
                item->setSelected(true);
        }
    }
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-20, -20, 20, 20));
}

// Single path for every template edit. An edit that leaves the serialized bytes unchanged adds no
// undo step and causes no rebuild.
void ReportDesigner::change(const std::function<void(ReportTemplate &)> &edit)
{
    const QByteArray before = SerializeTemplate(m_report);
    edit(m_report);
    const QByteArray after = SerializeTemplate(m_report);
    if (before == after)
        return;
    m_undo->push(new SnapshotCommand(before, after, [this](const QByteArray &b) { restore(b); }));
    rebuildScene();
    showProperties();
}

// Keeps the selection where it still exists. A missing band makes selected() null, which clears
// m_object first, then m_band.
void ReportDesigner::restore(const QByteArray &bytes)
{
    m_report = ParseTemplate(bytes);
    if (!selected())
        m_object = -1;
    if (m_band >= m_report.bands.size())
        m_band = -1;
    rebuildScene();
    showProperties();
}

// If the band is missing, it is created 10 mm high in its own undo step before the object is
// added.
void ReportDesigner::addObject(ObjectType type, BandType bandType, const QString &text)
{
    if (!m_report.band(bandType))
        change([&](ReportTemplate &r) { r.bands << Band {bandType, 10, {}}; });
    int band = 0;
    for (; band < m_report.bands.size() && m_report.bands[band].type != bandType; ++band) { }
    ReportObject o;
    o.type = type;
    o.text = text;
    const int count = int(m_report.bands[band].objects.size());
    // New objects are staggered 32 mm apart and wrap at the printable width minus 30 (at least
    // 32). With a width of 190 the modulus is 160: the third existing object gives 96, the fifth
    // wraps to 0.
    const double x = std::fmod(count * 32.0, std::max(32.0, m_report.page.printableWidth() - 30));
    switch (type) {
    case ObjectType::Line:
        // A line is a 30 mm rect of zero height, drawn as a horizontal stroke 1 mm down.
        o.rect = QRectF(x, 1, 30, 0);
        break;
    case ObjectType::Barcode:
        o.rect = QRectF(x, 0, 40, std::max(8.0, m_report.bands[band].height));
        break;
    default:
        // Other objects are 30 mm wide, with a height equal to the band's height clamped between 3
        // and 6 mm.
        o.rect = QRectF(x, 0, 30, std::min(6.0, std::max(3.0, m_report.bands[band].height)));
    }
    change([&](ReportTemplate &r) { r.bands[band].objects << o; });
    // The new object is last in its band, and selecting it updates the form.
    selectObject(band, int(m_report.bands[band].objects.size()) - 1);
}

// Only repaints the items. The band tint is redrawn at the next rebuild.
void ReportDesigner::selectObject(int band, int object)
{
    m_band = band;
    m_object = object;
    showProperties();
    for (QGraphicsItem *item : m_scene->items())
        if (auto *d = dynamic_cast<DesignerItem *>(item))
            d->update();
}

// change() rebuilds the scene and would delete the item whose mouseReleaseEvent is still running,
// so the edit is queued. The indices are checked again because the template may change before the
// call runs.
void ReportDesigner::itemMoved(int band, int object, const QRectF &rect)
{
    // Applied after the mouse lets go: the canvas is rebuilt, so not from inside its handler.
    QMetaObject::invokeMethod(
        this,
        [=] {
            change([&](ReportTemplate &r) {
                if (band < r.bands.size() && object < r.bands[band].objects.size())
                    r.bands[band].objects[object].rect = rect;
            });
        },
        Qt::QueuedConnection);
}

// Arrow keys move by 0.5 mm. With resize, the width stays at least 0.5 and the height at least 0,
// which lines need.
void ReportDesigner::moveSelected(double dx, double dy, bool resize)
{
    if (!selected())
        return;
    change([&](ReportTemplate &r) {
        QRectF &rect = r.bands[m_band].objects[m_object].rect;
        if (resize) {
            rect.setWidth(std::max(0.5, rect.width() + dx));
            rect.setHeight(std::max(0.0, rect.height() + dy));
        } else {
            rect.translate(dx, dy);
        }
    });
}

void ReportDesigner::deleteSelected()
{
    if (!selected())
        return;
    // Selection is cleared before the change so the rebuilt canvas and the form show no object
    // selected. The band stays selected.
    const int band = m_band, object = m_object;
    m_object = -1;
    change([&](ReportTemplate &r) { r.bands[band].objects.removeAt(object); });
}

// Goes through change(), so the new text can be undone.
void ReportDesigner::setSelectedText(const QString &text)
{
    if (!selected())
        return;
    change([&](ReportTemplate &r) { r.bands[m_band].objects[m_object].text = text; });
}

// Negative heights become 0. A missing band changes nothing, so no undo step is pushed.
void ReportDesigner::setBandHeight(BandType type, double height)
{
    change([&](ReportTemplate &r) {
        if (Band *b = r.band(type))
            b->height = std::max(0.0, height);
    });
}

void ReportDesigner::showProperties()
{
    // Guard against the widgets' change signals firing while they are filled.
    m_loading = true;
    const ReportObject *o = selected();
    for (QWidget *w : std::initializer_list<QWidget *> {m_text, m_x, m_y, m_w, m_h, m_fontSize,
                                                        m_bold, m_align, m_wrap, m_stretch, m_frame,
                                                        m_format, m_dateFormat, m_symbology})
        w->setEnabled(o != nullptr);
    m_bandHeight->setEnabled(m_band >= 0);
    if (m_band >= 0 && m_band < m_report.bands.size())
        m_bandHeight->setValue(m_report.bands[m_band].height);
    if (o) {
        m_text->setText(o->text);
        m_x->setValue(o->rect.x());
        m_y->setValue(o->rect.y());
        m_w->setValue(o->rect.width());
        m_h->setValue(o->rect.height());
        m_fontSize->setValue(o->font.size);
        m_bold->setChecked(o->font.bold);
        // The flags are mapped onto the combo index, with centre checked before right.
        m_align->setCurrentIndex(o->align & Qt::AlignHCenter     ? 1
                                     : o->align & Qt::AlignRight ? 2
                                                                 : 0);
        m_wrap->setChecked(o->wordWrap);
        m_stretch->setChecked(o->stretch);
        m_frame->setText(o->frame);
        m_format->setText(o->numberFormat);
        m_dateFormat->setText(o->dateFormat);
        // A symbology not in the list leaves the combo on its previous item.
        m_symbology->setCurrentText(o->symbology);
    }
    m_loading = false;
}

// Every property is written back from the form in one change, so editing any widget is one undo
// step. Frame letters are lowercased, kept only if l, t, r or b, and kept once each in typed
// order: "LTxl" becomes "lt".
void ReportDesigner::applyProperties()
{
    if (!selected())
        return;
    QString frame;
    for (const QChar c : m_frame->text().toLower())
        if (QStringLiteral("ltrb").contains(c) && !frame.contains(c))
            frame += c;
    change([&](ReportTemplate &r) {
        ReportObject &o = r.bands[m_band].objects[m_object];
        o.text = m_text->text();
        o.rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
        o.font.size = m_fontSize->value();
        o.font.bold = m_bold->isChecked();
        // The chosen horizontal flag replaces the old one, while the vertical bits are kept.
        o.align
            = Qt::Alignment(m_align->currentData().toInt()) | (o.align & Qt::AlignVertical_Mask);
        o.wordWrap = m_wrap->isChecked();
        o.stretch = m_stretch->isChecked();
        o.frame = frame;
        o.numberFormat = m_format->text();
        o.dateFormat = m_dateFormat->text();
        o.symbology = m_symbology->currentText();
    });
}

// Template is checked again, since the combo is only refreshed at rebuild.
void ReportDesigner::addBand()
{
    if (m_newBand->currentIndex() < 0)
        return;
    const auto t = BandType(m_newBand->currentData().toInt());
    if (!m_report.band(t))
        change([&](ReportTemplate &r) {
            // Bands keep their printing order on the canvas.
            int at = 0;
            // The insertion point is chosen by comparing band types as integers, so a new band
            // lands before the first band whose type value is larger.
            while (at < r.bands.size() && int(r.bands[at].type) < int(t))
                ++at;
            r.bands.insert(at, Band {t, 10, {}});
        });
}

// The file must be 4 MB or less and must decode as an image. peek reads it without consuming, so
// readAll still gets every byte.
void ReportDesigner::addPicture()
{
    const QString file
        = QFileDialog::getOpenFileName(this, QStringLiteral("Picture"), QString(),
                                       QStringLiteral("Pictures (*.png *.jpg *.jpeg)"));
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024
        || QImage::fromData(f.peek(f.size())).isNull()) {
        QMessageBox::warning(this, QStringLiteral("Hint"),
                             QStringLiteral("The picture cannot be read, or is larger than 4 MB."));
        return;
    }
    const QByteArray bytes = f.readAll();
    // addObject selects the new object, so m_band and m_object point at it for the next change.
    // The picture is therefore a second undo step, or a third if its band had to be created.
    addObject(ObjectType::Picture,
              m_band >= 0 ? m_report.bands[m_band].type : BandType::ReportTitle);
    change([&](ReportTemplate &r) { r.bands[m_band].objects[m_object].picture = bytes; });
}

void ReportDesigner::preview()
{
    // Preview uses the unsaved template as it stands, with the data given at construction.
    PreparedReport out = PrepareReport(m_report, m_data);
    out.title = m_name;
    CurrentPrintOutput()(this, out, true);
}

// Returns false when there is no save callback. A successful save marks the undo stack clean, so
// reject() will not ask again.
bool ReportDesigner::saveTemplate()
{
    if (!save)
        return false;
    const bool ok = save(SerializeTemplate(m_report));
    if (ok)
        m_undo->setClean();
    return ok;
}

// Cancel, or a save that fails, keeps the dialog open. No discards the changes.
void ReportDesigner::reject()
{
    if (!m_undo->isClean() && save) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Hint"), QStringLiteral("Save the changes to the template?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !saveTemplate()))
            return;
    }
    QDialog::reject();
}

void ReportDesigner::keyPressEvent(QKeyEvent *event)
{
    // Shift turns the arrow keys from moving into resizing.
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        moveSelected(-0.5, 0, resize);
        return;
    case Qt::Key_Right:
        moveSelected(0.5, 0, resize);
        return;
    case Qt::Key_Up:
        moveSelected(0, -0.5, resize);
        return;
    case Qt::Key_Down:
        moveSelected(0, 0.5, resize);
        return;
    case Qt::Key_Delete:
        // Delete removes the object only when the text box is not focused, so it still edits text
        // there.
        if (!m_text->hasFocus()) {
            deleteSelected();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vorta
