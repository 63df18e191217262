#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

// The retail home's drawer: a panel in the screen's background colour that
// slides in from the left over a scrim. Its content (header, the four tabs,
// the manager section, the look tiles, "Set / Change Login PIN" and "Logout")
// is built when it opens and dropped when it closes.
class RetailHomeDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 304;
    static constexpr int kSlideMs = 250;
    static constexpr quint32 kRedAccent = 0xFFFF5252;

    explicit RetailHomeDrawer(QWidget* host);

    void open(const QString& userName, bool dark);
    void close();
    bool isOpen() const { return _open; }
    void setUserName(const QString& name);
    QString userName() const;
    QWidget* panel() const { return _panel; }

    // One entry: the icon and the title in 16-point text; the sign-out entry
    // draws both in the red accent.
    static QWidget* _buildDrawerItem(const QString& icon, const QString& title, std::function<void()> onTap, bool dark,
                                     bool isLogout = false);

Q_SIGNALS:
    void tabChosen(int index);
    void pinRequested();
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void build(const QString& userName, bool dark);
    void place(double t);

    QPointer<QWidget> _panel;
    QPointer<QLabel> _name;
    QVariantAnimation* _slide;
    double _t = 0;
    bool _open = false;
};
