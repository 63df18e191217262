#pragma once
#include <QWidget>

// A plain panel that names the screen which will stand in its place.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& detail = QString(), QWidget* parent = nullptr);
    QString title() const { return _title; }

private:
    QString _title;
};
