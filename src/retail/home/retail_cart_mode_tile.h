#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QWidget>

// The retail drawer's switch between separate price lines (the same product
// added again makes a new line) and added quantities.
class RetailCartModeTile : public QAbstractButton {
    Q_OBJECT
public:
    struct Settings {
        QColor accent;
        QColor titleColor;
        QColor subtitleColor;
        QColor borderColor;
        bool dark = false;
    };
    static QString title() { return QStringLiteral("Separate Price Lines"); }
    static QString subtitle(bool separate);

    explicit RetailCartModeTile(const Settings& settings, QWidget* parent = nullptr);
    bool value() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Settings _s;
};
