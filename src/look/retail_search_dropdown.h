#pragma once
#include "look/face_cache.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AnchoredPanel;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class TapOutside;

namespace retail_dropdown {
class Panel;
class ValueLabel;
}  // namespace retail_dropdown

// The retail choice field over a list of short codes. A tap drops a panel
// under the field with a search box, an all-row and one row per matching code
// (with a count badge). The field keeps no choice of its own: it reports a
// pick through `onChanged` and shows what its owner passes back in `value`.
class RetailSearchDropdown : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool dark = false;
        QStringList options;
        std::optional<QString> value;  // absent: all codes
        std::function<void(std::optional<QString>)> onChanged;
        QString label;
        QString allLabel;
        QString searchHint;
        QString icon;  // icon name
        std::function<int(const QString&)> countOf;
    };

    explicit RetailSearchDropdown(Settings settings, QWidget* parent = nullptr);
    ~RetailSearchDropdown() override;

    // The owner's rebuild: new settings, same state (open panel, hover, size).
    void setSettings(Settings settings);
    void setValue(std::optional<QString> value);
    const Settings& settings() const { return _s; }

    bool isOpen() const { return _open; }
    // The panel on screen (opening, open or closing), or nullptr.
    QWidget* panel() const;
    QLineEdit* searchBox() const;
    double panelMaxHeight() const { return _panelMaxHeight; }
    double panelWidth() const { return _panelWidth; }

    // The codes to list for the current search text, in the order of `options`.
    QStringList _matches() const;
    static QStringList _matches(const QStringList& options, const QString& search);
    void _show();
    void _hide();
    void _pick(std::optional<QString> code);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class retail_dropdown::Panel;
    void _applySettings();
    void _animateLook();
    void _setSearch(const QString& text);
    void _onAnimEnd();

    Settings _s;
    QVariantAnimation* _anim;       // the panel, 0 closed → 1 open
    QVariantAnimation* _lookAnim;   // the field's highlight, 0 → 1
    QVariantAnimation* _arrowAnim;  // the arrow's half turn, 0 → 1
    // The field drawn once per look and size, then copied (a parent's
    // animation repaints it on every frame).
    look::KeptFace _face;
    void _paintField(QPainter& p, const QPointF& lookNow, double turn);
    QPointer<AnchoredPanel> _overlay;
    QPointer<retail_dropdown::Panel> _panel;
    TapOutside* _tapGroup;
    QString _search;
    double _panelWidth = 320;
    double _panelMaxHeight = 340;
    bool _hover = false;
    bool _open = false;
    bool _closing = false;
    bool _pressed = false;

    QLabel* _labelText;
    retail_dropdown::ValueLabel* _valueText;
    QWidget* _clear;
};
