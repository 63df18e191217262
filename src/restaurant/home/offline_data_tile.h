#pragma once
#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class IconView;
class OfflineSyncService;
class SyncSpinner;

// The drawer tile that tells whether everything recorded on this terminal
// has reached the server: the waiting queues, the last complete upload, the
// entries parked for other accounts, and "Sync now". Follows
// the session's upload loop (OfflineSyncService::status()) live; reads the
// parked count once.
class OfflineDataTile : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kGreen = 0xFF4CAF50;
    static constexpr quint32 kOrange = 0xFFFF9800;
    static constexpr quint32 kRed = 0xFFF44336;

    OfflineDataTile(OfflineSyncService& uploads, const QColor& textColor, const QColor& secondaryColor, const QColor& borderColor, bool dark,
                    QWidget* parent = nullptr);

    // "just now", "<m> min ago", "<h> h ago", "<d> d ago"; "not yet this session" without a time.
    static QString _ago(const std::optional<QDateTime>& t);

    QString titleText() const;
    QString detailText() const;
    QString parkedText() const;  // "" when hidden
    bool syncButtonShown() const;
    bool spinnerShown() const;
    int parkedCount() const { return _parked; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    QPointer<OfflineSyncService> _uploads;
    void refresh();

    QColor _text, _secondary, _border;
    bool _dark;
    int _parked = 0;

    QWidget* _markBox = nullptr;
    IconView* _mark = nullptr;
    QLabel* _title = nullptr;
    QLabel* _detail = nullptr;
    QLabel* _parkedLine = nullptr;
    QToolButton* _sync = nullptr;
    SyncSpinner* _spinner = nullptr;
};
