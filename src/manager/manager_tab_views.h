#pragma once
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

// A console tab that loads its data when it is built: a loader, then its
// content, or an error panel with a retry when nothing is shown yet; a
// refused pass code locks the console out.
class ManagerTabView : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return _loading; }
    const Json& data() const { return _data; }

protected:
    explicit ManagerTabView(QWidget* parent);
    virtual QCoro::Task<Json> fetch() = 0;
    virtual QWidget* buildContent(const Json& data) = 0;
    void load();
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> _load();
    void _put(QWidget* w);

    QVBoxLayout* _layout;
    QWidget* _shown = nullptr;
    bool _loading = false;
    bool _hasData = false;
    Json _data;
};
