#pragma once
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The animated cover of the console's first moments: a dark green gradient,
// two drifting blobs, three turning rings around the page's badge, the title,
// the subtitle and a sweeping bar. fadeOut() fades and grows it away (550 ms)
// and lets every tap through from then on.
class ManagerSplash : public QWidget {
    Q_OBJECT
public:
    ManagerSplash(const QString& title, const QString& subtitle, const QString& icon, QWidget* parent = nullptr);
    void setContent(const QString& title, const QString& icon);
    QString title() const { return _title; }
    void fadeOut();
    bool isFading() const { return _fading; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _title, _subtitle, _icon;
    double _spinT = 0, _pulseT = 0, _fade = 0;
    bool _fading = false;
    QVariantAnimation* _spin;
    QVariantAnimation* _pulse;
    QVariantAnimation* _fadeAnim;
};
