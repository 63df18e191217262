#pragma once
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QStackedLayout;

// The in-window route stack of the root view. Screens are widgets; named
// routes are registered by app/ so feature folders can open each other's
// screens without including them.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const QVariantMap& args)>;

    explicit Navigator(QWidget* parent = nullptr);

    static void registerRoute(const QString& name, Factory factory);
    static bool hasRoute(const QString& name);
    static void clearRoutesForTest();
    static QWidget* build(const QString& name, const QVariantMap& args = {});

    // The navigator that shows `w` (its nearest ancestor).
    static Navigator* of(const QWidget* w);

    void push(QWidget* screen, const QString& name = QString());
    // Replaces the whole stack with `screen`.
    void replaceAll(QWidget* screen, const QString& name = QString());
    void pushNamed(const QString& name, const QVariantMap& args = {});
    void replaceAllNamed(const QString& name, const QVariantMap& args = {});
    bool pop();

    QWidget* top() const;
    QString topName() const;
    int depth() const;

Q_SIGNALS:
    void topChanged();

private:
    struct Entry {
        QPointer<QWidget> widget;
        QString name;
    };
    QStackedLayout* _stack;
    QList<Entry> _entries;
};
