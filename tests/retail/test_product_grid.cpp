#include "retail/sale/product_grid.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QScrollBar>
#include <QtTest/QtTest>

namespace {

RetailSearchResultPtr productGridResult(int n)
{
    auto list = std::make_shared<RetailProductList>();
    for (int i = 0; i < n; ++i)
        list->push_back({{"id", i},
                         {"name", "Product " + std::to_string(i)},
                         {"sku", "SKU" + std::to_string(i % 7)},
                         {"unit_type", "packet"},
                         {"selling_price", 10 + i},
                         {"stock_quantity", 1 + i % 9}});
    auto r = std::make_shared<RetailSearchResult>();
    r->source = std::move(list);
    r->all = true;
    return r;
}

// A grid over `n` products, shown at `size`.
struct GridFixture {
    ProductGrid grid;
    explicit GridFixture(const RetailSearchResultPtr& r, const QSize& size)
    {
        grid.setLook(ProductGrid::Look{false, 18.5, 182, 14, QColor(75, 99, 88), QColor(11, 23, 20), 18});
        grid.setResult(r);
        grid.resize(size);
        grid.show();
        settle();
    }
    // Paints until no tile is left stretched or for later.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            grid.viewport()->repaint();
            QCoreApplication::processEvents();
            if (grid.stretchedTiles() == 0)
                return;
        }
    }
    QImage picture() { return grid.viewport()->grab().toImage(); }
};

}  // namespace

// The product grid keeps the faces of its tiles within a bound, and what it
// draws from them is what it would draw afresh.
class ProductGridTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Scrolling through a long result evicts faces; the first screen drawn
    // again is the same picture.
    void keptFacesStayBounded()
    {
        const auto r = productGridResult(3000);
        GridFixture f(r, QSize(900, 600));
        const QImage first = f.picture();
        QVERIFY(f.grid.keptFaceBytes() > 0);
        for (int step = 0; step < 40; ++step) {
            f.grid.verticalScrollBar()->setValue(f.grid.verticalScrollBar()->value() + 500);
            f.settle();
            QVERIFY(f.grid.keptFaceBytes() <= f.grid.keptFaceLimit());
        }
        QVERIFY(f.grid.verticalScrollBar()->value() > 10000);
        f.grid.verticalScrollBar()->setValue(0);
        f.settle();
        QCOMPARE(f.picture(), first);
    }

    // A resize shows the kept faces stretched for a frame, then draws them
    // anew at the new size: the same picture as a grid made at that size.
    void resizeEndsAsAFreshGrid_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("wider, same columns") << QSize(700, 600) << QSize(760, 600);
        QTest::newRow("narrower, fewer columns") << QSize(900, 600) << QSize(640, 600);
    }
    void resizeEndsAsAFreshGrid()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const auto r = productGridResult(60);
        GridFixture moved(r, from);
        moved.grid.resize(to);
        moved.grid.viewport()->repaint();
        moved.settle();
        QCOMPARE(moved.grid.stretchedTiles(), 0);
        GridFixture fresh(r, to);
        QCOMPARE(moved.picture(), fresh.picture());
    }
};

POS_TEST_CLASS(ProductGridTest)
#include "test_product_grid.moc"
