#pragma once
#include "restaurant/model/line_editors.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;
class QTextEdit;

// The number-entry dialog: a title, a line under it, "₹ " before a field of
// digits and ".", an optional note, "CANCEL" and "SAVE" (or Enter).
class AmountDialog : public QWidget {
    Q_OBJECT
public:
    AmountDialog(const QString& title, const QString& subtitle, const QString& initial, const QString& note, bool dark,
                 QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    QPushButton* saveButton() const { return _save; }
    // The typed amount; nothing when it is not a number.
    std::optional<double> amount() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _dark;
    QLineEdit* _field;
    QPushButton* _save;
};

// "ADD-ONS / NOTES": the line's name, "Remove Item" and "Add Extra" chips
// for the product's options, a free-text field and "SAVE NOTES".
class NotesEditor : public QWidget {
    Q_OBJECT
public:
    NotesEditor(NotesEdit edit, bool dark, QWidget* parent = nullptr);
    NotesEdit& edit() { return _edit; }
    QPushButton* saveButton() const { return _save; }
    QTextEdit* freeText() const { return _free; }
    void refresh();

Q_SIGNALS:
    void saved();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NotesEdit _edit;
    bool _dark;
    QWidget* _chips;
    QTextEdit* _free;
    QPushButton* _save;
};

namespace lineeditors {
// The amount typed, or nothing (cancel, tap outside, not a number).
QCoro::Task<std::optional<double>> _askAmount(QWidget* context, QString title, QString subtitle, QString initial,
                                              QString note);
// The price editor of the selected ticket's line at `index`.
QCoro::Task<> _editCartLinePrice(QWidget* context, LineEditors& editors, int index);
// The notes and add-ons editor of the line at `index`.
QCoro::Task<> _editCartItemNotes(QWidget* context, LineEditors& editors, int index);
}  // namespace lineeditors
