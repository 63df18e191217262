#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

// The desktop window manager as the application sees it: full screen on or
// off for the main window, and the events of the window entering or leaving
// full screen, whoever caused them (the application, the system, the user).
// Never throws: a failure answers false.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowManager() override = default;

    virtual QCoro::Task<bool> ensureInitialized() = 0;
    // Asks for full screen on or off; false when the request failed.
    virtual QCoro::Task<bool> setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;

Q_SIGNALS:
    void enteredFullScreen();
    void leftFullScreen();
};

// The Qt window manager: the main window is the visible top-level widget of
// plain window type (the active one first); state changes are watched through
// an application event filter so changes made by the system are seen too.
class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    using WindowManager::WindowManager;
    QCoro::Task<bool> ensureInitialized() override;
    QCoro::Task<bool> setFullScreen(bool on) override;
    bool isFullScreen() const override;

    static QWidget* mainWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _initialized = false;
};

// The one place the process reaches its window manager. Tests install their own.
class WindowManagers {
public:
    static WindowManager& current();
    static void set(std::unique_ptr<WindowManager> manager);
    static void resetForTest();
};
