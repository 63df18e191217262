#include "look/floating_messages.h"
#include "look/navigator.h"
#include "look/tap_outside.h"
#include "support/test_runner.h"
#include "support/widgets.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {
QWidget* box(const QString& text, QSize size = QSize(200, 100))
{
    auto* w = new QLabel(text);
    w->setObjectName(text);
    w->setFixedSize(size);
    return w;
}

QCoro::Task<QVariant> awaitResult(RouteFuture f) { co_return co_await f; }

// A plain face with a text that counts its paints.
class Face : public QWidget {
public:
    Face(const QString& text, QColor fill, QWidget* parent = nullptr) : QWidget(parent), text(text), fill(fill) { }
    void setText(const QString& t)
    {
        text = t;
        update();
    }
    QSize sizeHint() const override { return {300, 200}; }
    QString text;
    QColor fill;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), fill);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

// A plain page with a line of text, half under where a dialog stands, half beside it.
std::pair<Face*, Face*> pageWithALine()
{
    auto* page = new Face(QString(), Qt::white);
    auto* line = new Face(QStringLiteral("page before"), QColor(0xE0F2F1), page);
    line->setGeometry(100, 280, 600, 40);
    return {page, line};
}

// A surface that paints its own tap targets and says where they are.
class PaintedTargets : public QWidget, public PaintedTapTargets {
public:
    QList<QRect> targets;
    QList<QRect> tapTargets() const override { return targets; }
};

// Runs the loop's turns that keep a dialog's pictures up to date.
void settleTurns()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Turns transitions on (cleanup turns them off again) once the window shows.
bool withTransitions(Navigator* nav)
{
    Navigator::setAnimationsEnabled(true);
    return QTest::qWaitForWindowExposed(nav);
}

// Opens `content` as a dialog that fades in and out on a straight line.
void pushFading(Navigator* nav, QWidget* content, int openMs, int closeMs)
{
    nav->pushRoute(
        content,
        RouteOptions::dialog(QColor(0, 0, 0, 138), false, Transition::fade(openMs, closeMs, QEasingCurve::Linear)));
}

// What the window shows once pending paints are done (a grab would paint
// every widget again).
QImage shownNow(Navigator* nav)
{
    QCoreApplication::sendPostedEvents(nav, QEvent::UpdateRequest);
    return static_cast<QImage*>(nav->backingStore()->paintDevice())->convertToFormat(QImage::Format_RGB32);
}

// A transition's frames move on from `first` while it plays, and come to
// rest on what the widgets draw.
void framesMoveOnFrom(Navigator* nav, const QImage& first)
{
    QTRY_VERIFY(shownNow(nav) != first);
    QVERIFY(nav->isAnimating());
    QTRY_VERIFY(!nav->isAnimating());
    settleTurns();
    QCOMPARE(shownNow(nav), nav->grab().toImage().convertToFormat(QImage::Format_RGB32));
}
}  // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Navigator> nav;

private Q_SLOTS:
    void init()
    {
        nav = std::make_unique<Navigator>();
        nav->resize(800, 600);
        nav->show();
        QApplication::setActiveWindow(nav.get());
        nav->replaceAll(box(QStringLiteral("home")), QStringLiteral("home"));
    }
    void cleanup()
    {
        nav.reset();
        Navigator::setAnimationsEnabled(false);
    }

    void dialogResultIsAwaited()
    {
        QWidget* d = box(QStringLiteral("dialog"));
        RouteFuture f = nav->pushRoute(d, RouteOptions::dialog(QColor(0, 0, 0, 138), true));
        QCOMPARE(nav->depth(), 2);
        QVERIFY(Navigator::isCurrent(d));
        QVERIFY(!f.isDone());
        // The dialog sits centred at its own size over the page.
        QCOMPARE(d->geometry(), QRect(300, 250, 200, 100));
        QTimer::singleShot(0, d, [d] { Navigator::popOnce(d, 42); });
        QCOMPARE(QCoro::waitFor(awaitResult(f)).toInt(), 42);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->topName(), QStringLiteral("home"));
    }

    // Enter in a dialog presses its Enter button, unless a text field of the
    // dialog has the focus (it keeps its own Enter) or no button is marked; a
    // disabled button is not pressed.
    void enterPressesTheDialogsButton_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("fieldFocused");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("marked") << true << true << false << true;
        QTest::newRow("not marked") << false << true << false << false;
        QTest::newRow("disabled") << true << false << false << false;
        QTest::newRow("typing in a field") << true << true << true << false;
        QTest::newRow("typing in a field that passes Enter on") << true << true << true << true;
    }
    void enterPressesTheDialogsButton()
    {
        QFETCH(bool, marked);
        QFETCH(bool, enabled);
        QFETCH(bool, fieldFocused);
        QFETCH(bool, pressed);
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        auto* d = new QWidget;
        d->setFixedSize(240, 120);
        auto* col = new QVBoxLayout(d);
        auto* field = new QLineEdit(d);
        auto* other = new QPushButton(QStringLiteral("CANCEL"), d);
        auto* ok = new QPushButton(QStringLiteral("ADD TO CART"), d);
        col->addWidget(field);
        col->addWidget(other);
        col->addWidget(ok);
        ok->setEnabled(enabled);
        if (QByteArray(QTest::currentDataTag()).endsWith("passes Enter on"))
            Navigator::passEnterOn(field);
        if (marked)
            Navigator::setEnterButton(ok);
        int presses = 0;
        int otherPresses = 0;
        connect(ok, &QPushButton::clicked, d, [&] { ++presses; });
        connect(other, &QPushButton::clicked, d, [&] { ++otherPresses; });
        nav->pushRoute(d, RouteOptions::dialog(QColor(0, 0, 0, 138), false));
        (fieldFocused ? static_cast<QWidget*>(field) : other)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(presses, pressed ? 1 : 0);
        QCOMPARE(otherPresses, 0);
    }

    // Escape closes the top dialog when a tap beside it would (its barrier is
    // dismissible), wherever the focus is; a control that takes Escape itself
    // keeps it, and a dialog that asks for an answer stays.
    void escapeClosesADismissibleDialog_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("closed");
        QTest::newRow("typing in its field") << true << QStringLiteral("field") << true;
        QTest::newRow("on its button") << true << QStringLiteral("button") << true;
        QTest::newRow("nothing focused") << true << QString() << true;
        QTest::newRow("a control that takes Escape") << true << QStringLiteral("taker") << false;
        QTest::newRow("not dismissible") << false << QStringLiteral("field") << false;
    }
    void escapeClosesADismissibleDialog()
    {
        QFETCH(bool, dismissible);
        QFETCH(QString, focus);
        QFETCH(bool, closed);
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        struct EscapeTaker : QWidget {
            int taken = 0;
            void keyPressEvent(QKeyEvent* e) override
            {
                if (e->key() == Qt::Key_Escape)
                    ++taken;
                else
                    QWidget::keyPressEvent(e);
            }
        };
        auto* d = new QWidget;
        d->setFixedSize(240, 160);
        auto* col = new QVBoxLayout(d);
        auto* field = new QLineEdit(d);
        auto* button = new QPushButton(QStringLiteral("CANCEL"), d);
        auto* taker = new EscapeTaker;
        taker->setParent(d);
        taker->setFocusPolicy(Qt::StrongFocus);
        col->addWidget(field);
        col->addWidget(button);
        col->addWidget(taker);
        const RouteFuture f = nav->pushRoute(d, RouteOptions::dialog(QColor(0, 0, 0, 138), dismissible));
        QCOMPARE(nav->depth(), 2);
        QWidget* target = nav.get();
        if (focus == QLatin1String("field"))
            target = field;
        else if (focus == QLatin1String("button"))
            target = button;
        else if (focus == QLatin1String("taker"))
            target = taker;
        if (target != nav.get())
            target->setFocus();
        else if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(nav->depth(), closed ? 1 : 2);
        QCOMPARE(f.isDone(), closed);
        if (focus == QLatin1String("taker"))
            QCOMPARE(taker->taken, 1);
    }

    // The page beneath a dialog never takes its Enter.
    void enterOnAPageIsThePages()
    {
        QVERIFY(QTest::qWaitForWindowActive(nav.get()));
        auto* page = new QWidget;
        auto* ok = new QPushButton(QStringLiteral("OK"), page);
        Navigator::setEnterButton(ok);
        int presses = 0;
        connect(ok, &QPushButton::clicked, page, [&] { ++presses; });
        nav->push(page, QStringLiteral("page"));
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        QCOMPARE(presses, 0);
    }

    void dialogWithMinimumStaysCentredInside_data()
    {
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("minimum above its hint") << QSize(500, 400) << QRect(150, 100, 500, 400);
        QTest::newRow("minimum larger than the page") << QSize(900, 700) << QRect(0, 0, 900, 700);
    }
    void dialogWithMinimumStaysCentredInside()
    {
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        auto* d = new QLabel(QStringLiteral("dialog"));
        d->setMinimumSize(minimum);
        nav->pushRoute(d, RouteOptions::dialog(Qt::transparent, false));
        // Centred at its minimum; one larger than the page at least starts on it.
        QCOMPARE(d->pos(), expected.topLeft());
        if (QRect(0, 0, 800, 600).contains(expected))
            QCOMPARE(d->size(), expected.size());
    }

    // A dialog with a height fraction shows the whole of its scrolling body up
    // to that share of the window, and scrolls beyond; a list given a height
    // of its own keeps it.
    void dialogGrowsWithItsWindow_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("bodyHeight");
        QTest::addColumn<bool>("fixedList");
        QTest::addColumn<int>("expected");
        QTest::newRow("long body, 600 high") << 600 << 2000 << false << 528;
        QTest::newRow("long body, 1080 high") << 1080 << 2000 << false << 950;
        QTest::newRow("short body") << 1080 << 300 << false << 300 + 40;
        QTest::newRow("list of a given height") << 1080 << 2000 << true << 250 + 40;
    }
    void dialogGrowsWithItsWindow()
    {
        QFETCH(int, windowHeight);
        QFETCH(int, bodyHeight);
        QFETCH(bool, fixedList);
        QFETCH(int, expected);
        nav->resize(1000, windowHeight);
        auto* d = new QWidget;
        auto* col = new QVBoxLayout(d);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* head = new QWidget;
        head->setFixedHeight(40);
        col->addWidget(head);
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->addSpacing(bodyHeight);
        area->setWidget(body);
        if (fixedList)
            area->setFixedHeight(250);
        col->addWidget(area);
        RouteOptions o = RouteOptions::dialog(Qt::transparent, false);
        o.heightFraction = 0.88;
        nav->pushRoute(d, o);
        settleTurns();
        QCOMPARE(d->height(), expected);
        QCOMPARE(area->verticalScrollBar()->maximum() > 0, bodyHeight + 40 > expected);
    }

    void popOnceClosesOnlyItsOwnRoute()
    {
        QWidget* first = box(QStringLiteral("first"));
        RouteFuture f1 = nav->pushRoute(first, RouteOptions::dialog(Qt::transparent, false));
        QWidget* second = box(QStringLiteral("second"));
        RouteFuture f2 = nav->pushRoute(second, RouteOptions::dialog(Qt::transparent, false));
        // `first` is not on top: its late close must not touch `second`.
        QVERIFY(!Navigator::popOnce(first, 1));
        QCOMPARE(nav->depth(), 3);
        QVERIFY(Navigator::popOnce(second, 2));
        QVERIFY(!Navigator::popOnce(second, 3));  // repeated: nothing more closes
        QCOMPARE(nav->depth(), 2);
        QVERIFY(f2.isDone());
        QCOMPARE(f2.value().toInt(), 2);
        QVERIFY(!f1.isDone());
        QVERIFY(Navigator::isCurrent(first));
    }

    void barrierTap_data()
    {
        QTest::addColumn<bool>("dismissible");
        QTest::newRow("dismissible") << true;
        QTest::newRow("not dismissible") << false;
    }
    void barrierTap()
    {
        QFETCH(bool, dismissible);
        QWidget* d = box(QStringLiteral("dialog"));
        RouteFuture f = nav->pushRoute(d, RouteOptions::dialog(QColor(0, 0, 0, 138), dismissible));
        Route* r = Navigator::routeOf(d);
        QVERIFY(r);
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));  // inside: never closes
        QCOMPARE(nav->depth(), 2);
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.isDone(), dismissible);
        QCOMPARE(nav->depth(), dismissible ? 1 : 2);
        if (dismissible)
            QVERIFY(!f.value().isValid());  // dismissed: no value
    }

    // A dialog whose content is kept gives it back as it closes, however it
    // closes, and shows the same content again the next time.
    void keptContentComesBack_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("byBarrier");
        QTest::newRow("popped") << false << false;
        QTest::newRow("barrier tapped") << false << true;
        QTest::newRow("popped, animated") << true << false;
        QTest::newRow("barrier tapped, animated") << true << true;
    }
    void keptContentComesBack()
    {
        QFETCH(bool, animated);
        QFETCH(bool, byBarrier);
        if (animated)
            QVERIFY(withTransitions(nav.get()));
        // Over a second page, where a stray close would have a page to close.
        nav->push(box(QStringLiteral("page")), QStringLiteral("page"));
        QVERIFY(ui::waitUntil([&] { return !nav->isAnimating(); }));
        auto* holder = new QWidget(nav->top());
        holder->hide();
        QPointer<QWidget> d = box(QStringLiteral("dialog"));
        RouteOptions o = RouteOptions::dialog(QColor(0, 0, 0, 138), true);
        o.keepContentIn = holder;
        for (int opening = 0; opening < 2; ++opening) {
            RouteFuture f = nav->pushRoute(d, o);
            QVERIFY(ui::waitUntil([&] { return !nav->isAnimating(); }));
            QVERIFY(Navigator::isCurrent(d));
            QVERIFY(d->isVisible());
            QCOMPARE(d->geometry(), QRect(300, 250, 200, 100));
            if (byBarrier)
                QTest::mouseClick(Navigator::routeOf(d), Qt::LeftButton, {}, QPoint(10, 10));
            else
                QVERIFY(Navigator::popOnce(d, opening));
            QVERIFY(f.isDone());
            QVERIFY(ui::waitUntil([&] { return !nav->isAnimating(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(d);
            QCOMPARE(d->parentWidget(), holder);
            QVERIFY(!d->isVisible());
            QCOMPARE(nav->depth(), 2);
            // Closed, it is in no route: a late close leaves the page be.
            QVERIFY(!Navigator::routeOf(d));
            QVERIFY(!Navigator::popOnce(d));
            QCOMPARE(nav->depth(), 2);
        }
        delete holder;
        QVERIFY(!d);
    }

    // A tap made while a route still animates reaches the screen being shown,
    // opening or closing, and the picture comes to rest under it.
    void tapDuringTransitionReachesTheShownScreen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dialog opening") << QStringLiteral("dialog");
        QTest::newRow("page opening") << QStringLiteral("page");
        QTest::newRow("page replacing") << QStringLiteral("replace");
        QTest::newRow("dialog closing over the page") << QStringLiteral("closing");
    }
    void tapDuringTransitionReachesTheShownScreen()
    {
        QFETCH(QString, how);
        QVERIFY(withTransitions(nav.get()));
        auto* screen = new QWidget;
        screen->setFixedSize(300, 200);
        auto* button = new QPushButton(QStringLiteral("CLOSE"), screen);
        button->setGeometry(100, 80, 100, 40);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        if (how == QLatin1String("dialog")) {
            pushFading(nav.get(), screen, 400, 400);
        } else if (how == QLatin1String("page")) {
            nav->push(screen, QStringLiteral("page"));
        } else if (how == QLatin1String("replace")) {
            nav->replace(nav->top(), screen, RouteOptions::page(QStringLiteral("page")));
        } else {
            // The page beneath is the screen shown once the dialog starts leaving.
            nav->replaceAll(screen, QStringLiteral("page"));
            QWidget* d = box(QStringLiteral("dialog"), QSize(400, 300));
            pushFading(nav.get(), d, 400, 400);
            nav->finishAnimations();
            QVERIFY(Navigator::popOnce(d));
        }
        QVERIFY(nav->isAnimating());
        const QPoint at = button->mapTo(nav.get(), button->rect().center());
        QTest::mouseClick(nav->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicks, 1);
        QVERIFY(!nav->isAnimating());
    }

    // A dialog's closing starts from what was on screen, whatever changed
    // beneath or in the dialog while it stood or while it opened, and draws
    // again only what painted since it opened.
    void closingStartsFromTheLastFrame_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << QString();
        QTest::newRow("the page beneath") << QStringLiteral("page");
        QTest::newRow("the dialog") << QStringLiteral("dialog");
        QTest::newRow("the page while the dialog opened") << QStringLiteral("opening");
    }
    void closingStartsFromTheLastFrame()
    {
        QFETCH(QString, change);
        QVERIFY(withTransitions(nav.get()));
        auto [page, line] = pageWithALine();
        auto* aside = new Face(QStringLiteral("aside"), QColor(0xFFF3E0), page);
        aside->setGeometry(20, 20, 120, 40);
        nav->replaceAll(page, QStringLiteral("page"));
        auto* dialog = new Face(QStringLiteral("dialog before"), QColor(0xEEEEEE));
        pushFading(nav.get(), dialog, 200, 600);
        QVERIFY(nav->isAnimating());
        if (change == QLatin1String("opening"))
            line->setText(QStringLiteral("page changed while the dialog opened"));
        QTRY_VERIFY(!nav->isAnimating());
        settleTurns();
        if (change == QLatin1String("page"))
            line->setText(QStringLiteral("page after"));
        if (change == QLatin1String("dialog"))
            dialog->setText(QStringLiteral("dialog after"));
        const QImage shown = shownNow(nav.get());
        aside->paints = 0;
        page->paints = 0;
        dialog->paints = 0;
        QVERIFY(Navigator::popOnce(dialog));
        QVERIFY(nav->isAnimating());
        // Closing drew again only where something painted since the dialog opened.
        QCOMPARE(aside->paints, 0);
        if (change.isEmpty()) {
            QCOMPARE(page->paints, 0);
            QCOMPARE(dialog->paints, 0);
        }
        QCOMPARE(nav->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
        // The window keeps its first frame as it stands, and the later ones move on.
        QCOMPARE(shownNow(nav.get()), shown);
        framesMoveOnFrom(nav.get(), shown);
    }

    // Opening draws nothing in the turn that opens it: the window keeps what
    // it shows, the route's picture is taken a turn later, and the frames
    // then move on to the route at rest.
    void openingLeavesItsOwnTurnUndrawn()
    {
        QVERIFY(withTransitions(nav.get()));
        auto [page, line] = pageWithALine();
        nav->replaceAll(page, QStringLiteral("page"));
        settleTurns();
        const QImage before = shownNow(nav.get());
        auto* dialog = new Face(QStringLiteral("dialog"), QColor(0xEEEEEE));
        pushFading(nav.get(), dialog, 400, 400);
        QCOMPARE(shownNow(nav.get()), before);
        QCOMPARE(dialog->paints, 0);
        QTRY_VERIFY(dialog->paints > 0);
        framesMoveOnFrom(nav.get(), before);
    }

    // The pictures a closed dialog let go of are drawn into again by the next
    // one (or made ahead for it): nothing of the first shows in its frames.
    void nextDialogShowsNothingOfTheLast_data()
    {
        QTest::addColumn<bool>("prepared");
        QTest::newRow("after another") << false;
        QTest::newRow("made ahead too") << true;
    }
    void nextDialogShowsNothingOfTheLast()
    {
        QFETCH(bool, prepared);
        QVERIFY(withTransitions(nav.get()));
        auto [page, line] = pageWithALine();
        nav->replaceAll(page, QStringLiteral("page"));
        auto* first = new Face(QStringLiteral("first"), QColor(0xE53935));
        pushFading(nav.get(), first, 100, 100);
        QTRY_VERIFY(nav->isAtRest());
        settleTurns();
        QVERIFY(Navigator::popOnce(first));
        QTRY_VERIFY(nav->isAtRest());
        line->setText(QStringLiteral("page now"));
        settleTurns();
        const QImage before = shownNow(nav.get());
        // See-through: a picture not cleared would show the first one's red.
        auto* second = new Face(QStringLiteral("second"), Qt::transparent);
        const RouteOptions options =
            RouteOptions::dialog(QColor(0, 0, 0, 138), false, Transition::fade(400, 400, QEasingCurve::Linear));
        if (prepared)
            nav->prepareFor(second, options);
        nav->pushRoute(second, options);
        QCOMPARE(nav->grab().toImage().convertToFormat(QImage::Format_RGB32), before);
        QTRY_VERIFY(second->paints > 0);
        framesMoveOnFrom(nav.get(), before);
        const QImage shown = shownNow(nav.get());
        QVERIFY(Navigator::popOnce(second));
        QCOMPARE(nav->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
        framesMoveOnFrom(nav.get(), shown);
    }

    // A route whose content is gone before its picture is taken still lets
    // the navigator come to rest.
    void openingOfContentDeletedAtOnceEnds()
    {
        QVERIFY(withTransitions(nav.get()));
        auto* dialog = new Face(QStringLiteral("dialog"), QColor(0xEEEEEE));
        pushFading(nav.get(), dialog, 400, 400);
        delete dialog;
        QTRY_VERIFY(nav->isAtRest());
    }

    // Something in the dialog that paints all the time (a caret, a fade)
    // does not keep the pictures from being brought up to date: closing
    // draws again only that, not the page that changed meanwhile.
    void picturesKeptUpToDateUnderAnEndlessAnimation()
    {
        QVERIFY(withTransitions(nav.get()));
        auto [page, line] = pageWithALine();
        nav->replaceAll(page, QStringLiteral("page"));
        auto* dialog = new Face(QStringLiteral("dialog"), QColor(0xEEEEEE));
        auto* ticker = new Face(QStringLiteral("0"), QColor(0xFFF3E0), dialog);
        ticker->setGeometry(10, 10, 60, 20);
        pushFading(nav.get(), dialog, 200, 200);
        QTRY_VERIFY(!nav->isAnimating());
        settleTurns();
        QTimer tick;
        int n = 0;
        QObject::connect(&tick, &QTimer::timeout, ticker, [&] { ticker->setText(QString::number(++n)); });
        tick.start(15);
        QTest::qWait(100);
        line->setText(QStringLiteral("page after"));
        QTest::qWait(400);
        QVERIFY(n > 10);
        QCoreApplication::sendPostedEvents(nav.get(), QEvent::UpdateRequest);
        line->paints = 0;
        QVERIFY(Navigator::popOnce(dialog));
        QVERIFY(nav->isAnimating());
        QCOMPARE(line->paints, 0);
    }

    void replaceLeavesNoWayBack()
    {
        QWidget* login = box(QStringLiteral("login"));
        nav->push(login, QStringLiteral("login"));
        QCOMPARE(nav->depth(), 2);
        RouteFuture f = nav->replace(login, box(QStringLiteral("home2")), RouteOptions::page(QStringLiteral("home2")));
        QVERIFY(f.isValid());
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->topName(), QStringLiteral("home2"));
        QVERIFY(nav->pop());
        QCOMPARE(nav->topName(), QStringLiteral("home"));
        QVERIFY(!nav->pop());  // the last page stays
    }

    void pagesBeneathArePaused()
    {
        QWidget* home = nav->top();
        auto* page = new QLineEdit;
        nav->push(page, QStringLiteral("page"));
        QVERIFY(!home->isVisible());
        QVERIFY(nav->pop());
        QVERIFY(home->isVisible());
    }

    void focusReturnsAfterDialog()
    {
        auto* field = new QLineEdit;
        nav->push(field, QStringLiteral("form"));
        field->setFocus();
        auto* dialogField = new QLineEdit;
        nav->pushRoute(dialogField, RouteOptions::dialog(Qt::transparent, false));
        QVERIFY(dialogField->hasFocus());
        QVERIFY(Navigator::popOnce(dialogField));
        QVERIFY(field->hasFocus());
    }

    void namedRoutesAndDialogs()
    {
        Navigator::registerRoute(QStringLiteral("t-page"),
                                 [](const QVariantMap& a) { return box(a.value(QStringLiteral("label")).toString()); });
        nav->pushNamed(QStringLiteral("t-page"), {{QStringLiteral("label"), QStringLiteral("from args")}});
        QCOMPARE(nav->top()->objectName(), QStringLiteral("from args"));
        Navigator::registerDialog(QStringLiteral("t-dialog"),
                                  [](QWidget*, const QVariantMap& a) -> QCoro::Task<QVariant> {
                                      co_return a.value(QStringLiteral("n")).toInt() * 2;
                                  });
        QCOMPARE(
            QCoro::waitFor(Navigator::openDialog(nav.get(), QStringLiteral("t-dialog"), {{QStringLiteral("n"), 21}}))
                .toInt(),
            42);
        QVERIFY(!QCoro::waitFor(Navigator::openDialog(nav.get(), QStringLiteral("missing"))).isValid());
    }

    void tapOutsideGroup()
    {
        QWidget* page = nav->top();
        auto* inside = new QPushButton(QStringLiteral("in"), page);
        inside->setGeometry(0, 0, 50, 30);
        inside->show();
        int outside = 0;
        auto* owner = new QObject(page);
        TapOutside::watch(owner, {inside}, [&outside] { ++outside; });
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(outside, 0);
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(150, 80));
        QCOMPARE(outside, 1);
        delete owner;
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(150, 80));
        QCOMPARE(outside, 1);
    }

    void floatingMessagesQueue()
    {
        QWidget* page = nav->top();
        FloatingMessages::show(page, FloatingMessage::error(QStringLiteral("first")));
        FloatingMessages::show(page, FloatingMessage::error(QStringLiteral("second")));
        FloatingMessages* fm = FloatingMessages::of(page);
        QVERIFY(fm);
        // A new message waits behind the one on screen.
        QCOMPARE(fm->currentText(), QStringLiteral("first"));
        QCOMPARE(fm->waitingTexts(), QStringList{QStringLiteral("second")});
        QVERIFY(ui::showsText(fm->currentBar(), QStringLiteral("first")));
        // Dismissing first lets a caller's message show at once.
        FloatingMessages::hideCurrent(page);
        QCOMPARE(fm->currentText(), QStringLiteral("second"));
        FloatingMessages::hideCurrent(page);
        QVERIFY(!fm->isShowing());
    }

    void floatingMessageTimesOut()
    {
        FloatingMessage m = FloatingMessage::error(QStringLiteral("short"));
        m.durationMs = 30;
        FloatingMessages::show(nav->top(), m);
        FloatingMessages* fm = FloatingMessages::of(nav->top());
        QVERIFY(fm->isShowing());
        QVERIFY(ui::waitUntil([fm] { return !fm->isShowing(); }, 2000));
    }

    void persistentMessageStaysUntilAction()
    {
        bool undone = false;
        FloatingMessage m;
        m.text = QStringLiteral("kept");
        m.durationMs = 10;
        m.persist = true;
        m.actionLabel = QStringLiteral("UNDO");
        m.onAction = [&undone] { undone = true; };
        FloatingMessages::show(nav->top(), m);
        FloatingMessages* fm = FloatingMessages::of(nav->top());
        QTest::qWait(50);
        QCOMPARE(fm->currentText(), QStringLiteral("kept"));
        QVERIFY(ui::click(fm->currentBar(), QStringLiteral("UNDO")));
        QVERIFY(undone);
        QVERIFY(!fm->isShowing());
    }

    // A passing message lets a tap through to what it lies over (here a
    // surface that paints its own tap targets, which placement cannot see); a
    // message with an action keeps the taps on it.
    void messagesLetPassingTapsThrough_data()
    {
        QTest::addColumn<bool>("action");
        QTest::newRow("passing message") << false;
        QTest::newRow("message with an action") << true;
    }
    void messagesLetPassingTapsThrough()
    {
        QFETCH(bool, action);
        auto* surface = new QWidget;
        nav->push(surface, QStringLiteral("surface"));
        QVERIFY(ui::waitUntil([&] { return surface->isVisible(); }));
        FloatingMessage m;
        m.text = QStringLiteral("over the cards");
        if (action) {
            m.actionLabel = QStringLiteral("UNDO");
            m.onAction = [] {};
        }
        FloatingMessages::show(surface, m);
        FloatingMessages* fm = FloatingMessages::of(surface);
        QVERIFY(fm->isShowing());
        const QPoint at = fm->currentArea().topLeft() + QPoint(8, 8);
        QWidget* hit = nav->childAt(at);
        QVERIFY(hit);
        QCOMPARE(hit == fm->currentBar() || fm->currentBar()->isAncestorOf(hit), action);
        fm->clear();
    }

    // A lasting message can also be swiped away (down, or far enough
    // sideways) without running its action; a short drag or a click keeps it.
    void swipeDismissesAMessage_data()
    {
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("click") << QPoint(0, 0) << false;
        QTest::newRow("short drag down") << QPoint(0, 10) << false;
        QTest::newRow("drag down") << QPoint(0, 30) << true;
        QTest::newRow("drag up") << QPoint(0, -30) << false;
        QTest::newRow("drag sideways") << QPoint(60, 0) << true;
    }
    void swipeDismissesAMessage()
    {
        QFETCH(QPoint, drag);
        QFETCH(bool, dismissed);
        bool undone = false;
        FloatingMessage m;
        m.text = QStringLiteral("kept");
        m.persist = true;
        m.actionLabel = QStringLiteral("UNDO");
        m.onAction = [&undone] { undone = true; };
        FloatingMessages::show(nav->top(), m);
        FloatingMessages::show(nav->top(), FloatingMessage::error(QStringLiteral("next")));
        FloatingMessages* fm = FloatingMessages::of(nav->top());
        QWidget* bar = fm->currentBar();
        const QPoint from(bar->width() / 3, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + drag), bar->mapToGlobal(QPointF(from + drag)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + drag);
        QVERIFY(!undone);
        QCOMPARE(fm->currentText(), dismissed ? QStringLiteral("next") : QStringLiteral("kept"));
        fm->clear();
    }

    // A screen's messages, shown or waiting, leave with it when it is
    // replaced or closed; other screens' messages stay.
    void messagesLeaveWithTheirScreen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("replaced") << QStringLiteral("replace");
        QTest::newRow("whole stack replaced") << QStringLiteral("replaceAll");
        QTest::newRow("closed") << QStringLiteral("pop");
    }
    void messagesLeaveWithTheirScreen()
    {
        QFETCH(QString, how);
        QWidget* home = nav->top();
        QWidget* page = box(QStringLiteral("sign-in"));
        nav->push(page, QStringLiteral("sign-in"));
        FloatingMessages::show(page, FloatingMessage::error(QStringLiteral("Wrong PIN")));
        FloatingMessages::show(page, FloatingMessage::error(QStringLiteral("Enter your 4-digit PIN")));
        FloatingMessages::show(home, FloatingMessage::error(QStringLiteral("from home")));
        FloatingMessages* fm = FloatingMessages::of(page);
        QCOMPARE(fm->currentText(), QStringLiteral("Wrong PIN"));
        QWidget* next = nullptr;
        if (how == QLatin1String("replace")) {
            next = box(QStringLiteral("next"));
            nav->replace(page, next, RouteOptions::page(QStringLiteral("next")));
        } else if (how == QLatin1String("replaceAll")) {
            next = box(QStringLiteral("next"));
            nav->replaceAll(next, QStringLiteral("next"));
        } else {
            QVERIFY(nav->pop());
        }
        // The home's own message follows at once, unless the home went too.
        const QStringList left = fm->waitingTexts() + QStringList{fm->currentText()};
        QVERIFY(!left.contains(QStringLiteral("Wrong PIN")));
        QVERIFY(!left.contains(QStringLiteral("Enter your 4-digit PIN")));
        QCOMPARE(fm->currentText(), how == QLatin1String("replaceAll") ? QString() : QStringLiteral("from home"));
        if (next) {
            FloatingMessages::show(next, FloatingMessage::error(QStringLiteral("welcome")));
            QVERIFY(fm->isShowing());
        }
        fm->clear();
    }

    // A message keeps off every control of the page: a button greyed out
    // while its action runs, the targets a surface paints; it rests at the
    // foot beside a control there when it fits narrower, and above it otherwise.
    void messagesKeepOffEveryControl_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("controlWidth");
        QTest::addColumn<bool>("atTheFoot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("narrowedTo");
        const QString shortText = QStringLiteral("Transaction Recorded Successfully!");
        const QString longText = QStringLiteral(
            "Could not open till: Connection refused \u2014 printer is on but not accepting orders on this IP/port.");
        QTest::newRow("button across the foot") << false << true << 770 << false << shortText << 0;
        QTest::newRow("greyed-out button across the foot") << false << false << 770 << false << shortText << 0;
        QTest::newRow("painted target across the foot") << true << true << 770 << false << shortText << 0;
        QTest::newRow("button at the left of the foot") << false << true << 300 << true << shortText << 0;
        QTest::newRow("painted target at the left of the foot") << true << true << 300 << true << shortText << 0;
        QTest::newRow("long text beside a wide button") << false << true << 390 << true << longText << 0;
        QTest::newRow("long text beside a wider button") << false << true << 420 << false << longText << 0;
        QTest::newRow("long text, window narrowed while it rises") << false << true << 300 << false << longText << 700;
    }
    void messagesKeepOffEveryControl()
    {
        QFETCH(bool, painted);
        QFETCH(bool, enabled);
        QFETCH(int, controlWidth);
        QFETCH(bool, atTheFoot);
        QFETCH(QString, text);
        QFETCH(int, narrowedTo);
        const QRect control(15, 540, controlWidth, 50);
        QWidget* page = nullptr;
        if (painted) {
            auto* surface = new PaintedTargets;
            surface->targets = {control};
            page = surface;
        } else {
            page = new QWidget;
            auto* button = new QPushButton(QStringLiteral("CONFIRM PAYMENT"), page);
            button->setGeometry(control);
            button->setEnabled(enabled);
        }
        nav->push(page, QStringLiteral("page"));
        QVERIFY(ui::waitUntil([&] { return page->isVisible(); }));
        FloatingMessage m;
        m.text = text;
        m.persist = narrowedTo > 0;
        Navigator::setAnimationsEnabled(narrowedTo > 0);
        FloatingMessages::show(page, m);
        FloatingMessages* fm = FloatingMessages::of(page);
        QVERIFY(fm->isShowing());
        if (narrowedTo > 0) {
            nav->resize(narrowedTo, nav->height());
            QTest::qWait(400);  // the rise is over
        }
        const QRect bar = fm->currentArea();
        QCOMPARE(fm->currentBar()->geometry(), bar);
        // The text wraps inside the bar: every line of it in sight.
        auto* label = fm->currentBar()->findChild<QLabel*>();
        QVERIFY(label);
        fm->currentBar()->layout()->activate();
        QVERIFY(fm->currentBar()->rect().contains(label->geometry()));
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 wide, needs %2, has %3")
                                .arg(label->width())
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        const QRect where = QRect(page->mapTo(nav.get(), control.topLeft()), control.size());
        QVERIFY2(
            !bar.intersects(where),
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
        QVERIFY(nav->rect().contains(bar));
        QCOMPARE(bar.bottom() == nav->height() - 10 - 1, atTheFoot);
        fm->clear();
    }

    // Over a dialog, a message stands clear of the dialog's buttons, whether
    // it came before the dialog or after; where the window has room beside the
    // dialog's panel, clear of its texts too (a receipt's rows).
    void messageNeverCoversDialogButtons_data()
    {
        QTest::addColumn<bool>("messageFirst");
        QTest::addColumn<int>("dialogHeight");
        QTest::addColumn<bool>("rows");
        QTest::newRow("dialog opened over a message") << true << 560 << false;
        QTest::newRow("message raised under a dialog") << false << 560 << false;
        QTest::newRow("short dialog") << false << 200 << false;
        QTest::newRow("tall receipt, message first") << true << 480 << true;
        QTest::newRow("tall receipt, message after") << false << 480 << true;
    }
    void messageNeverCoversDialogButtons()
    {
        QFETCH(bool, messageFirst);
        QFETCH(int, dialogHeight);
        QFETCH(bool, rows);
        QWidget* home = nav->top();
        auto* dialog = new QWidget;
        dialog->setFixedSize(400, dialogHeight);
        QList<QLabel*> texts;
        for (int y = 10; rows && y + 20 <= dialogHeight - 60; y += 24) {
            auto* row = new QLabel(QStringLiteral("Paneer Tikka  2 x 180.00  360.00"), dialog);
            row->setGeometry(10, y, 380, 20);
            texts << row;
        }
        auto* share = new QPushButton(QStringLiteral("SHARE"), dialog);
        share->setGeometry(10, dialogHeight - 50, 180, 40);
        auto* reprint = new QPushButton(QStringLiteral("REPRINT"), dialog);
        reprint->setGeometry(210, dialogHeight - 50, 180, 40);
        FloatingMessage m = FloatingMessage::error(QStringLiteral("Could not share the receipt"));
        if (messageFirst)
            FloatingMessages::show(home, m);
        RouteOptions o = RouteOptions::dialog(QColor(0, 0, 0, 102), true);
        o.insets = QMargins(24, 24, 24, 24);
        nav->pushRoute(dialog, o);
        if (!messageFirst)
            FloatingMessages::show(home, m);
        QCoreApplication::processEvents();
        FloatingMessages* fm = FloatingMessages::of(home);
        QWidget* bar = fm->currentBar();
        QVERIFY(bar);
        for (QPushButton* b : {share, reprint}) {
            const QRect r(b->mapTo(nav.get(), QPoint(0, 0)), b->size());
            QVERIFY2(!bar->geometry().intersects(r), qPrintable(b->text()));
        }
        for (QLabel* row : std::as_const(texts)) {
            const QRect r(row->mapTo(nav.get(), QPoint(0, 0)), row->size());
            QVERIFY2(!bar->geometry().intersects(r), qPrintable(QStringLiteral("the row at %1").arg(r.y())));
        }
        QVERIFY(nav->rect().contains(bar->geometry()));
        // Once the dialog is closed the message returns to the foot of the window.
        QVERIFY(Navigator::popOnce(dialog));
        QCoreApplication::processEvents();
        QCOMPARE(bar->geometry().bottom(), nav->height() - 10 - 1);
        fm->clear();
    }
};

POS_TEST_CLASS(NavigatorTest)
#include "test_navigator.moc"
