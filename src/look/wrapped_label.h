#pragma once
#include <QFont>
#include <QLabel>
#include <QString>
#include <array>

// A word-wrapped label, drawn as QLabel draws it, that remembers its height
// for the last few widths. Layouts ask a label's height again on every pass
// (a stacked layout asks its hidden pages too), and QLabel lays a wrapped
// text out afresh each time it is asked.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = QString(), QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void forget() const;
    mutable QString _text;
    mutable QFont _font;
    mutable std::array<std::pair<int, int>, 4> _heights{};  // (width, height); width 0: none
    mutable int _next = 0;
};
