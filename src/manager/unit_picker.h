#pragma once
#include "manager/model/unit_picker_model.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class FlowLayout;
class QComboBox;
class QLabel;
class QVBoxLayout;
class TextField;

namespace unitui {
// A rounded chip or tile: a fill, an outline and a text (or painted content).
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    Chip(const QString& text, QColor fg, QColor bg, QColor border, QWidget* parent = nullptr, double size = 12.5,
         int weight = 700);
    QSize sizeHint() const override;
    void setColours(QColor fg, QColor bg, QColor border);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _fg, _bg, _border;
    double _size;
    int _weight;
};
}  // namespace unitui

// The "Unit Type" field of the new-product form: a trigger, the panel of
// shop types, search, own units and unit sections, the count of one pack and
// a summary. Every change of the choice goes to `onChanged`.
class UnitPicker : public QWidget {
    Q_OBJECT
public:
    UnitPicker(bool restaurant, qint64 ownerId, std::function<void(const UnitChoice&)> onChanged,
               QWidget* parent = nullptr);
    ~UnitPicker() override;

    UnitPickerModel& model() { return _m; }
    // Back to the default unit, then reports it.
    void reset();
    void setPanelOpen(bool open);
    void setSearch(const QString& text);
    TextField* countField() const { return _count; }
    TextField* searchField() const { return _search; }
    TextField* nameField() const { return _formName; }
    TextField* formCountField() const { return _formCount; }
    QLabel* summaryLabel() const { return _summary; }
    // Taps as the panel's tiles and chips do.
    void pick(const QString& key);
    void pickMine(int index);
    void saveMine();
    void removeMine(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void _refresh();
    void _buildPanel();
    QWidget* _group(const UnitGroup& g, QWidget* parent);
    QWidget* _mineGroup(QWidget* parent);

    UnitPickerModel _m;
    QWidget* _trigger;
    QLabel* _triggerEmoji;
    QLabel* _triggerTitle;
    QLabel* _triggerHint;
    QLabel* _chevron;
    QWidget* _panel;
    QWidget* _stores;
    FlowLayout* _storesLayout;
    TextField* _search;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QWidget* _form;
    QWidget* _formRows[2];  // name | works like, count | buttons: stacked when narrow
    TextField* _formName;
    QComboBox* _formBase;
    TextField* _formCount;
    QLabel* _formCountLabel;
    QLabel* _formNote;
    QLabel* _insideLabel;
    TextField* _count;
    QLabel* _summary;
};
