#pragma once
#include "core/json.h"
#include "look/gradient.h"
#include "look/shadow.h"
#include "manager/model/mgr_format.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

// The manager look: one light and one dark value per colour role, chosen by
// the application theme's brightness when a view builds or paints.
class Mgr {
public:
    explicit Mgr(bool dark) : dark(dark) { }
    static Mgr of(const QWidget* context = nullptr);

    const bool dark;

    QColor bg() const;
    QColor card() const;
    QColor ink() const;
    QColor muted() const;
    QColor line() const;
    QColor fieldLine() const;
    QColor neutralSoft() const;
    QColor accent() const;
    QColor green() const;
    QColor red() const;
    QColor amber() const;
    QColor rose() const;
    QColor violet() const;
    QColor tealInk() const;
    QColor redInk() const;
    QColor amberInk() const;
    QColor blueInk() const;
    QColor brandSoft() const;
    QColor gSoft() const;
    QColor greenSoft() const;
    QColor redSoft() const;
    QColor amberSoft() const;
    QColor blueSoft() const;
    QColor orangeSoft() const;
    LinearGradient gGradient() const;
    QList<BoxShadow> shadow() const;

    // Fixed in both brightnesses.
    static constexpr quint32 kBrandTeal = 0xFF0D9488;
    static constexpr quint32 kBrandGreen = 0xFF10B981;
    static constexpr quint32 kSuccess = 0xFF059669;
    static LinearGradient brandGradient();
};

// Replaces the floating message on screen with `message` for 4 s: red for an
// error, green otherwise.
void mgrToast(const QWidget* context, const QString& message, bool error = false);
