#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// One chip per roll width (58, 76, 80, 112 mm), wrapping onto further rows
// with 6 px between chips and rows. The chip of the selected width is filled
// with the accent colour and has white text. A tap reports the chip's width,
// also for the chip already selected; the caller stores it and calls
// setSelected(). The restaurant look; RetailPaperSizePicker is the retail one.
class PaperSizePicker : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor accent;
        QColor border;  // unselected chips
        int fillMs = 160;
    };
    static Look restaurantLook(bool dark);

    PaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark, QWidget* parent = nullptr);

    int selected() const { return _selected; }
    void setSelected(int mm);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    PaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark, Look look, QWidget* parent);
    void resizeEvent(QResizeEvent*) override;

private:
    // Lays the chips out in rows no wider than `width`, moving them when `move`
    // is set; returns the height the rows take.
    int flow(int width, bool move) const;
    QList<QWidget*> _chips;
    int _selected;
};

// The retail look: selected chips in 0xFF10B981, a 180 ms fill change, the
// retail border colour around the others.
class RetailPaperSizePicker : public PaperSizePicker {
    Q_OBJECT
public:
    // `border` is the retail look's border colour for the surface.
    RetailPaperSizePicker(int selectedMm, std::function<void(int)> onChanged, bool dark, const QColor& border,
                          QWidget* parent = nullptr);
};

// The default-kitchen-printer chip: a filled star and "DEFAULT" in amber, or
// an outlined star and "SET DEFAULT" in grey. A tap calls `onTap`.
class DefaultPrinterToggle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
public:
    DefaultPrinterToggle(bool isDefault, bool dark, std::function<void()> onTap, QWidget* parent = nullptr);
    QString text() const;
    bool isDefault() const { return _isDefault; }
    void setDefault(bool isDefault);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    bool _isDefault;
    bool _dark;
    std::function<void()> _onTap;
};
