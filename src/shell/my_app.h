#pragma once
#include "shell/first_screen.h"

#include <QMainWindow>

class Navigator;

// The root view: the window, its theme, the fixed text scale, Escape leaving
// full screen, and the navigator that shows every screen.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Quillfern POS";

    explicit MyApp(const FirstScreen& first, QWidget* parent = nullptr);
    Navigator* navigator() const { return _navigator; }
    const FirstScreen& firstScreen() const { return _first; }

private:
    void applyTheme();

    const FirstScreen _first;
    Navigator* _navigator;
};
