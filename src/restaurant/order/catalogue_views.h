#pragma once
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;
class ResPosScreenState;

// What fills the catalogue area while nothing is asked for: the search
// badge, "Search to start billing", up to ten quick categories and "Browse
// the full menu".
class DiscoveryView : public QWidget {
    Q_OBJECT
public:
    explicit DiscoveryView(QWidget* parent = nullptr);
    void setCategories(const QStringList& codes, bool dark);

Q_SIGNALS:
    void categoryTapped(const QString& code);
    void browseAllTapped();

private:
    QWidget* _quick;
    QLabel* _quickTitle;
    QStringList _codes;
    bool _dark = false;
    QList<QLabel*> _texts;
};

// "No products match" with the query, or the empty-category text.
class NoResultsView : public QWidget {
    Q_OBJECT
public:
    explicit NoResultsView(QWidget* parent = nullptr);
    void setQuery(const QString& query, bool dark);
    QString message() const;

private:
    QLabel* _title;
    QLabel* _message;
};

namespace cataloguedialogs {
// "All Categories": tiles of "All items" and each code with its count; a
// tap closes the dialog and selects the code ("All" for "All items").
QCoro::Task<> showAllCategoriesPicker(QWidget* context, ResPosScreenState& state,
                                      std::function<void(const QString&)> onPick);
}  // namespace cataloguedialogs
