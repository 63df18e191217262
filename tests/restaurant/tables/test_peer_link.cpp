#include "core/prefs_store.h"
#include "restaurant/model/master_carts.h"
#include "restaurant/model/peer_broadcast.h"
#include "restaurant/model/peer_link.h"
#include "restaurant/model/res_pos_screen_model.h"
#include "restaurant/model/res_pos_screen_state.h"
#include "restaurant/tables/model/res_table_management_state.h"
#include "support/temp_app_dir.h"
#include "support/test_runner.h"

#include <QTest>
#include <QUdpSocket>

// The order screen and the table board of one shop session share what the
// terminals tell each other: the billed marks and the peer socket.
class PeerLinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { PeerLink::setBindAnyPortForTest(true); }
    void cleanup() { PeerLink::setBindAnyPortForTest(false); }

    // A mark made by one screen is seen by the other at once, and a later
    // change made by the other never writes it away.
    void billedMarksAreOneCopy()
    {
        TempAppDir dir;
        MasterCarts store;
        ResPosScreenModel order(&store);
        ResTableManagementScreenState board(&store);
        order.peers()._loadPeerBilledTables();
        board._loadPeerBilledTables();

        board._markPeerBilled(QStringLiteral("T-1"), QStringLiteral("1|2"));
        QCOMPARE(order.state().masterCarts.peerLink().peerBilledSigs().value(QStringLiteral("T-1")),
                 QStringLiteral("1|2"));

        order.peers()._markPeerBilled(QStringLiteral("T-2"), QStringLiteral("3|1"));
        order.peers()._clearPeerBilled(QStringLiteral("T-2"));
        QCOMPARE(*PrefsStore::instance().getString(QString::fromLatin1(PeerLink::kBilledKey)),
                 QStringLiteral(R"({"T-1":"1|2"})"));
        // Both reload before their polls: the mark survives.
        board._loadPeerBilledTables();
        order.peers()._loadPeerBilledTables();
        QVERIFY(board.peerBilledSigs.contains(QStringLiteral("T-1")));
        QVERIFY(order.state().masterCarts.peerLink().peerBilledSigs().contains(QStringLiteral("T-1")));
    }

    // One socket for both; it stays open while either screen still holds it.
    void oneSocketWhileAScreenHoldsIt()
    {
        TempAppDir dir;
        MasterCarts store;
        auto board = std::make_unique<ResTableManagementScreenState>(&store);
        {
            ResPosScreenModel order(&store);
            order.peers()._initUdpSocket(0);
            board->_initUdpSocket(0);
            QVERIFY(board->udpSocket());
            QCOMPARE(order.peers().udpSocket(), board->udpSocket());
            QCOMPARE(store.peerLink().bindAttempts(), 1);
        }
        QVERIFY(board->udpSocket());
        board.reset();
        QVERIFY(!store.peerLink().socket());
    }
};

POS_TEST_CLASS(PeerLinkTest)
#include "test_peer_link.moc"
