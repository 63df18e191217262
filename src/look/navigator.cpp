#include "look/navigator.h"

#include <QHash>
#include <QStackedLayout>

namespace {
QHash<QString, Navigator::Factory>& routes()
{
    static QHash<QString, Navigator::Factory> r;
    return r;
}
}

Navigator::Navigator(QWidget* parent) : QWidget(parent), _stack(new QStackedLayout(this))
{
    _stack->setContentsMargins(0, 0, 0, 0);
}

void Navigator::registerRoute(const QString& name, Factory factory) { routes().insert(name, std::move(factory)); }
bool Navigator::hasRoute(const QString& name) { return routes().contains(name); }
void Navigator::clearRoutesForTest() { routes().clear(); }

QWidget* Navigator::build(const QString& name, const QVariantMap& args)
{
    auto it = routes().constFind(name);
    return it == routes().cend() ? nullptr : (*it)(args);
}

Navigator* Navigator::of(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(p))
            return n;
    return nullptr;
}

void Navigator::push(QWidget* screen, const QString& name)
{
    if (!screen)
        return;
    _stack->addWidget(screen);
    _stack->setCurrentWidget(screen);
    _entries.append({screen, name});
    Q_EMIT topChanged();
}

void Navigator::replaceAll(QWidget* screen, const QString& name)
{
    const auto old = _entries;
    _entries.clear();
    push(screen, name);
    for (const auto& e : old)
        if (e.widget) {
            _stack->removeWidget(e.widget);
            e.widget->deleteLater();
        }
}

void Navigator::pushNamed(const QString& name, const QVariantMap& args) { push(build(name, args), name); }
void Navigator::replaceAllNamed(const QString& name, const QVariantMap& args) { replaceAll(build(name, args), name); }

bool Navigator::pop()
{
    if (_entries.size() <= 1)
        return false;
    const Entry e = _entries.takeLast();
    if (e.widget) {
        _stack->removeWidget(e.widget);
        e.widget->deleteLater();
    }
    if (auto* t = top())
        _stack->setCurrentWidget(t);
    Q_EMIT topChanged();
    return true;
}

QWidget* Navigator::top() const { return _entries.isEmpty() ? nullptr : _entries.last().widget.data(); }
QString Navigator::topName() const { return _entries.isEmpty() ? QString() : _entries.last().name; }
int Navigator::depth() const { return int(_entries.size()); }
