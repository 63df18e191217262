#pragma once
#include "look/settings_tile.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The "Shop Key" tile of the restaurant drawer: whether this till's
// broadcasts to the other tills are signed, and the shop key itself. The
// first till makes a key and shows it as a short code; each other till is
// given that code here. A key set by POS_PEER_KEY is only reported.
class PeerKeyTile : public SettingsTile {
    Q_OBJECT
public:
    explicit PeerKeyTile(const SettingsTileStyle& s, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return _field; }
    QPushButton* makeButton() const { return _make; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* showButton() const { return _show; }
    QPushButton* removeButton() const { return _remove; }
    QString statusText() const;
    QString codeText() const;
    QString errorText() const;

private:
    void refresh();
    void saveTyped();
    QLabel* _status;
    QLabel* _code;
    QLabel* _error;
    QLineEdit* _field;
    QPushButton* _make;
    QPushButton* _save;
    QPushButton* _show;
    QPushButton* _remove;
    bool _revealed = false;
};
