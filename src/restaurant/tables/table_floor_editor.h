#pragma once
#include "core/json.h"
#include "restaurant/tables/model/board_layout.h"
#include "server/api_service.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class RouteFuture;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// "Manage Tables": rename dine-in tables, move them between floors and rename
// floors, each change made on the server at once.
class TableFloorEditor {
public:
    // Ends when the dialog closes. `records`: the board's dine-in tables (a snapshot).
    static QCoro::Task<> show(QWidget* context, ApiService api, std::function<void()> onChange, Json records);
    static bool _isBusy(const Json& record) { return BoardLayout::editorIsBusy(record); }
};

// The editor dialog (its rows are edited in place after each save).
class TableEditorDialog : public QWidget {
    Q_OBJECT
public:
    TableEditorDialog(std::vector<BoardLayout::EditorRow> rows, ApiService api, std::function<void()> onChange,
                      QWidget* parent = nullptr);
    const std::vector<BoardLayout::EditorRow>& rows() const { return _rows; }
    QLineEdit* search() const { return _search; }
    QStringList floors() const { return BoardLayout::editorFloors(_rows); }
    // Texts of the body as shown: floor headers ("MAIN FLOOR   2 tables") and chip names.
    QStringList shown() const;
    QCoro::Task<> _editTable(int row);
    QCoro::Task<> _renameFloor(QString floor);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildBody();
    void _toast(const QString& text);

    std::vector<BoardLayout::EditorRow> _rows;
    ApiService _api;
    std::function<void()> _onChange;
    QLabel* _subtitle = nullptr;
    QLineEdit* _search = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyLayout = nullptr;
    QStringList _shown;
};

// The table form: closes with QStringList{name, floor} after the server accepted it.
class TableEditForm : public QWidget {
    Q_OBJECT
public:
    TableEditForm(BoardLayout::EditorRow row, QStringList floors, QStringList otherLowerNames, ApiService api,
                  QWidget* parent = nullptr);
    QLineEdit* nameField() const { return _name; }
    QLineEdit* floorField() const { return _floor; }
    QLabel* message() const { return _message; }
    QPushButton* saveButton() const { return _save; }
    bool _busy() const { return _row.busy; }
    QCoro::Task<> _saveForm();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setSaving(bool on);
    void syncChips();
    BoardLayout::EditorRow _row;
    QStringList _floors, _others;
    ApiService _api;
    QLineEdit* _name;
    QLineEdit* _floor;
    QLabel* _message;
    QPushButton* _cancel;
    QPushButton* _save;
    std::vector<QPushButton*> _chips;
    bool _saving = false;
};

// The floor form: closes with the new floor name after the server accepted it.
class FloorRenameForm : public QWidget {
    Q_OBJECT
public:
    FloorRenameForm(QString floor, int count, ApiService api, QWidget* parent = nullptr);
    QLineEdit* field() const { return _ctrl; }
    QLabel* note() const { return _note; }
    QLabel* message() const { return _message; }
    QPushButton* renameButton() const { return _rename; }
    QCoro::Task<> _saveForm();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setSaving(bool on);
    QString _floorName;
    ApiService _api;
    QLineEdit* _ctrl;
    QLabel* _note;
    QLabel* _message;
    QPushButton* _cancel;
    QPushButton* _rename;
    bool _saving = false;
};

// "Create New Table", opened by the board's "NEW TABLE".
class CreateTableForm : public QWidget {
    Q_OBJECT
public:
    CreateTableForm(ApiService api, std::function<void()> created, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return _name; }
    QLineEdit* floorField() const { return _floor; }
    QPushButton* createButton() const { return _create; }
    QCoro::Task<> _createTable();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ApiService _api;
    std::function<void()> _created;
    QLineEdit* _name;
    QLineEdit* _floor;
    QPushButton* _create;
    bool _creating = false;
};

// A dialog of the board on the context's navigator (else the root one), with
// the board's barrier; `inset` keeps it 24 dp off the window's edges.
RouteFuture boardDialogPush(QWidget* context, QWidget* content, bool dismissible, const QString& name,
                            bool inset = false, double heightFraction = 0);
