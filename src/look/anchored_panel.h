#pragma once
#include <QPointer>
#include <QWidget>

// An overlay layer anchored to a field (drop-down panels): the content sits
// under the anchor (above it when there is no room below), as wide as the
// anchor unless a width is given, over the rest of the anchor's route. A tap
// outside the anchor and the panel closes it when asked to.
class AnchoredPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int width = 0;      // 0: the anchor's width
        int gap = 4;        // device pixels between the anchor and the panel
        int maxHeight = 0;  // 0: as tall as the content wants, within the host
        bool closeOnTapOutside = true;
    };
    static AnchoredPanel* open(QWidget* anchor, QWidget* content, Options options);
    static AnchoredPanel* open(QWidget* anchor, QWidget* content) { return open(anchor, content, Options{}); }

    QWidget* content() const { return _content; }
    QWidget* anchor() const { return _anchor; }
    // Repositions after the anchor or the content changed size.
    void reposition();
    // Hides and deletes the panel (emits closed() once).
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    AnchoredPanel(QWidget* host, QWidget* anchor, QWidget* content, Options options);
    QPointer<QWidget> _anchor;
    QPointer<QWidget> _content;
    Options _options;
    bool _closing = false;
};
