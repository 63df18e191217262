/*
 * Builds a settings tile whose controls follow the key source that PeerKeySetting reports. The
 * constructor creates the widgets, connects the buttons and calls refresh(), which reads the
 * source again and decides what is shown. Saving, making and removing go through PeerKeySetting
 * first and then refresh(), so the tile holds no copy of the key. Its one piece of state is
 * _revealed, which chooses between the real code and a row of dots.
 */
#include "restaurant/home/peer_key_tile.h"

#include "core/colour.h"
#include "look/metrics.h"
#include "restaurant/model/peer_key_setting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* peerKeyTileButton(const QString& text, const SettingsTileStyle& s, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(look::font(11, 800));
    // The two-string arg() fills %1 and %2; each later arg() fills the lowest marker left, so the
    // order must stay radius, vertical padding, horizontal padding. HexArgb keeps the border's
    // transparency, which the plain name() would drop.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;"
                                    "border-radius:%3px;padding:%4px %5px;}")
                         .arg(s.accent.name(), s.border.name(QColor::HexArgb))
                         .arg(look::dpi(8))
                         .arg(look::dpi(4))
                         .arg(look::dpi(10)));
    return b;
}

QLabel* peerKeyTileText(const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setFont(look::font(11, 500));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}
}  // namespace

PeerKeyTile::PeerKeyTile(const SettingsTileStyle& s, QWidget* parent)
    : SettingsTile(s, QStringLiteral("lock"), QStringLiteral("Shop Key"), parent)
{
    setObjectName(QStringLiteral("peer-key-tile"));
    _status = peerKeyTileText(s.subtitle, this);
    body()->addWidget(_status);

    _code = peerKeyTileText(s.title, this);
    _code->setFont(look::font(13, 800));
    _code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body()->addWidget(_code);

    _field = new QLineEdit(this);
    _field->setPlaceholderText(QStringLiteral("Key shown on the first till"));
    // The dotted form, four groups of four with three dashes, is 19 characters long, so 24 leaves
    // five to spare.
    _field->setMaxLength(24);
    _field->setFont(look::font(12, 600));
    body()->addWidget(_field);

    _error = peerKeyTileText(colour::argb(0xFFE53935), this);
    body()->addWidget(_error);

    auto* row = new QHBoxLayout;
    row->setSpacing(look::dpi(8));
    _save = peerKeyTileButton(QStringLiteral("SAVE"), s, this);
    _make = peerKeyTileButton(QStringLiteral("MAKE A NEW KEY"), s, this);
    _show = peerKeyTileButton(QStringLiteral("SHOW KEY"), s, this);
    _remove = peerKeyTileButton(QStringLiteral("REMOVE"), s, this);
    for (QPushButton* b : {_save, _make, _show, _remove})
        row->addWidget(b);
    row->addStretch(1);
    body()->addLayout(row);

    connect(_save, &QPushButton::clicked, this, &PeerKeyTile::saveTyped);
    connect(_field, &QLineEdit::returnPressed, this, &PeerKeyTile::saveTyped);
    connect(_make, &QPushButton::clicked, this, [this] {
        _error->clear();
        // A failed save returns early, leaving _revealed and the shown controls as they were.
        if (!PeerKeySetting::save(PeerKeySetting::newCode())) {
            _error->setText(QStringLiteral("The key could not be kept on this till."));
            return;
        }
        _revealed = true;  // shown once made, to be given to the other tills
        refresh();
    });
    connect(_show, &QPushButton::clicked, this, [this] {
        _revealed = !_revealed;
        refresh();
    });
    // A failed removal still runs refresh(), so the buttons follow the source as it stands, with
    // the code masked again.
    connect(_remove, &QPushButton::clicked, this, [this] {
        _error->clear();
        if (!PeerKeySetting::forget())
            _error->setText(QStringLiteral("The key could not be removed."));
        _revealed = false;
        refresh();
    });
    // Must come last, because refresh() uses the labels, buttons and field created above.
    refresh();
}

// Runs for both SAVE and Return in the field. Either failure leaves the typed text in place to be
// corrected; success empties the field and masks the code.
void PeerKeyTile::saveTyped()
{
    _error->clear();
    // Used only as a check: the result is dropped and save() receives the text as typed.
    if (!PeerKeySetting::normalised(_field->text())) {
        _error->setText(QStringLiteral("That is not a shop key: 16 letters and digits, as the first till shows it."));
        return;
    }
    if (!PeerKeySetting::save(_field->text())) {
        _error->setText(QStringLiteral("The key could not be kept on this till."));
        return;
    }
    _field->clear();
    _revealed = false;
    refresh();
}

// With no key, the field, SAVE and MAKE A NEW KEY show. With a key kept on the till, the code,
// SHOW/HIDE and REMOVE show instead. For a source that is neither, both groups are hidden and only
// the status remains.
void PeerKeyTile::refresh()
{
    const auto source = PeerKeySetting::source();
    setSubtitle(source == PeerKeySetting::Source::None ? QStringLiteral("Broadcasts not signed")
                                                       : QStringLiteral("Broadcasts signed"));
    setHeaderIcon(source == PeerKeySetting::Source::None ? QStringLiteral("lock_open") : QStringLiteral("lock"));
    _status->setText(PeerKeySetting::statusText());
    const bool onTill = source == PeerKeySetting::Source::Till;
    const auto code = onTill ? PeerKeySetting::tillCode() : std::nullopt;
    _code->setVisible(onTill);
    // The dots also stand in when tillCode() gives nothing, so the optional is never read while
    // empty.
    _code->setText(code && _revealed ? *code : QStringLiteral("••••-••••-••••-••••"));
    _show->setVisible(onTill);
    _show->setText(_revealed ? QStringLiteral("HIDE KEY") : QStringLiteral("SHOW KEY"));
    _remove->setVisible(onTill);
    _field->setVisible(source == PeerKeySetting::Source::None);
    _save->setVisible(source == PeerKeySetting::Source::None);
    _make->setVisible(source == PeerKeySetting::Source::None);
}

QString PeerKeyTile::statusText() const { return _status->text(); }
// isHidden() reads the label's own flag, so the answer is right even while the drawer around it is
// not on screen. A masked code comes back as dots.
QString PeerKeyTile::codeText() const { return _code->isHidden() ? QString() : _code->text(); }
QString PeerKeyTile::errorText() const { return _error->text(); }
