/*
 * Holds what the order screen's features share and answers what follows from it: the selected
 * ticket's lines, their count, the title, menu prices and browse results. The menu index and the
 * price table are caches, checked against the product list on each read and rebuilt when it has
 * changed, so callers need not refresh them. The ticket store and the menu cache are either lent
 * by the caller or made and owned here.
 */
#include "restaurant/model/res_pos_screen_state.h"

#include "core/colour.h"
#include "offline/res_menu_cache.h"
#include "platform/clock.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/res_records.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// Writes a store made here into `own`, so the destructor deletes that one and leaves a lent store
// alone. `own` must already be initialised: were _ownStore declared after masterCarts, its null
// initialiser would run later and wipe the pointer.
MasterCarts* storeOrOwn(MasterCarts* given, MasterCarts*& own)
{
    if (given)
        return given;
    own = new MasterCarts;
    own->loadUnpushed();
    return own;
}
}  // namespace

ResPosScreenState::ResPosScreenState(MasterCarts* store, ResMenuCache* menu, QObject* parent)
    : QObject(parent), _ownMenu(menu ? nullptr : std::make_unique<ResMenuCache>()),
      menuCache(menu ? *menu : *_ownMenu), masterCarts(*storeOrOwn(store, _ownStore))
{
}

ResPosScreenState::~ResPosScreenState() { delete _ownStore; }

const Json& ResPosScreenState::currentCart() const { return masterCarts.linesOf(selectedTable.name()); }

qint64 ResPosScreenState::totalItems() const { return ResCartLine::countOf(currentCart()); }

QString ResPosScreenState::billingTitle() const
{
    return selectedTable.isEmpty() ? QStringLiteral("No ticket selected")
                                   : QStringLiteral("Billing · ") + selectedTable.name();
}

bool ResPosScreenState::isTableName(const QString& ticket) const
{
    for (const Json& t : shopData.tables())
        if (json::textOf(json::member(t, "name")) == ticket)
            return true;
    return false;
}

Json ResPosScreenState::pricedFromMenu(const Json& lines) const
{
    // Rebuilt when the version or the number of products differs from what was last read, so a
    // change to the products has to alter one of the two to be noticed.
    if (_menuPrices.version() != shopData.productsVersion() || _menuPrices.count() != int(shopData.products().size()))
        _menuPrices.reset(shopData.products(), shopData.productsVersion());
    return _menuPrices.pricedLines(lines);
}

QStringList ResPosScreenState::categoryCodes() const { return catalogue().categories(); }

const CatalogueIndex& ResPosScreenState::catalogue() const
{
    // The size joins the version so a list set directly (tests) is indexed too.
    if (_catalogue.version() != shopData.productsVersion() || _catalogue.size() != int(shopData.products().size()))
        _catalogue.reset(shopData.products(), shopData.productsVersion());
    return _catalogue;
}

CatalogueIndex::Result ResPosScreenState::browseResult() const
{
    return catalogue().filter(searchQuery, selectedCategory);
}

QColor ResPosScreenState::_onTint(const QColor& c, bool dark)
{
    if (dark)
        return c;
    // black at 42 % over c: each channel times 0.58
    return QColor(qRound(c.red() * 0.58), qRound(c.green() * 0.58), qRound(c.blue() * 0.58), c.alpha());
}

double ResPosScreenState::nameTextSize(int width)
{
    // Up to 600 gives 11, from 601 to 1100 gives 12, and from 1101 gives 14.
    if (isNarrowLayout(width))
        return 11;
    return width > 1100 ? 14 : 12;
}

double ResPosScreenState::priceTextSize(int width) { return !isNarrowLayout(width) && width > 1100 ? 16 : 13; }

QString ResPosScreenState::newDeviceId()
{
    // The clock gives milliseconds, so a random 0 to 999 fills the last three digits:
    // 1700000000123 with 456 becomes 1700000000123456.
    const qint64 micros = Clock::nowMs() * 1000 + QRandomGenerator::system()->bounded(1000);
    return QString::number(micros) + QLatin1Char('-') + QString::number(QRandomGenerator::system()->bounded(16777215));
}

void ResPosScreenState::bumpCartVersion()
{
    // Raised before the signal, so a slot that calls cartVersion() reads the new number.
    ++_cartVersion;
    Q_EMIT cartVersionChanged(_cartVersion);
}
