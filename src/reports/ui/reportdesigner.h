#pragma once

#include "reports/engine.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;
class QListWidget;
class QUndoStack;

namespace vorta {

// The template designer: the bands one under another on a canvas where objects are added,
// moved and resized with the mouse or the arrow keys (Shift resizes), a property panel for
// the selected object, the fields of the data handed in, undo and redo, a preview over that
// data, and Save, which hands the template back to whoever opened the designer.
class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    ReportDesigner(const reports::ReportTemplate &report, const reports::ReportData &data,
                   const QString &name, QWidget *parent = nullptr);

    const reports::ReportTemplate &report() const { return m_report; }
    // Called by Save with the template's bytes; false keeps the designer open.
    std::function<bool(const QByteArray &bytes)> save;

    // Editing, as the canvas and the panel do it (tests drive these).
    void addObject(reports::ObjectType type, reports::BandType band, const QString &text = {});
    void selectObject(int band, int object);
    int selectedBand() const { return m_band; }
    int selectedObject() const { return m_object; }
    void moveSelected(double dx, double dy, bool resize = false);
    void deleteSelected();
    void setSelectedText(const QString &text);
    void setBandHeight(reports::BandType band, double height);
    QUndoStack *undoStack() const { return m_undo; }
    bool saveTemplate();

    // Closing with unsaved changes asks first.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DesignerItem;
    void change(const std::function<void(reports::ReportTemplate &)> &edit);
    void restore(const QByteArray &bytes);
    void rebuildScene();
    void showProperties();
    void applyProperties();
    reports::ReportObject *selected();
    double bandTop(int band) const;
    void itemMoved(int band, int object, const QRectF &rect);
    void addBand();
    void preview();
    void addPicture();

    reports::ReportTemplate m_report;
    reports::ReportData m_data;
    QString m_name;
    QGraphicsScene *m_scene;
    QGraphicsView *m_view;
    QUndoStack *m_undo;
    QListWidget *m_fields;
    QLineEdit *m_text;
    QDoubleSpinBox *m_x, *m_y, *m_w, *m_h, *m_fontSize, *m_bandHeight;
    QCheckBox *m_bold, *m_wrap, *m_stretch;
    QComboBox *m_align, *m_symbology, *m_newBand;
    QLineEdit *m_frame, *m_format, *m_dateFormat;
    int m_band = -1, m_object = -1;
    bool m_loading = false;
};

} // namespace vorta
