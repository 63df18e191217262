#pragma once
#include <QLabel>
#include <QStringList>

// A wrapped label of at most `maxLines` lines; when the text runs on, the last
// line is cut with an ellipsis. text() stays whole.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(int maxLines, const QString& text = QString(), QWidget* parent = nullptr);
    int maxLines() const { return _maxLines; }
    // The lines drawn at a width.
    QStringList linesFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList layOut(int width) const;
    int _maxLines;
    mutable int _cacheWidth = -1;
    mutable QString _cacheText;
    mutable QFont _cacheFont;
    mutable QStringList _cacheLines;
};
