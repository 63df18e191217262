#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

// The restaurant home's drawer: a frosted panel sliding in from the left over
// a scrim. Its content (header, tab entries, the device tiles, the
// kitchen-ticket section, "Login PIN", "Logout" and the footer) is built when
// it opens and dropped when it closes, so its tiles live only while shown.
class ResDashboardDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 304;
    static constexpr double kBlurSigma = 22;
    static constexpr int kSlideMs = 250;

    explicit ResDashboardDrawer(QWidget* host);

    void open(const QString& userName, const QString& version, int selected, bool dark);
    void close();
    bool isOpen() const { return _open; }
    // Updates the header's name while open.
    void setUserName(const QString& name);
    QString userName() const;
    QWidget* panel() const { return _panel; }

    // One entry: icon and title; selected entries are red on a red tint with a chevron.
    static QWidget* _buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                     const QColor& iconColor, const QColor& textColor, bool selected = false);

Q_SIGNALS:
    void tabChosen(int index);
    void pinRequested();
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build(const QString& userName, const QString& version, int selected, bool dark);
    void place(double t);

    QPointer<QWidget> _panel;
    QPointer<QLabel> _name;
    QVariantAnimation* _slide;
    double _t = 0;  // 0 closed, 1 open
    bool _open = false;
};
