#include "look/theme.h"

#include "look/ui_scale.h"

#include <QApplication>

namespace theme {

QPalette palette(bool dark)
{
    QPalette p;
    const QColor seed = QColor::fromRgba(kSeed);
    const QColor bg = QColor::fromRgba(dark ? kDarkBackground : kLightBackground);
    const QColor fg = dark ? QColor(0xE1, 0xE3, 0xDF) : QColor(0x19, 0x1C, 0x1A);
    const QColor surface = dark ? QColor(0x00, 0x00, 0x00) : QColor(0xFF, 0xFF, 0xFF);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x1A, 0x1C, 0x1A) : QColor(0xF0, 0xF4, 0xF1));
    p.setColor(QPalette::Text, fg);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, fg);
    p.setColor(QPalette::Highlight, seed);
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x8A, 0x93, 0x8C) : QColor(0x70, 0x79, 0x73));
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, fg);
    return p;
}

void apply(bool dark)
{
    QApplication::setPalette(palette(dark));
}

}
