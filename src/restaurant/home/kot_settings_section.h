#pragma once
#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;

// The kitchen-ticket block of the restaurant drawer: the SKU-on-ticket switch
// and today's ticket number (with the next one), following the numbering live.
class KotSettingsSection : public QWidget {
    Q_OBJECT
public:
    KotSettingsSection(const QColor& accent, const QColor& titleColor, const QColor& secondaryColor,
                       QWidget* parent = nullptr);

    // "Last: KOT - 4 · next KOT - 5 · restarts at midnight", or with
    // "None sent yet" when no ticket was numbered today.
    static QString _numberLine();

    QAbstractButton* skuSwitch() const { return _switch; }
    QString skuSubtitle() const;
    QString numberSubtitle() const;

private:
    void rebuild();

    QColor _accent, _title, _secondary;
    QAbstractButton* _switch;
    QLabel* _skuSub;
    QLabel* _numberSub;
};
